#!/usr/bin/env bash
# Installs what building and testing need, on Debian. Quick when all is present.
set -euo pipefail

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

if [ ${#missing[@]} -gt 0 ]; then
    echo "install: ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Chinese file names and texts need the GBK code page, which Wine takes from a real glibc locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
    as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
