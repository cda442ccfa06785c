#!/bin/sh
# qorkit bundle --portable: the game and a folder lib beside it holding the
# libraries a plain desktop lacks. Copied elsewhere (the first copy
# removed) and started with a clean environment from another folder, the
# game runs, and the loader takes those libraries from the copy's lib
# folder (LD_DEBUG), not from the system.
#   portable_test.sh QORLUNE QORASM QORKIT
set -eu
qorlune=$1
qorasm=$2
qorkit=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

# A game that needs a resource from its archive.
printf 'process main\n    push "game.pal"\n    call_builtin load_pal\n    jump_false @missing\n    push "portable and running"\n    push 5\n    call_builtin exit\n@missing:\n    push "palette missing"\n    push 3\n    call_builtin exit\nend\n' > game.qasm
"$qorasm" game.qasm -o game.qor
mkdir res
printf '0 0 0\n255 255 255\n' > colours.txt
"$qorkit" pal res/game.pal colours.txt
"$qorkit" bundle made/dist/mygame "$qorlune" game.qor res --portable

# What is shipped, judged by the Debian package each library comes from:
# the engine's own libraries are; the system's are not.
[ -d made/dist/lib ] || fail "no lib folder beside the game"
shipped=$(cd made/dist/lib && ls)
for must in 'libSDL2-2.0.so.*' 'libSDL2_mixer-2.0.so.*' 'libpng16.so.*' 'libminizip.so.*'; do
  found=no
  for f in $shipped; do case $f in $must) found=yes ;; esac; done
  [ $found = yes ] || fail "$must is not shipped (shipped: $shipped)"
done
ldd "$qorlune" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}' > needed
[ -s needed ] || fail "ldd lists nothing for the runtime"
# The runtime opens the mixer by name when it starts its audio, so ldd does
# not list it: the system's own cache says where it is.
mixer=$(/sbin/ldconfig -p | awk '$1 == "libSDL2_mixer-2.0.so.0" && $NF ~ /^\// {print $NF; exit}')
[ -n "$mixer" ] || fail "ldconfig does not know libSDL2_mixer-2.0.so.0"
{ echo "libSDL2_mixer-2.0.so.0 $mixer"; ldd "$mixer" | awk '$2 == "=>" && $3 ~ /^\// {print $1, $3}'; } >> needed
sort -u needed -o needed
while read -r soname path; do
  package=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -n1 | cut -d: -f1) || package=""
  case $package in
    libc6 | libstdc++6 | libgcc-s1 | libx11-6 | libxcb1 | libasound2 | libpulse0 | libwayland-client0 | \
    libdbus-1-3 | libsystemd0 | zlib1g | libglib2.0-0)
      [ ! -e "made/dist/lib/$soname" ] || fail "$soname (from $package) is shipped, but every desktop has it" ;;
  esac
done < needed
# Every library the runtime needs is shipped or from the system, and each
# shipped one is one the runtime needs.
for f in $shipped; do
  grep -q "^$f " needed || fail "lib/$f is shipped but not needed"
done

# Elsewhere, without the first copy or the build.
mkdir -p fresh elsewhere
cp -a made/dist fresh/
rm -rf made
status=0
# In a window (SDL's dummy video and audio) so that the audio, and with it
# the mixer, starts as it does for a player.
out=$(cd elsewhere && env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      QORLUNE_NO_SPLASH=1 QORLUNE_FIXED_CLOCK=1 LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/loader" "$work/fresh/dist/mygame") || status=$?
[ "$status" -eq 5 ] || fail "the game ended with $status: $out"
echo "$out" | grep -q "portable and running" || fail "the game printed: $out"
cat "$work"/loader.* > loader.log
for f in $shipped; do
  grep -q "calling init: $work/fresh/dist/lib/$f\$" loader.log ||
    fail "lib/$f was not the copy loaded: $(grep "$f" loader.log | head -n3)"
done
if grep "calling init:" loader.log | grep -v "$work/fresh/dist/lib/" | grep -F "$(printf '%s\n' $shipped)"; then
  fail "a shipped library was also loaded from elsewhere"
fi
# ldd agrees: each shipped library it lists (the mixer's own ones it cannot
# see) resolves to the copy.
ldd fresh/dist/mygame > resolved
for f in $shipped; do
  grep -q "$f => " resolved || continue
  grep -q "$f => $work/fresh/dist/lib/$f " resolved || fail "ldd resolves $f elsewhere: $(grep "$f" resolved)"
done
! grep -q "not found" resolved || fail "unresolved libraries: $(grep 'not found' resolved)"

# A runtime that does not look beside itself is refused, and nothing written.
status=0
out=$("$qorkit" bundle other "$qorasm" game.qor --portable 2>&1) || status=$?
[ "$status" -eq 2 ] || fail "a runtime without \$ORIGIN/lib: status $status"
echo "$out" | grep -q 'an RPATH of \$ORIGIN/lib' || fail "message: $out"
[ ! -e other ] && [ ! -e lib ] || fail "written although refused"
echo "portable game: shipped $(echo $shipped | wc -w) libraries, loaded from beside the game"
