#!/bin/bash
# `cmake --install BUILD --prefix DIR` keeps everything inside DIR: the bundle in DIR/OFX/Plugins,
# corvane-render in DIR/bin, its manual page and the package's documents under DIR/share; and the
# installed program loads the bundle installed beside it without being told where it is.
# DESTDIR stages the install under the scratch folder, so that a file meant for a folder outside
# the prefix turns up there instead of on the machine.
#
#   prefix_install_test.sh CMAKE BUILD SCRATCH
set -euo pipefail

cmake=$1
build=$2
scratch=$3
rm -rf -- "$scratch"
mkdir -p -- "$scratch"
trap 'rm -rf -- "$scratch"' EXIT

prefix=/opt/talvik-corvane
stage=$scratch/root
DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# Nothing outside the prefix.
outside=$(find "$stage" -mindepth 1 \( -type f -o -type l \) ! -path "$stage$prefix/*")
if [[ -n $outside ]]; then
    fail "installed outside $prefix: ${outside//$stage/}"
fi

for file in OFX/Plugins/TalvikCorvane.ofx.bundle/Contents/Linux-x86-64/TalvikCorvane.ofx \
    OFX/Plugins/TalvikCorvane.ofx.bundle/Contents/Resources/com.talvik.effects.corvane.png \
    bin/corvane-render share/man/man1/corvane-render.1.gz share/doc/talvik-corvane/copyright \
    share/doc/talvik-corvane/changelog.Debian.gz; do
    if [[ ! -f $stage$prefix/$file ]]; then
        fail "$prefix/$file is not installed"
    fi
done
if [[ ! -x $stage$prefix/bin/corvane-render ]]; then
    fail "$prefix/bin/corvane-render is not executable"
fi

# The installed program, outside the build tree and with no plug-in path, loads the bundle of its
# own prefix: the dynamic loader names every file it opens.
if [[ -x $stage$prefix/bin/corvane-render ]]; then
    status=0
    env -u OFX_PLUGIN_PATH LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/loader" \
        "$stage$prefix/bin/corvane-render" --list-params >"$scratch/params.txt" \
        2>"$scratch/params.err" || status=$?
    expected=$stage$prefix/OFX/Plugins/TalvikCorvane.ofx.bundle/Contents/Linux-x86-64/TalvikCorvane.ofx
    if [[ $status -ne 0 ]]; then
        fail "the installed corvane-render --list-params ended with $status: $(cat "$scratch/params.err")"
    elif ! grep -q -F "file=$expected " "$scratch"/loader.*; then
        fail "the installed corvane-render did not load $expected; it opened:
$(grep -h -o 'file=[^ ]*TalvikCorvane[^ ]*' "$scratch"/loader.* | sort -u)"
    fi
    if ! grep -q '^palette' "$scratch/params.txt"; then
        fail "the installed corvane-render --list-params names no palette parameter"
    fi
fi

if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "installed below $prefix only; the installed corvane-render loads its own bundle"
