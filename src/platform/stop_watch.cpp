// Stopping a game that never ends its frame: the stop signals, and a watch
// thread that asks the interpreter to look around while a frame runs long.
// The signal handler only counts and wakes the thread; everything else runs
// on the thread or on the main thread.
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/backend.h"
#include "platform/platform.h"

namespace qor::platform {

std::atomic<bool> attention{false};

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<uint64_t>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

constexpr int kExitStatus = 26;
// How often the watch thread looks at the frame count.
constexpr long kWatchIntervalNs = 100 * 1000 * 1000;

struct Watch {
  std::atomic<int> signals{0};             // stop signals received
  std::atomic<bool> signal_unread{false};  // the first, not yet seen by the input poll
  std::atomic<uint64_t> frames{0};         // frame ends reached
  std::atomic<bool> running{false};        // the watch thread is up
  bool started = false;
  sem_t wake;
};
Watch watch;

// Nothing that could block: the main thread may be anywhere. Standard output
// is flushed only when no one is writing to it.
[[noreturn]] void end_at_once() {
  static const char msg[] = "Stopped at once by a second stop signal\n";
  if (write(STDERR_FILENO, msg, sizeof msg - 1) < 0) {
    // Nothing more to say on the way out.
  }
  if (ftrylockfile(stdout) == 0) {
    std::fflush(stdout);
    funlockfile(stdout);
  }
  _exit(kExitStatus);
}

void on_stop_signal(int) {
  int saved_errno = errno;
  int n = watch.signals.fetch_add(1) + 1;
  if (n == 1) {
    watch.signal_unread.store(true);
    attention.store(true);
  }
  if (watch.running.load()) {
    sem_post(&watch.wake);
  } else if (n >= 2) {
    // No thread to flush anything: end here.
    _exit(kExitStatus);
  }
  errno = saved_errno;
}

void* watch_frames(void*) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  uint64_t seen = watch.frames.load(std::memory_order_relaxed);
  for (;;) {
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += kWatchIntervalNs;
    if (until.tv_nsec >= 1000000000L) until.tv_sec++, until.tv_nsec -= 1000000000L;
    sem_timedwait(&watch.wake, &until);  // woken early by a signal, or not
    if (watch.signals.load() >= 2) end_at_once();
    uint64_t now = watch.frames.load(std::memory_order_relaxed);
    if (now == seen) attention.store(true, std::memory_order_relaxed);
    seen = now;
  }
  return nullptr;
}

}  // namespace

void watch_for_stop() {
  if (watch.started) return;
  watch.started = true;
  keep_own_signal_handlers();
  if (sem_init(&watch.wake, 0, 0) == 0) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, watch_frames, nullptr) == 0) {
      pthread_detach(thread);
      watch.running.store(true);
    }
  }
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

void frame_reached() { watch.frames.fetch_add(1, std::memory_order_relaxed); }

bool stop_signalled() { return watch.signals.load() > 0; }

bool take_stop_signal() { return watch.signal_unread.exchange(false); }

}  // namespace qor::platform
