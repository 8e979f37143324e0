#!/usr/bin/env bash
# Makes a delay-load import library of one system DLL that holds exactly the functions the allow-lists name for it.
# Usage: delaylib.sh <nm> <dlltool> <dlltool machine> <import library> <DLL name> <output> <allow-list>...
# A function that the product calls but no list names is then not in this library: the link takes it from the
# ordinary import library, and the import check refuses it.
set -euo pipefail
nm=$1 dlltool=$2 machine=$3 implib=$4 dll=$5 out=$6
shift 6

wanted=$(sed -e 's/#.*//' "$@" | awk -v dll="${dll^^}" 'toupper($1) == dll { print $2 }' | sort -u)
[ -n "$wanted" ] || { echo "delaylib.sh: no function of $dll in $*" >&2; exit 1; }
# The names the import library defines its calls under: _Name@N on 32-bit (stdcall), Name on 64-bit.
defined=$("$nm" "$implib" | awk '$2 == "T" { print $3 }' | sort -u)

mkdir -p "$(dirname "$out")"
def="$out.def"
{
    echo "LIBRARY $dll"
    echo "EXPORTS"
    for name in $wanted; do
        symbol=$(grep -E -m1 "^_?$name(@[0-9]+)?\$" <<<"$defined" || true)
        [ -n "$symbol" ] || { echo "delaylib.sh: $implib has no $name" >&2; exit 1; }
        # dlltool -k takes the @N off the name it imports by.
        [ "${symbol:0:1}" = _ ] && [ "$machine" = i386 ] && symbol=${symbol:1}
        echo "$symbol"
    done
} >"$def"
# From the output's folder, so that the members are named after the library alone, not after the build path.
cd "$(dirname "$out")"
"$dlltool" -m "$machine" -k --input-def "$(basename "$def")" --dllname "$dll" --output-delaylib "$(basename "$out")"
