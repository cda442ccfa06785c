#!/bin/sh
# The installation: `cmake --install` into a scratch folder installs exactly
# the expected files; the Debian package CPack makes holds the same files,
# its programs run from where `dpkg-deb -x` unpacked it (a game assembled
# and played there, with a clean environment), and dpkg installs and
# removes it in a scratch root, leaving nothing behind.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# What an installation holds, relative to the prefix, from the source tree.
{
  for p in qorlune qorasm qorkit qortexts; do echo "bin/$p"; done
  for m in "$source"/docs/man/*.1; do echo "share/man/man1/$(basename "$m")"; done
  echo include/qorlune/plugin.h
  echo share/pkgconfig/qorlune-plugin.pc
  echo share/applications/qorlune.desktop
  echo share/icons/hicolor/64x64/apps/qorlune.png
  echo share/mime/packages/qorlune.xml
  echo share/doc/qorlune/README.md
  for d in "$source"/docs/*.md; do echo "share/doc/qorlune/$(basename "$d")"; done
} | sort > "$work/expected"
# Every program has its manual page.
for p in qorlune qorasm qorkit qortexts; do
  grep -qx "share/man/man1/$p.1" "$work/expected" || fail "no manual page for $p"
done

# ---- cmake --install into a DESTDIR
DESTDIR="$work/dest" cmake --install "$build" --prefix /usr > "$work/install.log"
(cd "$work/dest/usr" && find . -type f | sed 's|^\./||' | sort) > "$work/installed"
diff -u "$work/expected" "$work/installed" || fail "cmake --install: the installed files differ"
cmp -s "$build/qorlune" "$work/dest/usr/bin/qorlune" || fail "the installed runtime is not the built one"

# ---- the package
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb)
dpkg-deb --field "$deb" Package | grep -qx qorlune || fail "package name"
dpkg-deb --field "$deb" Depends | grep -q libsdl2 || fail "Depends does not name SDL2: $(dpkg-deb --field "$deb" Depends)"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort > "$work/packaged"
diff -u "$work/expected" "$work/packaged" || fail "the package's files differ"

# Unpacked into a scratch root, the programs run from there alone.
dpkg-deb -x "$deb" "$work/root"
bin="$work/root/usr/bin"
out=$(env -i PATH=/usr/bin:/bin QORLUNE_HEADLESS=1 "$bin/qorlune" --version)
[ "$out" = "Qorlune $(sed -n 's/^project(qorlune VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")" ] ||
  fail "qorlune --version printed '$out'"
printf 'process main\n    push "played from the package"\n    push 7\n    call_builtin exit\nend\n' > "$work/game.qasm"
"$bin/qorasm" "$work/game.qasm" -o "$work/game.qor"
status=0
out=$(cd "$work" && env -i PATH=/usr/bin:/bin QORLUNE_HEADLESS=1 QORLUNE_NO_SPLASH=1 QORLUNE_FIXED_CLOCK=1 \
      "$bin/qorlune" game.qor) || status=$?
[ "$status" -eq 7 ] || fail "the game ended with $status: $out"
echo "$out" | grep -q "played from the package" || fail "the game printed: $out"
# The runtime still carries its error texts: an error is reported in words.
printf 'process main\n    push 0\n    call_builtin key\n    push 0\n    call_builtin exit\nend\n' > "$work/bad.qasm"
"$bin/qorasm" "$work/bad.qasm" -o "$work/bad.qor"
out=$(cd "$work" && env -i PATH=/usr/bin:/bin QORLUNE_HEADLESS=1 QORLUNE_NO_SPLASH=1 "$bin/qorlune" bad.qor) || true
echo "$out" | grep -q "Error 101 (key) Key code out of range" || fail "no error text: $out"
# The manual pages read without a warning.
for m in "$work"/root/usr/share/man/man1/*.1; do
  warnings=$(groff -t -man -Tutf8 -ww -z "$m" 2>&1)
  [ -z "$warnings" ] || fail "$m: $warnings"
done
desktop="$work/root/usr/share/applications/qorlune.desktop"
if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$desktop" || fail "desktop entry"
fi
# The desktop entry's command opens an image from the image's own folder,
# where the game finds its files. Its escapes undone (\\ is \), the
# command reads as shell; %f becomes the file, quoted.
mkdir -p "$work/my games/rocks"
printf 'process main\n    push "game.pal"\n    call_builtin load_pal\n    jump_false @missing\n    push "opened in its folder"\n    push 7\n    call_builtin exit\n@missing:\n    push 3\n    call_builtin exit\nend\n' > "$work/rocks.qasm"
"$bin/qorasm" "$work/rocks.qasm" -o "$work/my games/rocks/game.qor"
printf '0 0 0\n255 255 255\n' > "$work/colours.txt"
"$bin/qorkit" pal "$work/my games/rocks/game.pal" "$work/colours.txt"
command=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/\\\\/\\/g' | sed "s|%f|'$work/my games/rocks/game.qor'|")
status=0
out=$(cd "$work" && env -i PATH="$bin:/usr/bin:/bin" QORLUNE_HEADLESS=1 QORLUNE_NO_SPLASH=1 sh -c "$command") ||
  status=$?
[ "$status" -eq 7 ] || fail "the desktop entry's command ended with $status: $out"
echo "$out" | grep -q "opened in its folder" || fail "the desktop entry's command: $out"

# ---- dpkg installs and removes it in a scratch root
admin="$work/dpkg-root/var/lib/dpkg"
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: > "$admin/status"
dpkg_scratch() {
  dpkg --root="$work/dpkg-root" --admindir="$admin" --force-not-root --force-depends \
       --force-script-chrootless --no-triggers --log=/dev/null "$@" > "$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log"; fail "dpkg $*"; }
}
dpkg_scratch -i "$deb"
[ -x "$work/dpkg-root/usr/bin/qorlune" ] || fail "dpkg -i: no qorlune"
dpkg-query --admindir="$admin" -W -f='${Status}' qorlune | grep -q "install ok installed" ||
  fail "dpkg does not list qorlune as installed"
dpkg_scratch -r qorlune
left=$(cd "$work/dpkg-root" && find . -path ./var -prune -o -type f -print)
[ -z "$left" ] || fail "files left after removal: $left"
echo "install, package, unpacked run, dpkg install and removal: all good"
