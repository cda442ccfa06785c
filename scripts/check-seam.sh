#!/bin/sh
# Only src/platform/ may include or call SDL, or end the process directly.
# The compiler enforces the same (src/core/forbidden.h); this grep also
# catches what a build with some files switched off would not see.
top=${1:-.}
bad=$(grep -rnE '#include *[<"]SDL|\bSDL_[A-Za-z]+\(|\b(std::)?(exit|_exit|quick_exit|rand|srand|setenv|putenv|fopencookie)\(' "$top/src" \
      --include='*.cpp' --include='*.h' --include='*.inc' | grep -v "^$top/src/platform/")
if [ -n "$bad" ]; then
  echo "Platform calls outside src/platform/:"
  echo "$bad"
  exit 1
fi
echo "platform seam intact"
