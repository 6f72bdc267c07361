#!/usr/bin/env bash
# The same frames from the Linux and the Windows build, bit for bit:
#   same_pixels.sh LEVEL LINUX_DIGESTS LINUX_BUNDLE WINDOWS_BUILD WINE_RUN
# runs the Linux corvane_frame_digests on the Linux bundle, and the Windows one (from the
# Windows build folder) on the Windows bundle under Wine, both at SIMD level LEVEL, and
# compares their lines. Exits 77 (skipped) when there is no Windows build or no Wine.
set -uo pipefail
level=$1 linux_program=$2 linux_bundle=$3 windows_build=$4 wine_run=$5
windows_program=$windows_build/tests/corvane_frame_digests.exe
windows_bundle=$windows_build/TalvikCorvane.ofx.bundle
if [ ! -f "$windows_program" ] || [ ! -f "$windows_bundle/Contents/Win64/TalvikCorvane.ofx" ]; then
    echo "no Windows build in $windows_build (cmake --preset windows): nothing to compare"
    exit 77
fi
if [ ! -x /usr/lib/wine/wine64 ] && ! command -v wine64 >/dev/null && ! command -v wine >/dev/null; then
    echo "no Wine to run the Windows build: nothing to compare"
    exit 77
fi
export CORVANE_SIMD=$level
linux=$("$linux_program" "$linux_bundle") || { echo "the Linux frames failed"; exit 1; }
windows=$("$wine_run" --prefix "$windows_build/wine" "$windows_program" "$windows_bundle" | tr -d '\r') ||
    { echo "the Windows frames failed"; exit 1; }
frames=$(grep -c . <<<"$linux")
if [ "$frames" -lt 30 ]; then
    echo "only $frames lines from the Linux frames"
    exit 1
fi
if ! diff <(echo "$linux") <(echo "$windows"); then
    echo "Linux (<) and Windows (>) frames differ at level $level"
    exit 1
fi
echo "$frames lines, the same from Linux and Windows at level $level"
