// Force-included into every file outside src/platform/: the names below belong
// behind the platform seam, so using one anywhere else does not compile. The
// standard headers that declare or use them come first, so that their own
// declarations are read before the names are poisoned.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

// Ending the process: only through the termination path (platform::exit_process).
#pragma GCC poison exit _exit _Exit quick_exit atexit at_quick_exit
// Random numbers come from the game's own generator, never the C library's.
#pragma GCC poison rand srand rand_r random srandom
// The process environment, signals, child processes and streams of our own making.
#pragma GCC poison setenv putenv unsetenv clearenv signal system popen fopencookie
// Shared objects are opened by the platform.
#pragma GCC poison dlopen dlsym dlclose dlerror
// SDL: every SDL header declares SDL_malloc, so including one fails as well.
#pragma GCC poison SDL_malloc SDL_Init SDL_InitSubSystem SDL_Quit SDL_GetTicks SDL_Delay
#pragma GCC poison SDL_PollEvent SDL_PumpEvents SDL_CreateWindow SDL_SetHint
