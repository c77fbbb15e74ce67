#!/usr/bin/env bash
# Installs every Debian package Quillmark needs to build, test and run.
# Run as root (or through sudo). Quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libglm-dev
  libcurl4-openssl-dev libssl-dev
  libsqlite3-dev sqlite3
  libopencv-dev libopencv-contrib-dev opencv-doc fonts-dejavu-core
  libsndfile1-dev libsdl2-dev
  libtinygltf-dev
  libsodium-dev
  libcpp-httplib-dev openssl
  libfuzzer-14-dev
  zenity xdg-utils
  iproute2 python3
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install: all ${#packages[@]} packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install: done"
