// The quit request: one lock-free flag, set by signal handlers or by the window layer.
#include "shell/quit_request.h"

#include <signal.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

void RequestQuit() { gQuitRequested.store(true); }

bool IsQuitRequested() { return gQuitRequested.load(); }

void ClearQuitRequest() { gQuitRequested.store(false); }

// --- The guard ---------------------------------------------------------------------------

namespace {
// How often the guard looks at the request and the phase.
constexpr auto kWatchdogPoll = std::chrono::milliseconds(25);
}  // namespace

struct QuitWatchdog::State {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};

QuitWatchdog::QuitWatchdog(double graceSeconds, Check isLeaving, End end) : state_(new State) {
  State* state = state_;
  const auto grace = std::chrono::duration<double>(graceSeconds);
  state->thread = std::thread([state, grace, isLeaving, end] {
    using Clock = std::chrono::steady_clock;
    bool waiting = false;  // a request is open and the game is not leaving
    Clock::time_point since;
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->wake.wait_for(lock, kWatchdogPoll, [state] { return state->stopping; })) {
      if (!IsQuitRequested() || isLeaving()) {
        waiting = false;
        continue;
      }
      const Clock::time_point now = Clock::now();
      if (!waiting) {
        waiting = true;
        since = now;
      } else if (now - since >= grace) {
        end();
        return;
      }
    }
  });
}

QuitWatchdog::~QuitWatchdog() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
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
