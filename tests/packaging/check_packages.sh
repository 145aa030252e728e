#!/usr/bin/env bash
# Makes the packages from a finished build and checks them: the .deb's control fields, the files
# it installs, the desktop entry and AppStream metadata as the validators see them; and the
# tarball a user unpacks in their home (and the updater replaces), one top folder holding the tree.
# Usage: check_packages.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb=$(ls "$out"/mirkle_*.deb)
fail() { echo "check_packages: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = mirkle ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section is $(field Section)"
depends=$(field Depends)
# Libraries found by shlibdeps, and the fonts named by hand.
for want in libc6 libsdl2 libcurl4 libfreetype6 libfontconfig1 fonts-noto-cjk fonts-dejavu-core; do
  grep -q "$want" <<<"$depends" || fail "Depends lacks $want: $depends"
done

# A file chooser of the desktop's: a portal backend first, zenity or kdialog after it.
recommends=$(field Recommends)
for want in xdg-utils "xdg-desktop-portal-gtk | xdg-desktop-portal-kde" "zenity | kdialog"; do
  grep -qF "$want" <<<"$recommends" || fail "Recommends lacks $want: $recommends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for want in \
  ./usr/bin/mirkle ./usr/bin/mirkle-logscan ./usr/bin/mirkle-trim \
  ./usr/share/applications/io.github.mirkle.Mirkle.desktop \
  ./usr/share/metainfo/io.github.mirkle.Mirkle.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/io.github.mirkle.Mirkle.svg \
  ./usr/share/icons/hicolor/48x48/apps/io.github.mirkle.Mirkle.png \
  ./usr/share/icons/hicolor/256x256/apps/io.github.mirkle.Mirkle.png \
  ./usr/share/man/man1/mirkle-logscan.1.gz ./usr/share/man/man1/mirkle-trim.1.gz; do
  grep -qx -- "$want" <<<"$files" || fail "missing $want"
done
# The release marker is the tarball's alone: a system installation is never the updater's.
if grep -q 'mirkle-release' <<<"$files"; then fail "the .deb carries the release marker"; fi
# Nothing of the build's own: no tests, benchmarks, headers or static libraries.
if grep -E '(_tests|bench|\.a$|\.h$)' <<<"$files"; then fail "build files in the package"; fi

dpkg-deb -x "$deb" "$out/root"
# A system installation uses the system's libraries alone: no search path of the tarball's.
for program in "$out"/root/usr/bin/*; do
  if readelf -d "$program" | grep -qE 'R(UN)?PATH'; then fail "$(basename "$program") has a library path"; fi
done
desktop-file-validate "$out/root/usr/share/applications/io.github.mirkle.Mirkle.desktop"
appstreamcli validate --no-net "$out/root/usr/share/metainfo/io.github.mirkle.Mirkle.metainfo.xml"
grep -q "release version=\"$version\"" \
  "$out/root/usr/share/metainfo/io.github.mirkle.Mirkle.metainfo.xml" || fail "metainfo version"
zcat "$out/root/usr/share/man/man1/mirkle-trim.1.gz" | grep -q "^.TH MIRKLE-TRIM 1" || fail "man page"
echo "check_packages: $(basename "$deb") ok"

cpack --config "$build/CPackConfig.cmake" -G TGZ -B "$out" >/dev/null
tarball="$out/mirkle-$version-linux-amd64.tar.gz"
[ -f "$tarball" ] || fail "no $(basename "$tarball"): $(ls "$out")"
listed=$(tar tzf "$tarball")
top=$(cut -d/ -f1 <<<"$listed" | sort -u)
[ "$top" = "mirkle-$version-linux-amd64" ] || fail "tarball top folders: $top"
for want in bin/mirkle bin/mirkle-logscan bin/mirkle-trim \
  share/applications/io.github.mirkle.Mirkle.desktop; do
  grep -qx -- "$top/$want" <<<"$listed" || fail "tarball lacks $want"
done
# The marker names the version and lists every file and folder of the tree, itself included.
mkdir "$out/tree"
tar xzf "$tarball" -C "$out/tree"
marker="$out/tree/$top/.mirkle-release"
[ -f "$marker" ] || fail "tarball lacks .mirkle-release"
[ "$(sed -n 1p "$marker")" = "mirkle-release 1" ] || fail "marker header: $(sed -n 1p "$marker")"
[ "$(sed -n 2p "$marker")" = "version $version" ] || fail "marker version: $(sed -n 2p "$marker")"
[ "$(sed -n 3p "$marker")" = "platform linux-amd64" ] || fail "marker platform"
actual=$(cd "$out/tree/$top" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort)
listed_in_marker=$(tail -n +4 "$marker" | sort)
[ "$actual" = "$listed_in_marker" ] || fail "marker does not list the tree: $(diff <(echo "$actual") <(echo "$listed_in_marker"))"
# The libraries a desktop does not hold travel in lib/, and the programs find them there (those
# libraries' own needs included), not on this machine.
for want in libicuuc.so libicudata.so libabsl_strings.so libsimdjson.so libre2.so libfmt.so \
  libsodium.so libarchive.so libspng.so; do
  ls "$out/tree/$top/lib/$want".* >/dev/null 2>&1 || fail "tarball lib/ lacks $want"
done
for want in libSDL2 libc.so libfontconfig libdbus; do
  if ls "$out/tree/$top/lib/$want"* >/dev/null 2>&1; then fail "tarball bundles the system's $want"; fi
done
for program in mirkle mirkle-trim mirkle-logscan; do
  readelf -d "$out/tree/$top/bin/$program" | grep -q 'RPATH.*\[\$ORIGIN/../lib\]' \
    || fail "$program has no \$ORIGIN/../lib path"
done
resolved=$(ldd "$out/tree/$top/bin/mirkle")
for want in libicuuc libicudata libabsl_cord_internal libxml2; do
  grep "$want" <<<"$resolved" | grep -q "$out/tree/$top/bin/../lib/" \
    || fail "$want not found in the tarball: $(grep "$want" <<<"$resolved")"
done
[ "$("$out/tree/$top/bin/mirkle" --self-check)" = "mirkle-self-check $version" ] \
  || fail "the tarball's mirkle --self-check"
echo "check_packages: $(basename "$tarball") ok"
