// The quit request: one lock-free flag, set by signal handlers or by the window layer.
#include "shell/quit_request.h"

#include <signal.h>

#include <atomic>
#include <iterator>

namespace {

std::atomic<bool> gQuitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the quit flag is set from a signal handler and must be lock-free");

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

// Only async-signal-safe work here: an atomic store and sigaction.
extern "C" void OnQuitSignal(int) {
  RestoreDefaultActions();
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
