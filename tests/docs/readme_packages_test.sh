#!/bin/bash
# The README's lists of Debian packages are those of scripts/setup.sh: every group, in a line
# "- GROUP: `PACKAGE ...`", with the packages scripts/packages prints for it, in the same order.
#
#   readme_packages_test.sh README SCRIPTS
set -euo pipefail

readme=$1
scripts=$2
source "$scripts/setup.sh"

failures=0
for group in "${CORVANE_PACKAGE_GROUPS[@]}"; do
    expected=$("$scripts/packages" "$group")
    listed=$(sed -n "s/^- $group: \`\\(.*\\)\`\$/\\1/p" "$readme")
    if [[ -z $listed ]]; then
        echo "FAILED: the README has no line \"- $group: \`...\`\"" >&2
        failures=$((failures + 1))
    elif [[ $listed != "$expected" ]]; then
        printf 'FAILED: the README lists for %s\n  %s\nscripts/packages prints\n  %s\n' \
            "$group" "$listed" "$expected" >&2
        failures=$((failures + 1))
    fi
done
# Every such line of the README names a group there is.
while read -r group; do
    if ! corvane_packages_of "$group" >/dev/null 2>&1; then
        echo "FAILED: the README lists packages for '$group', which scripts/setup.sh has not" >&2
        failures=$((failures + 1))
    fi
done < <(sed -n 's/^- \([a-z]*\): `.*`$/\1/p' "$readme")
if [[ $failures -ne 0 ]]; then
    exit 1
fi
echo "the README lists the packages of ${CORVANE_PACKAGE_GROUPS[*]} as scripts/setup.sh has them"
