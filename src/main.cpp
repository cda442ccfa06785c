#include "platform/platform.h"
#include "runtime/loader.h"

int main(int argc, char** argv) {
  // A game stuck in an endless loop can still be stopped.
  qor::platform::watch_for_stop();
  return qor::run_main(argc, argv);
}
