#!/usr/bin/env bash
# Installs the built VST3 and LV2 bundles for the current user (~/.vst3, ~/.lv2)
# and prints what a host will see when it scans them.
# Usage: scripts/install-plugins.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
artefacts="$build/ZelvoGrusk2Pro_artefacts/Release"
vst3="$artefacts/VST3/Zelvo Grusk 2 Pro.vst3"
lv2="$artefacts/LV2/Zelvo Grusk 2 Pro.lv2"
standalone="$artefacts/Standalone/Zelvo Grusk 2 Pro"

mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Zelvo Grusk 2 Pro.vst3" "$HOME/.lv2/Zelvo Grusk 2 Pro.lv2"
cp -R "$vst3" "$HOME/.vst3/"
cp -R "$lv2" "$HOME/.lv2/"

echo "Installed:"
echo "  VST3        $HOME/.vst3/Zelvo Grusk 2 Pro.vst3"
echo "  LV2         $HOME/.lv2/Zelvo Grusk 2 Pro.lv2"
echo "  Standalone  $standalone"
echo
if [ -x "$build/tools/zelvo-plugin-info" ]; then
    "$build/tools/zelvo-plugin-info" "$HOME/.vst3/Zelvo Grusk 2 Pro.vst3"
    echo
fi
if command -v lv2info >/dev/null; then
    uri="$(LV2_PATH="$HOME/.lv2" lv2ls | grep quenderhalrk || true)"
    echo "LV2 hosts see: $uri"
    LV2_PATH="$HOME/.lv2" lv2info "$uri" | grep -E "^"$'\t'"(Name|Class|Author|Has latency):" || true
fi
# JUCE's LV2 wrapper declares every parameter as an lv2:Parameter, a patch property
# the host sets through the atom port (lv2info lists only ports): a host reads them
# from the bundle's description.
ttl="$HOME/.lv2/Zelvo Grusk 2 Pro.lv2/dsp.ttl"
echo "  Parameters:  $(grep -c "a lv2:Parameter" "$ttl") lv2:Parameter properties, first $(awk '
    /a lv2:Parameter/ { wanted = 1; next }
    wanted && /rdfs:label/ { sub(/^[^"]*"/, ""); sub(/".*$/, ""); names = names (count ? ", " : "") $0; wanted = 0; if (++count == 3) exit }
    END { print names }' "$ttl") ..."
