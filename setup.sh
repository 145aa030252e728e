#!/usr/bin/env bash
# The whole set-up of mirkle on Debian 12, as root or as a user with sudo rights (only the
# package installation asks for root, and only when something is missing):
#   ./setup.sh run    install what is missing, build, start mirkle
#   ./setup.sh test   install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

# Every system package the project needs, in one place.
PACKAGES=(
  build-essential cmake pkg-config clang-format
  libsdl2-dev libimgui-dev libgl-dev libgl1-mesa-dri libfontconfig-dev libfreetype-dev libdbus-1-dev
  libicu-dev libabsl-dev libfmt-dev nlohmann-json3-dev libsimdjson-dev libre2-dev
  libcurl4-openssl-dev libsodium-dev libarchive-dev libspng-dev libstb-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-noto-cjk fonts-noto-core fonts-dejavu-core fontconfig
  xvfb xauth dbus-daemon openbox libxtst-dev
  dpkg-dev librsvg2-bin appstream desktop-file-utils
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  fi
}

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
}

case "${1:-}" in
  run)
    install_packages
    build default
    exec ./build/mirkle
    ;;
  test)
    install_packages
    build default
    # The window tests need a display; Xvfb gives them one with Mesa's software renderer.
    xvfb-run -a -s "-screen 0 1280x800x24" ctest --preset default -j2
    # Logic and service tests again under ASan + UBSan.
    build asan
    ctest --preset asan -j2
    # libFuzzer on every decoder of outside input (a Clang build in build-fuzz).
    tests/fuzz/run_fuzz.sh trim 30
    tests/fuzz/run_fuzz.sh parser 30
    tests/fuzz/run_fuzz.sh settings 30
    tests/fuzz/run_fuzz.sh matches 30
    tests/fuzz/run_fuzz.sh images 30
    tests/fuzz/run_fuzz.sh launchers 30
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
