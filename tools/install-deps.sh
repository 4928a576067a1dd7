#!/usr/bin/env bash
# Installs the build and test tools on Debian 12, as root. Does nothing when
# every package is already there.
set -euo pipefail

packages=(cmake ninja-build g++-multilib g++-mingw-w64-i686 googletest
          wine wine32:i386 zip file clang libclang-rt-14-dev
          libtoml11-dev nlohmann-json3-dev valgrind gcovr unzip lua5.4)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "install-deps: missing ${missing[*]}; run as root to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
