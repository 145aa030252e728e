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
echo "check_packages: $(basename "$tarball") ok"
