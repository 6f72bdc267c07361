# Shared by scripts/demo, scripts/test and .ci/run: the Debian packages the build needs, and a
# function that installs those missing. Source it; it defines functions and variables only.

# Compiler, build tools, test and benchmark libraries. pkg-config and OpenImageIO are for the
# command-line renderer in tools/, which the build leaves out when they are absent.
# libclang-rt-14-dev holds clang's libFuzzer and sanitizer runtimes, for scripts/fuzz. file and
# dpkg-dev (dpkg-shlibdeps) are what `cpack -G DEB` needs to make a package with its Depends: line.
# libopencv-dev gives the render benchmark its Gaussian blur yardstick; nothing else links it.
# liblcms2-dev (Little CMS) is for the renderer's ICC profiles; openimageio-tools gives its tests
# oiiotool, which reads the files it writes as another application would. libopencolorio-dev is
# for the renderer's OpenColorIO configurations, whose tests use Blender's (blender-data, in
# .ci/run) and skip without it.
CORVANE_BUILD_PACKAGES=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev
                        pkg-config libopenimageio-dev libclang-rt-14-dev file dpkg-dev
                        libopencv-dev liblcms2-dev openimageio-tools libopencolorio-dev
                        zlib1g-dev)

# The Windows build (scripts/test-windows): MinGW-w64's compilers with POSIX threads, Wine to run
# its tests, and GoogleTest's sources (googletest) to cross-build it.
CORVANE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest)

# The project's root folder.
corvane_root() {
    cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd
}

# Installs each named Debian package that is not installed yet. As root this runs apt-get
# non-interactively; otherwise it names the missing packages and fails.
corvane_ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
