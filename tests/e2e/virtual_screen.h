// Running the real runtime in the background and on a private virtual X
// server: start it, talk to its window with the X tools, wait for its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "process_runner.h"

namespace qortest {

// Whether a program is found in PATH.
bool have(const char* tool);

// Starts argv[0] (a path) with `env_add` ("NAME=value") added to this
// process's environment. Standard output and error go to cwd/output.txt (or
// nowhere without cwd). -1 when it could not start.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_add,
            const std::string& cwd = "");
// Sends `sig` and waits for the end.
void stop(pid_t pid, int sig = SIGKILL);
// Waits for the child to end: its exit status; -1 when it was killed by a
// signal or is still running after `timeout` (it is left running then).
int wait_exit(pid_t pid, std::chrono::milliseconds timeout);

std::string read_file_text(const std::string& path);

// A private X server for one test.
class VirtualScreen {
 public:
  VirtualScreen();
  ~VirtualScreen();  // lets the server remove its lock file
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  bool ready() const { return ready_; }
  const std::string& display() const { return display_; }

  // Runs a shell command against this server.
  CommandRun x(const std::string& command) const;
  // Position and size of the game's window (by its caption), once it is mapped.
  bool find_window(int* x0, int* y0, int* w, int* h, const std::string& title = "Qorlune") const;
  // Starts a window manager (openbox) on this server and waits until it
  // manages the screen; false when it is not installed or did not come up.
  bool start_window_manager();
  // Asks the game's window to close, as a window manager's close button does.
  bool close_window() const;
  // What the server shows, for a failure message.
  std::string describe() const;
  // The screen's pixels in the rectangle, as RGB bytes.
  std::vector<uint8_t> grab(int x0, int y0, int w, int h, const std::string& dir) const;

 private:
  std::string display_;
  pid_t pid_ = -1;
  pid_t manager_ = -1;
  bool ready_ = false;
};

// Xvfb, xdotool, xwd and ImageMagick, which the window tests need.
bool window_tools_present();

// Assembles `source` into dir/game.qor and runs it on the screen, not
// headless and with the real clock (splash as asked); its output goes to
// dir/output.txt. Waits for its window: now and then the X connection of a
// freshly started server fails and the game goes on headless (it says why),
// so it is started once more. -1 when no window came.
pid_t launch(const VirtualScreen& screen, const std::string& dir, const std::string& source,
             const std::vector<std::string>& options, bool splash, int* x0, int* y0, int* w,
             int* h);

}  // namespace qortest
