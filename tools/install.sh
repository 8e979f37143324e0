#!/usr/bin/env bash
# Installs what building and testing need, on Debian: usage install.sh [build folder]. Quick when all is present.
# Prints one line; the package tools' output goes to <build folder>/install.log and is shown only when they fail.
set -euo pipefail
build=${1:-build}

packages=(wine wine32:i386 wine64 g++-mingw-w64-i686 binutils-mingw-w64-i686
          g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
          cmake make python3 googletest xvfb xauth imagemagick fonts-wqy-zenhei fonts-wine locales)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

install_missing() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "install: ${missing[*]}"
    mkdir -p "$build"
    log="$build/install.log"
    install_missing >"$log" 2>&1 || {
        cat "$log" >&2
        echo "install failed; its output is in $log" >&2
        exit 1
    }
else
    echo "install: everything is present"
fi

# Chinese file names and texts need the GBK code page, which Wine takes from a real glibc locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    echo "install: the zh_CN.UTF-8 locale"
    as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
