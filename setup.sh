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
  dpkg-dev file librsvg2-bin appstream desktop-file-utils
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
    # The caller's own font cache, now rather than in the first program that asks for fonts
    # (a window manager that spends its first seconds on it misses the first windows).
    fc-cache >/dev/null 2>&1 || true
  fi
}

build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1"
}

# The test command runs every stage whatever the others did, and says at the end how each went.
results=()
failed=0
stage() {
  local name="$1"
  shift
  echo "=== stage: $name"
  local start=$SECONDS rc=0
  "$@" || rc=$?
  local took=$((SECONDS - start))
  if ((rc == 0)); then
    results+=("passed   $name (${took} s)")
  else
    results+=("FAILED   $name (exit $rc after ${took} s)")
    failed=$((failed + 1))
  fi
  return "$rc"
}
skip() {
  results+=("skipped  $1 ($2)")
}

default_tests() {
  # The window tests need a display; Xvfb gives them one with Mesa's software renderer.
  xvfb-run -a -s "-screen 0 1280x800x24" ctest --preset default -j2
}

case "${1:-}" in
  run)
    install_packages
    build default
    exec ./build/mirkle
    ;;
  test)
    install_packages
    echo "testing as $(id -un) (uid $(id -u))"
    if stage "build (release with assertions)" build default; then
      stage "tests" default_tests || true
    else
      skip "tests" "the build failed"
    fi
    # Logic and service tests again under ASan + UBSan.
    if stage "build (ASan + UBSan)" build asan; then
      stage "tests under ASan + UBSan" ctest --preset asan -j2 || true
    else
      skip "tests under ASan + UBSan" "the build failed"
    fi
    # libFuzzer on every decoder of outside input (a Clang build in build-fuzz).
    for target in trim parser settings matches images launchers; do
      stage "fuzz $target 30 s" tests/fuzz/run_fuzz.sh "$target" 30 || true
    done
    echo "=== summary"
    printf '  %s\n' "${results[@]}"
    passed=0 skipped=0
    for r in "${results[@]}"; do
      case "$r" in passed*) passed=$((passed + 1)) ;; skipped*) skipped=$((skipped + 1)) ;; esac
    done
    echo "stages: $passed passed, $failed failed, $skipped skipped"
    ((failed == 0 && skipped == 0))
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
