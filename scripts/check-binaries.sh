#!/usr/bin/env bash
# Every built plug-in and program must resolve all its symbols: a shared object with
# undefined symbols builds fine and then fails to load in a host. Fails when a format's
# artefact folder is missing or holds no binary, so a check of nothing never passes.
# Usage: scripts/check-binaries.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
artefacts="$build/ZelvoGrusk2Pro_artefacts/Release"

status=0
checked=0
for format in VST3 LV2 Standalone; do
    folder="$artefacts/$format"
    binaries=()
    if [ -d "$folder" ]; then
        mapfile -d '' binaries < <(find "$folder" -type f \( -name "*.so" -o -perm -u+x \) -print0)
    fi
    if [ ${#binaries[@]} -eq 0 ]; then
        echo "check-binaries: no $format binary in $folder"
        status=1
        continue
    fi
    for binary in "${binaries[@]}"; do
        undefined="$(ldd -r "$binary" 2>&1 | grep -E "undefined symbol|not found" || true)"
        if [ -n "$undefined" ]; then
            echo "check-binaries: $binary has unresolved symbols:"
            echo "$undefined" | head -20
            status=1
        else
            echo "check-binaries: ok  ${binary#"$build"/}"
        fi
        checked=$((checked + 1))
    done
done
echo "check-binaries: $checked binaries checked"
exit $status
