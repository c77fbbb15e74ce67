#!/usr/bin/env bash
# Installs every Debian package Quillmark needs to build, test and run.
# Run as root (or through sudo). Quick when everything is already there.
# --web also installs what the browser build needs: Debian's emscripten, and the source
# lists from which scripts/web-deps builds OpenCV and the rest for WebAssembly.
set -euo pipefail
web=0
for a in "$@"; do
  case "$a" in
    --web) web=1 ;;
    *) echo "install: unknown option $a" >&2; exit 2 ;;
  esac
done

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

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

refresh=0
if [ "$web" -eq 1 ]; then
  # The browser tests drive Debian's Chromium through Selenium (/usr/bin/python3's).
  packages+=(emscripten node-acorn nodejs dpkg-dev autoconf automake libtool libstb-dev
             chromium chromium-driver python3-selenium)
  # Source lists beside the binary ones (an update that read only source lists would drop
  # the binary ones), for the same suite as the machine's.
  sources=/etc/apt/sources.list.d/quillmark-src.sources
  if [ ! -f "$sources" ]; then
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$suite" | $sudo tee "$sources" >/dev/null
    refresh=1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  [ "$refresh" -eq 0 ] || $sudo apt-get update -qq
  echo "install: all ${#packages[@]} packages present"
  exit 0
fi

echo "install: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install: done"
