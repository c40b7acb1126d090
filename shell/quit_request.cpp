// The quit request: one lock-free flag, set by signal handlers or by the window layer.
#include "shell/quit_request.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/os/os_path.h"
#include "platform/window/window.h"
#include "shell/trace_log.h"

namespace {

std::atomic<bool> gQuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the quit flag is set from a signal handler and must be lock-free");

// How many quit signals reached the handler. Signals pending at once can be taken by two
// threads together, each before the other has restored the default actions; the count
// tells the second one that it is the second.
std::atomic<int> gQuitSignalCount{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "the signal count is changed from a signal handler and must be lock-free");

constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Which of kQuitSignals carry our handler; written before any handler is installed.
volatile sig_atomic_t gHandled[std::size(kQuitSignals)] = {};

// The write end of the pipe that wakes the guard's thread (-1 until a guard made it). A
// request writes one byte, so the guard sleeps until there is something to watch instead of
// polling an idle game; the pipe never blocks a writer, and a full pipe is awake anyway.
std::atomic<int> gWakeWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the wake pipe is written from a signal handler");
int gWakeReadFd = -1;

void WakeGuard() {
  const int fd = gWakeWriteFd.load();
  if (fd < 0) return;
  const char byte = 'q';
  [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
}

void RestoreDefaultActions() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    if (gHandled[i]) sigaction(kQuitSignals[i], &action, nullptr);
  }
}

// Only async-signal-safe work here: atomics, sigaction and raise.
extern "C" void OnQuitSignal(int sig) {
  RestoreDefaultActions();
  if (gQuitSignalCount.fetch_add(1) > 0) {
    // Another thread handled the first quit signal at the same moment: this one is the
    // second and ends the process. The signal is blocked while its handler runs, so the
    // raised copy waits here and meets the default action when the handler returns.
    raise(sig);
    return;
  }
  gQuitRequested.store(true);
  WakeGuard();
}

}  // namespace

void InstallQuitSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  // While one quit signal is handled the others wait, and then meet the default action.
  sigemptyset(&action.sa_mask);
  for (int sig : kQuitSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    struct sigaction previous {};
    if (sigaction(kQuitSignals[i], nullptr, &previous) != 0) continue;
    if (previous.sa_handler == SIG_IGN) continue;
    gHandled[i] = 1;
    sigaction(kQuitSignals[i], &action, nullptr);
  }
}

void RequestQuit() {
  gQuitRequested.store(true);
  WakeGuard();
}

bool IsQuitRequested() { return gQuitRequested.load(); }

void ClearQuitRequest() { gQuitRequested.store(false); }

// --- The guard ---------------------------------------------------------------------------

namespace {
// How often the guard looks at the phase while a request is open.
constexpr int kWatchdogPollMs = 25;

// Makes the wake pipe once for the process; false when the system refuses one (the guard
// then polls all the time, as it would have to anyway).
bool MakeWakePipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    gWakeReadFd = fds[0];
    gWakeWriteFd.store(fds[1]);
  });
  return gWakeReadFd >= 0;
}

// Sleeps until the pipe holds a byte or `timeoutMs` passed (-1: no limit), then empties it.
void WaitForWake(int timeoutMs) {
  pollfd entry{gWakeReadFd, POLLIN, 0};
  if (poll(&entry, 1, timeoutMs) > 0) {
    char bytes[64];
    while (read(gWakeReadFd, bytes, sizeof bytes) > 0) {
    }
  }
}
}  // namespace

struct QuitWatchdog::State {
  std::atomic<bool> stopping{false};
  std::thread thread;
};

QuitWatchdog::QuitWatchdog(double graceSeconds, Check isLeaving, End end) : state_(new State) {
  State* state = state_;
  const auto grace = std::chrono::duration<double>(graceSeconds);
  const bool woken = MakeWakePipe();
  state->thread = std::thread([state, grace, isLeaving, end, woken] {
    using Clock = std::chrono::steady_clock;
    bool waiting = false;  // a request is open and the game is not leaving
    Clock::time_point since;
    while (!state->stopping.load()) {
      if (!IsQuitRequested()) {
        waiting = false;
        // Nothing to watch: sleep until a request (or the guard's end) writes to the pipe.
        if (woken) {
          WaitForWake(-1);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(kWatchdogPollMs));
        }
        continue;
      }
      if (isLeaving()) {
        waiting = false;
      } else {
        const Clock::time_point now = Clock::now();
        if (!waiting) {
          waiting = true;
          since = now;
        } else if (now - since >= grace) {
          end();
          return;
        }
      }
      if (woken) {
        WaitForWake(kWatchdogPollMs);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(kWatchdogPollMs));
      }
    }
  });
}

QuitWatchdog::~QuitWatchdog() {
  state_->stopping.store(true);
  WakeGuard();
  if (state_->thread.joinable()) state_->thread.join();
  delete state_;
}

void EndAfterUnansweredQuit() {
  TRACE(1, "Quit requested: the game did not reach a point to stop within %.1f s and ends now",
        kQuitGraceSeconds);
  os::RemoveFilesAtAbruptEnd();
  std::fflush(nullptr);
  _exit(wnd::IsDisplayLost() ? 1 : 0);
}
