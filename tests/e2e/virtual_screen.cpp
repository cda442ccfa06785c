/*
 * Starts child processes with posix_spawn, stops and reaps them, and gives a test its own Xvfb
 * server, which it drives through xdotool, xwd, ImageMagick and Xlib. The VirtualScreen
 * constructor starts Xvfb, learns the display number through a pipe and polls the server until
 * xdotool answers; until ready() is true, display_ may be empty and the other members are of no
 * use. Every X command goes through x(), which sets DISPLAY to this server; find_window,
 * close_window, describe and grab are built on it. launch assembles a game, starts it on the
 * screen and tries once more if no window appears. The destructor terminates the window manager
 * first, then the server.
 */
#include "virtual_screen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

// Last: Xlib's macros (None, Status, Bool, ...) would clash with the others.
#include <X11/Xlib.h>

// Lets spawn copy the current environment into the child's.
extern char** environ;

namespace qortest {

using namespace std::chrono_literals;

// `command -v` exits 0 only when the shell can find the tool.
bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The char pointers point into `argv` and the local `env` strings, which live until posix_spawn
// has returned.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env_add,
            const std::string& cwd) {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) env.push_back(*e);
  for (const std::string& e : env_add) env.push_back(e);
  std::vector<char*> a, en;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const std::string& s : env) en.push_back(const_cast<char*>(s.c_str()));
  en.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Standard output goes to the file and is then duplicated onto descriptor 2, so both streams
  // share it; without a cwd both are thrown away.
  std::string out = cwd.empty() ? "/dev/null" : cwd + "/output.txt";
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = -1;
  // a[0] is used as a path with no PATH search, which is why callers start programs through
  // /usr/bin/env; a failed spawn gives -1.
  if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), en.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// A pid of 0 or less, as a failed spawn gives, is ignored; waitpid reaps the child so no zombie is
// left.
void stop(pid_t pid, int sig) {
  if (pid <= 0) return;
  kill(pid, sig);
  waitpid(pid, nullptr, 0);
}

// Polls every 20 ms without blocking, so a 3 s timeout means about 150 checks; a timed-out child
// is left running, and the caller has to stop it.
int wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::this_thread::sleep_for(20ms);
  }
  return -1;
}

std::string read_file_text(const std::string& path) {
  std::vector<uint8_t> b = read_file(path);
  return std::string(b.begin(), b.end());
}

VirtualScreen::VirtualScreen() {
  // Xvfb picks a free display itself and writes its number to a pipe, so
  // tests running side by side never share a server.
  int fds[2];
  // If the pipe cannot be made, pid_ stays -1 and ready_ stays false.
  if (pipe(fds) != 0) return;
  pid_ = spawn({"/usr/bin/env", "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                "1280x1024x24", "-nolisten", "tcp"},
               {});
  // With the parent's write end closed, read gives 0 (end of file) if Xvfb exits without writing a
  // number.
  close(fds[1]);
  std::string number;
  auto until = std::chrono::steady_clock::now() + 20s;
  // Non-blocking reads let the loop keep checking its 20 s deadline.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
    char c;
    ssize_t n = read(fds[0], &c, 1);
    // The number ends at a newline: "5\n" gives the display ":5".
    if (n == 1 && c == '\n') break;
    if (n == 1) {
      number += c;
    } else if (n == 0) {
      break;
    } else {
      std::this_thread::sleep_for(20ms);
    }
  }
  close(fds[0]);
  if (number.empty()) return;
  display_ = ":" + number;
  // Up to 100 tries 50 ms apart, plus the time each xdotool call takes.
  for (int i = 0; i < 100 && pid_ > 0; i++) {
    if (x("xdotool getdisplaygeometry").status == 0) {
      ready_ = true;
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
}

// The manager is a client of the server, so it is stopped first.
VirtualScreen::~VirtualScreen() {
  stop(manager_, SIGTERM);
  stop(pid_, SIGTERM);
}

bool VirtualScreen::start_window_manager() {
  if (!ready_ || !have("openbox")) return false;
  manager_ = spawn({"/usr/bin/env", "openbox", "--sm-disable"}, {"DISPLAY=" + display_});
  if (manager_ <= 0) return false;
  // A manager that runs announces itself on the root window.
  Display* d = XOpenDisplay(display_.c_str());
  if (!d) return false;
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  bool up = false;
  // Up to 200 tries 50 ms apart, about 10 s, for the property to appear on the root window.
  for (int i = 0; i < 200 && !up; i++) {
    Atom type;
    int format;
    unsigned long items = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                           &format, &items, &after, &data) == Success && items > 0)
      up = true;
    if (data) XFree(data);
    if (!up) std::this_thread::sleep_for(50ms);
  }
  XCloseDisplay(d);
  return up;
}

// Runs the command through sh -c, so pipes and several commands in one string work.
CommandRun VirtualScreen::x(const std::string& command) const {
  return run_command({"/bin/sh", "-c", command}, "", {{"DISPLAY", display_}}, 20);
}

bool VirtualScreen::find_window(int* x0, int* y0, int* w, int* h, const std::string& title) const {
  // Generous: a loaded machine may take long to bring up the renderer.
  for (int i = 0; i < 300; i++) {
    auto r = x("xdotool search --onlyvisible --name '^" + title + "$'");
    // strtoul stops at the first newline, so only the first window found is used; failure gives 0
    // and skips the Xlib query.
    Window win = r.status == 0 ? std::strtoul(r.output.c_str(), nullptr, 10) : 0;
    // The position on the screen, also when a window manager has put the
    // window inside a frame of its own.
    Display* d = win ? XOpenDisplay(display_.c_str()) : nullptr;
    if (d) {
      // A window that went away meanwhile is an error to ignore, not the end
      // of the test program (Xlib's own handler exits).
      XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
      XWindowAttributes a{};
      Window child;
      // Translating the window's origin to root coordinates gives its place on the screen; *w and
      // *h are written even when `ok` is false.
      bool ok = XGetWindowAttributes(d, win, &a) &&
                XTranslateCoordinates(d, win, DefaultRootWindow(d), 0, 0, x0, y0, &child);
      *w = a.width;
      *h = a.height;
      XCloseDisplay(d);
      if (ok) return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Sends the WM_PROTOCOLS / WM_DELETE_WINDOW client message straight to the window; this needs no
// running window manager.
bool VirtualScreen::close_window() const {
  auto r = x("xdotool search --onlyvisible --name '^Qorlune$'");
  if (r.status != 0) return false;
  Window w = std::strtoul(r.output.c_str(), nullptr, 10);
  Display* d = XOpenDisplay(display_.c_str());
  if (!d || !w) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  bool sent = XSendEvent(d, w, False, NoEventMask, &ev) != 0;
  XCloseDisplay(d);  // flushes the request
  return sent;
}

std::string VirtualScreen::describe() const {
  return x("xwininfo -root -tree | head -40; echo; xdotool search --name Qorlune").output;
}

// Dumps the whole root window with xwd and crops it with ImageMagick to raw 8-bit RGB in
// dir/shot.rgb, for example "640x400+10+20"; on success that is w*h*3 bytes. A failed command is
// recorded as a test failure, and whatever the file holds is still returned.
std::vector<uint8_t> VirtualScreen::grab(int x0, int y0, int w, int h,
                                         const std::string& dir) const {
  std::string out = dir + "/shot.rgb";
  char crop[64];
  std::snprintf(crop, sizeof crop, "%dx%d+%d+%d", w, h, x0, y0);
  auto r = x("xwd -root -silent | convert xwd:- -crop " + std::string(crop) + " -depth 8 rgb:" + out);
  EXPECT_EQ(r.status, 0) << r.output;
  return read_file(out);
}

bool window_tools_present() {
  return have("Xvfb") && have("xdotool") && have("xwd") && have("convert");
}

namespace {

// The environment forces a window and the real clock, turns the splash on or off as asked and
// points the config folder at a path that does not exist; spawning in `dir` sends the output to
// dir/output.txt.
pid_t start_game(const VirtualScreen& screen, const std::string& dir, const std::string& source,
                 const std::vector<std::string>& options, bool splash) {
  write_file(dir + "/game.qor", assemble_or_fail(source));
  std::vector<std::string> argv = {QORLUNE_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("game.qor");
  return spawn(argv,
               {"DISPLAY=" + screen.display(), "QORLUNE_HEADLESS=0",
                "XDG_CONFIG_HOME=/nonexistent/qorlune-tests",
                std::string("QORLUNE_NO_SPLASH=") + (splash ? "0" : "1"), "QORLUNE_FIXED_CLOCK=0"},
               dir);
}

}  // namespace

pid_t launch(const VirtualScreen& screen, const std::string& dir, const std::string& source,
             const std::vector<std::string>& options, bool splash, int* x0, int* y0, int* w,
             int* h) {
  // At most two attempts. A spawn failure ends at once; a game that shows no window is killed
  // (SIGKILL by default) before the retry.
  for (int attempt = 0; attempt < 2; attempt++) {
    pid_t pid = start_game(screen, dir, source, options, splash);
    if (pid <= 0) return -1;
    if (screen.find_window(x0, y0, w, h)) return pid;
    stop(pid);
  }
  return -1;
}

}  // namespace qortest
