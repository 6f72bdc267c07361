#!/usr/bin/env bash
# The Win64 bundle's instruction-set levels, read from its disassembly (the counterpart of
# levels_elf_test.cpp, run on the building machine since the test programs run under Wine):
# no function outside the levels above SSE2 uses an AVX instruction (a VEX- or EVEX-encoded one,
# or a ymm or zmm register), so that nothing shared between levels brings AVX code to a
# processor without it; every level is there.
#   levels_pe_test.sh BUNDLE "sse2;avx2;..."
# Exits 77 (skipped) without the MinGW-w64 objdump.
set -euo pipefail
bundle=$1
IFS=';' read -r -a levels <<<"$2"
objdump=${CORVANE_OBJDUMP:-x86_64-w64-mingw32-objdump}
if ! command -v "$objdump" >/dev/null; then
    echo "$objdump is not available"
    exit 77
fi
# One line per function: its AVX instruction count, a tab, its demangled name.
counts=$("$objdump" -d -C --no-show-raw-insn "$bundle" | awk '
    /^[0-9a-f]+ <.*>:$/ {
        if (name != "") printf "%d\t%s\n", avx, name
        name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); avx = 0; next
    }
    name != "" && /:\t/ {
        split($0, parts, ":\t"); insn = parts[2]
        mnemonic = insn; sub(/[ \t].*/, "", mnemonic)
        if (mnemonic ~ /^v/ || insn ~ /%[yz]mm/) avx++
    }
    END { if (name != "") printf "%d\t%s\n", avx, name }')
functions=$(grep -c . <<<"$counts" || true)
if [ "$functions" -lt 100 ]; then
    echo "only $functions functions in the disassembly of $bundle"
    exit 1
fi
failed=0
wide_levels=()
for level in "${levels[@]}"; do
    [ "$level" = sse2 ] || wide_levels+=("$level")
    if ! grep -q "corvane::$level::" <<<"$counts"; then
        echo "the $level level is missing"
        failed=1
    fi
done
for level in "${wide_levels[@]}"; do
    if ! awk -F'\t' -v l="corvane::$level::" '$1 > 0 && index($2, l) { found = 1 } END { exit !found }' <<<"$counts"; then
        echo "no function of the $level level uses AVX"
        failed=1
    fi
done
outside=$(awk -F'\t' -v wide="${wide_levels[*]}" '
    BEGIN { n = split(wide, w, " ") }
    $1 > 0 {
        inside = 0
        for (i = 1; i <= n; ++i) if (index($2, "corvane::" w[i] "::")) inside = 1
        if (!inside) print $2 " (" $1 " AVX instructions)"
    }' <<<"$counts")
if [ -n "$outside" ]; then
    echo "functions outside the AVX levels that use AVX:"
    echo "$outside" | head -20
    failed=1
fi
[ "$failed" -eq 0 ] && echo "$functions functions; AVX only in the levels ${wide_levels[*]}"
exit "$failed"
