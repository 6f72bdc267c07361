# Shared by scripts/demo, scripts/test and .ci/run: the Debian packages the build needs, and a
# function that installs those missing. Source it; it defines functions and variables only.

# The Debian packages each part of the work needs, by group; `scripts/packages GROUP...` prints
# them and the README lists them (a test checks that it lists these).
#
# build: compiler, build tools, test and benchmark libraries. pkg-config and OpenImageIO are for
# the command-line renderer in tools/, which the build leaves out when they are absent.
# libclang-rt-14-dev holds clang's libFuzzer and sanitizer runtimes, for scripts/fuzz. file and
# dpkg-dev (dpkg-shlibdeps) are what `cpack -G DEB` needs to make a package with its Depends: line.
# libopencv-dev gives the render benchmark its Gaussian blur yardstick; nothing else links it.
# liblcms2-dev (Little CMS) is for the renderer's ICC profiles; openimageio-tools gives its tests
# oiiotool, which reads the files it writes as another application would. libopencolorio-dev is
# for the renderer's OpenColorIO configurations. zlib1g-dev: the renderer inflates a PNG's
# embedded ICC profile to check it before OpenImageIO reads it.
CORVANE_BUILD_PACKAGES=(g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev
                        pkg-config libopenimageio-dev libclang-rt-14-dev file dpkg-dev
                        libopencv-dev liblcms2-dev openimageio-tools libopencolorio-dev
                        zlib1g-dev)

# tests: what the release build's tests run besides the build (each skips, saying why, without
# it). qemu-user: the processor-level tests run the renderer on emulated processors without AVX2
# and AVX-512; valgrind: the memcheck of renders through the bundle; blender-data: Blender's
# OpenColorIO configuration and one of its HDR photographs, for the renderer's colour tests;
# slurm-wlm and munge: the farm test starts a one-node Slurm cluster of its own (docs/farm.md).
CORVANE_TEST_PACKAGES=(qemu-user valgrind blender-data slurm-wlm munge)

# windows: the Windows build (scripts/test-windows): MinGW-w64's compilers with POSIX threads,
# Wine to run its tests, and GoogleTest's sources (googletest) to cross-build it.
CORVANE_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest)

# ci: what the rest of continuous integration (.ci/run) adds: clang for the clang preset and the
# fuzzers, clang-format, libsimde-dev for the emulated AVX-512 build, lintian for the package.
CORVANE_CI_PACKAGES=(clang clang-format libsimde-dev lintian)

# The group names, in the order the README lists them.
CORVANE_PACKAGE_GROUPS=(build tests windows ci)

# Prints the packages of a group on one line, separated by spaces; fails for an unknown group.
corvane_packages_of() {
    case "$1" in
    build) echo "${CORVANE_BUILD_PACKAGES[*]}" ;;
    tests) echo "${CORVANE_TEST_PACKAGES[*]}" ;;
    windows) echo "${CORVANE_WINDOWS_PACKAGES[*]}" ;;
    ci) echo "${CORVANE_CI_PACKAGES[*]}" ;;
    *)
        echo "no package group '$1' (groups: ${CORVANE_PACKAGE_GROUPS[*]})" >&2
        return 1
        ;;
    esac
}

# The number of jobs a build or test run uses: CORVANE_JOBS when set, else every processor.
corvane_jobs() {
    echo "${CORVANE_JOBS:-$(nproc)}"
}

# The project's root folder.
corvane_root() {
    cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd
}

# Prints the named Debian packages that are not installed, one line, separated by spaces.
corvane_missing_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    echo "${missing[*]}"
}

# Installs each named Debian package that is not installed yet. As root this runs apt-get
# non-interactively; otherwise it names the missing packages and fails.
corvane_ensure_packages() {
    local missing
    read -r -a missing <<<"$(corvane_missing_packages "$@")"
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

# As root, installs each named Debian package that is not installed yet; otherwise names the
# missing ones and goes on (what needs them is skipped, saying why).
corvane_offer_packages() {
    local missing
    missing=$(corvane_missing_packages "$@")
    if [ -z "$missing" ]; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Not installed, so the tests that need them are skipped: $missing" >&2
        echo "Install them with: sudo apt-get install $missing" >&2
        return 0
    fi
    corvane_ensure_packages "$@"
}
