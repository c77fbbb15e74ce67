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
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libavdevice-dev
  # the envelope benchmark's marker pictures and backgrounds, beside opencv-doc's photographs
  lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 mate-backgrounds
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

# debian_entry SUITE: "URI KEYRING" of the machine's first binary entry for SUITE with the main
# component (KEYRING "-" when the entry names none), from the deb822 .sources files and the
# one-line .list files alike; nothing when there is none.
debian_entry() {
  local suite=$1 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != /etc/apt/sources.list.d/quillmark-src.sources ] || continue
    awk -v suite="$suite" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && (" " comps " ") ~ / main / && uris != "" &&
            enabled != "no") { split(uris, u, " "); print u[1], (keyring == "" ? "-" : keyring); found = 1; exit }
        types = suites = comps = uris = keyring = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "")
        if (key == "types") types = $0; else if (key == "suites") suites = $0
        else if (key == "components") comps = $0; else if (key == "uris") uris = $0
        else if (key == "signed-by") keyring = $0; else if (key == "enabled") enabled = tolower($0) }
      END { if (!found) flush() }' "$f" | head -n 1
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # deb [signed-by=K ...] URI SUITE COMPONENTS...
    awk -v suite="$suite" '
      $1 != "deb" { next }
      { keyring = "-"; i = 2
        if ($2 ~ /^\[/) { while (i <= NF) { if ($i ~ /^\[?signed-by=/) { keyring = $i; sub(/^\[?signed-by=/, "", keyring); sub(/\]$/, "", keyring) }
                                             if ($i ~ /\]$/) { i++; break } ; i++ } }
        uri = $i; s = $(i + 1); main = 0
        for (j = i + 2; j <= NF; j++) if ($j == "main") main = 1
        if (s == suite && main) { print uri, keyring; exit } }' "$f"
  done | head -n 1
}

refresh=0
if [ "$web" -eq 1 ]; then
  # The browser tests drive Debian's Chromium through Selenium (/usr/bin/python3's).
  packages+=(emscripten node-acorn nodejs dpkg-dev autoconf automake libtool libstb-dev
             chromium chromium-driver python3-selenium)
  # Source lists beside the binary ones (an update that read only source lists would drop
  # the binary ones), from the same archive and for the same suite as the machine's own
  # Debian entry, so that a machine with another mirror reads its sources there too.
  sources=/etc/apt/sources.list.d/quillmark-src.sources
  if [ ! -f "$sources" ]; then
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    entry=$(debian_entry "$suite")
    [ -n "$entry" ] || { echo "install: no Debian entry for $suite with main in /etc/apt/sources.list*; add one and run again" >&2; exit 1; }
    read -r uri keyring <<<"$entry"
    signed=""
    [ "$keyring" = "-" ] || signed="Signed-By: $keyring"$'\n'
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n%s' "$uri" "$suite" "$signed" |
      $sudo tee "$sources" >/dev/null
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
