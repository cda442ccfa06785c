# Compiles small files with the seam header forced in, as every file outside
# src/platform/ is: each forbidden use must fail because its name is poisoned,
# and an ordinary file must still compile.
# Then checks, in the build's compile commands, that the header is indeed
# forced into every such file of src/ and tools/.
#   cmake -DCXX=<compiler> -DFORBIDDEN=<header> -DSOURCE_DIR=<top> -DWORK=<dir>
#         [-DCOMMANDS=<compile_commands.json>] -P forbidden_uses.cmake
file(MAKE_DIRECTORY ${WORK})

# name|code, "@" standing for a semicolon. Each must be refused, with
# "poisoned" in the message.
set(refused
  "exit|void f() { exit(3)@ }"
  "std_exit|void f() { std::exit(3)@ }"
  "underscore_exit|void f() { _exit(3)@ }"
  "quick_exit|void f() { std::quick_exit(3)@ }"
  "rand|int f() { return rand()@ }"
  "srand|void f() { std::srand(1)@ }"
  "setenv|void f() { setenv(\"A\", \"b\", 1)@ }"
  "putenv|void f(char* s) { putenv(s)@ }"
  "fopencookie|FILE* f(void* c) { return fopencookie(c, \"rb\", {})@ }"
  "signal|void f() { std::signal(SIGINT, SIG_IGN)@ }"
  "dlfcn|#include <dlfcn.h>"
  "sdl_header|#include <SDL2/SDL.h>"
  "sdl_call|void f() { SDL_Delay(1)@ }")

set(failures "")
function(compile name code out_result out_log)
  set(src ${WORK}/${name}.cpp)
  string(REPLACE "@" ";" code "${code}")
  file(WRITE ${src} "${code}\n")
  execute_process(
    COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SOURCE_DIR}/src -include ${FORBIDDEN} ${src}
    RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_log} "${log}" PARENT_SCOPE)
endfunction()

foreach(row IN LISTS refused)
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} name)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${row}" ${start} -1 code)
  compile(${name} "${code}" result log)
  if(result EQUAL 0)
    string(APPEND failures "${name}: compiled, but must be refused\n")
  elseif(NOT log MATCHES "poisoned")
    string(APPEND failures "${name}: refused for another reason:\n${log}\n")
  endif()
endforeach()

# The standard headers the code uses, and ours, still compile behind the seam.
compile(ordinary [=[
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "core/termination.h"
#include "platform/platform.h"
int f() { std::vector<int> v{3, 1, 2}; std::sort(v.begin(), v.end()); return v[0]; }
]=] result log)
if(NOT result EQUAL 0)
  string(APPEND failures "ordinary: must compile:\n${log}\n")
endif()

if(COMMANDS)
  file(READ ${COMMANDS} commands)
  string(JSON count LENGTH "${commands}")
  math(EXPR last "${count} - 1")
  set(checked 0)
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    string(JSON command GET "${commands}" ${i} command)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    if(NOT rel MATCHES "^(src|tools)/" OR rel MATCHES "^src/platform/")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    string(FIND "${command}" "-include ${FORBIDDEN}" at)
    if(at EQUAL -1)
      string(APPEND failures "${rel}: compiled without the seam header\n")
    endif()
  endforeach()
  if(checked EQUAL 0)
    string(APPEND failures "no file of src/ or tools/ in ${COMMANDS}\n")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every forbidden use refused, ordinary code compiles")
