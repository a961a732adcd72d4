#!/usr/bin/env bash
# Every built plug-in and program must resolve all its symbols: a shared object with
# undefined symbols builds fine and then fails to load in a host.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
artefacts="$build/ZelvoGrusk2Pro_artefacts/Release"

status=0
while IFS= read -r -d '' binary; do
    undefined="$(ldd -r "$binary" 2>&1 | grep -E "undefined symbol|not found" || true)"
    if [ -n "$undefined" ]; then
        echo "check-binaries: $binary has unresolved symbols:"
        echo "$undefined" | head -20
        status=1
    else
        echo "check-binaries: ok  ${binary#$build/}"
    fi
done < <(find "$artefacts/VST3" "$artefacts/LV2" "$artefacts/Standalone" -type f \( -name "*.so" -o -perm -u+x \) -print0)
exit $status
