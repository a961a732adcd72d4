#!/usr/bin/env bash
# Lists the DLLs each Windows binary of the cross-build imports and checks that every
# one is a Windows system DLL, so that nothing beside the built files is needed on a
# Windows machine. Wine's own implementations of the Windows system DLLs are the
# reference list; a MinGW runtime (libgcc_s_seh-1, libstdc++-6, libwinpthread-1) or
# a library DLL (zlib1, libpng16) is not among them. The VST3 must export exactly the
# module entry points, and the VST3, the standalone and the installer carry the version
# resource; the installer asks for administrator rights.
# Usage: scripts/check-windows-binaries.sh [BUILD_DIR]   (default: build-windows)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-windows}"
artefacts="$build/ZelvoGrusk2Pro_artefacts/Release"
system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
objdump=x86_64-w64-mingw32-objdump

status=0
while IFS= read -r -d '' binary; do
    imports="$("$objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p' | sort -f -u)"
    foreign=()
    for dll in $imports; do
        lower="$(echo "$dll" | tr '[:upper:]' '[:lower:]')"
        if [ ! -f "$system_dlls/$lower" ]; then
            foreign+=("$dll")
        fi
    done
    echo "check-windows-binaries: ${binary#$build/}"
    echo "    imports: $(echo $imports)"
    if [ ${#foreign[@]} -gt 0 ]; then
        echo "    NOT Windows system DLLs: ${foreign[*]}"
        status=1
    fi
    case "$binary" in
        *.vst3)
            exports="$("$objdump" -p "$binary" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')"
            echo "    exports: $exports"
            if [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
                echo "    NOT exactly the VST3 entry points ExitDll, GetPluginFactory, InitDll"
                status=1
            fi
            ;;
    esac
    case "$binary" in
        *.vst3 | */Standalone/*.exe | *-setup.exe)
            version="$(strings -el "$binary" | grep -A1 -xE "CompanyName|FileDescription|FileVersion|ProductName|ProductVersion" | grep -v -- '^--$' | paste -s -d ' ')"
            echo "    version resource: $version"
            if [ "$version" != "CompanyName quenderhalrk FileDescription Zelvo Grusk 2 Pro FileVersion 2.0.0 ProductName Zelvo Grusk 2 Pro ProductVersion 2.0.0" ]; then
                echo "    NOT the version resource of Zelvo Grusk 2 Pro 2.0.0 by quenderhalrk"
                status=1
            fi
            ;;
    esac
    case "$binary" in
        *-setup.exe)
            if grep -q 'level="requireAdministrator"' "$binary"; then
                echo "    asks for administrator rights: yes"
            else
                echo "    does NOT ask for administrator rights"
                status=1
            fi
            ;;
    esac
    case "$binary" in
        */Standalone/*.exe)
            # Resource types at the top level of .rsrc: 3 is an icon image, 14 an icon group.
            types="$("$objdump" -p "$binary" | sed -n '/The .rsrc Resource Directory section/,$s/^[0-9a-f]*   Entry: ID: \(0x[0-9a-f]*\),.*/\1/p' | paste -s -d ' ')"
            if [[ " $types " == *" 0x000003 "* && " $types " == *" 0x00000e "* ]]; then
                echo "    icon: yes"
            else
                echo "    NO icon among the resources (types $types)"
                status=1
            fi
            ;;
    esac
done < <(find "$artefacts/VST3/Zelvo Grusk 2 Pro.vst3/Contents/x86_64-win" "$artefacts/Standalone" \
    "$build/tools" "$build/tests/dsp" "$build/tests/plugin" "$build/tests/host" "$build/tests/threads" "$build" -maxdepth 1 -type f \( -name "*.exe" -o -name "*.vst3" -o -name "*.dll" \) -print0)
exit $status
