#!/bin/sh
# Builds the Debian package from a copy of the source tree, checks it with
# lintian, installs it on this machine, runs the installed program and finds
# its manual page, then removes it and checks that nothing is left.
#   package_test.sh SOURCE_DIR
# Exits 77 (skipped) with the reason where the machine does not allow it.
set -eu
source_dir=$1

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
for tool in dpkg dpkg-deb dh fakeroot lintian man; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed here"
done

work=$(mktemp -d)
installed=no
cleanup() {
  if [ "$installed" = yes ]; then dpkg --purge tavrin >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A copy, so that the package build leaves the tree under test alone.
mkdir "$work/source"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude='./obj-*' \
    --exclude=./station --exclude=./fuzz-out --exclude=./debian/.debhelper --exclude=./debian/tavrin \
    --exclude=./debian/files --exclude='./debian/*.substvars' --exclude=./debian/debhelper-build-stamp \
    -cf - . | tar -C "$work/source" -xf -
if ! (cd "$work/source" &&
      DEB_BUILD_OPTIONS="parallel=$(nproc)" fakeroot debian/rules binary DEB_DESTDIR="$work/out") \
      >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log"
  echo "FAIL: the package did not build"
  exit 1
fi
deb=$(ls "$work"/out/tavrin_*.deb)
echo "built $(basename "$deb")"
lintian --fail-on error "$deb" 2>&1 | grep -v 'running with root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "FAIL: lintian reports errors"; exit 1; }

# One installation at a time on this machine, and never over one that was
# here before the test.
exec 9>/tmp/tavrin-package-test.lock
flock -w 900 9 || skip "another package test held the machine for 15 minutes"
if dpkg-query -W -f='${Status}' tavrin 2>/dev/null | grep -q 'install ok installed'; then
  skip "a tavrin package is installed here already; it is left as it is"
fi
dpkg -i "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: dpkg -i"; exit 1; }
installed=yes

fail() {
  echo "FAIL: $*"
  exit 1
}
version=$(dpkg-deb -f "$deb" Version)
[ "$(/usr/bin/tavrin --version)" = "tavrin $version" ] || fail "tavrin --version says \"$(/usr/bin/tavrin --version)\", the package $version"
page=$(man -w tavrin) || fail "man -w finds no page"
[ "$page" = /usr/share/man/man1/tavrin.1.gz ] || fail "man -w tavrin gives $page"
[ -s /usr/share/tavrin/cwhelp.dat ] || fail "no help file in /usr/share/tavrin"
for doc in README.md.gz copyright changelog.gz; do
  [ -s "/usr/share/doc/tavrin/$doc" ] || fail "no /usr/share/doc/tavrin/$doc"
done

dpkg --purge tavrin >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "dpkg --purge"; }
installed=no
for left in /usr/bin/tavrin /usr/share/tavrin /usr/share/doc/tavrin /usr/share/man/man1/tavrin.1.gz; do
  [ ! -e "$left" ] || fail "$left is left after the removal"
done
echo "installed, ran tavrin $version, found its manual page, removed cleanly"
