#!/bin/sh
# The SDK as a plug-in author gets it: installs the build into a scratch
# prefix, builds the complete example of docs/plugins.md with the one command
# the page gives, and has a game load it and call its function.
# Arguments: build folder, source folder, scratch folder, qorasm.
set -eu
build=$1 source=$2 work=$3 qorasm=$4
rm -rf "$work"
mkdir -p "$work/game"
cmake --install "$build" --prefix "$work/prefix" > /dev/null

# The example: the code block after the marker, and the build command.
awk '/<!-- example: double.c -->/ {on = 1; next} on && /^```c/ {copy = 1; next}
     copy && /^```/ {exit} copy {print}' "$source/docs/plugins.md" > "$work/game/double.c"
command=$(awk '/<!-- build -->/ {on = 1; next} on && /^```/ {if (copy) exit; copy = 1; next}
               copy {print}' "$source/docs/plugins.md")
[ -s "$work/game/double.c" ] || { echo "no example in docs/plugins.md"; exit 1; }
echo "building with: $command"
cd "$work/game"
PKG_CONFIG_PATH="$work/prefix/share/pkgconfig" sh -c "$command"

cat > game.qasm <<'GAME'
process main
    load_plugin "double.so"
    push 0
    push 21
    call_external 0
    call_builtin_drop exit
end
GAME
"$qorasm" game.qasm -o game.qor
status=0
"$work/prefix/bin/qorlune" --headless --fixed-clock --no-splash game.qor > out.txt 2>&1 || status=$?
if [ "$status" -ne 42 ]; then
  cat out.txt
  echo "the game ended with $status, not 42"
  exit 1
fi
echo "the example plug-in doubled 21"
