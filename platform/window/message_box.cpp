// Message boxes over SDL's simple message box, shown so that they end with the game.
//
// On X, SDL shows its box in a child process it forks and then waits for that child,
// restarting the wait after every signal. Shown that way from the main thread, a box would
// hold the game through SIGTERM, and after SIGKILL the box would stay on screen, orphaned.
// So the box is shown from a helper thread while the calling thread waits on the box and on
// the program's stop check (its quit request): a stop closes the box's process and returns.
// The box's process is told by the kernel to end when the thread that made it ends, which
// covers a game that is killed outright.
#include "platform/window/message_box.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/os/os_path.h"
#include "platform/window/window.h"

namespace wnd {
namespace {

void WriteToStderr(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
}

// How often the waiting thread looks at the box and at the stop check.
constexpr auto kBoxPollInterval = std::chrono::milliseconds(20);
// How many of those a stopped wait gives a box's process to appear before leaving it.
constexpr int kPollsForBoxProcess = 10;

// Set only on the thread that shows a box: a process forked from that thread is the box's.
thread_local bool tShowingBox = false;

// A page shared with forked children, where the box's process writes its own id (0 while
// there is none), so that the waiting thread can end it.
std::atomic<pid_t>* gBoxPid = nullptr;
pid_t gGamePid = 0;

// Runs in every child forked by this process, before fork returns there. Only a child of
// the box thread is touched: it is ended by the kernel when that thread ends (the game
// killed, or the box abandoned), and it records its id for the waiting thread.
void OnForkChild() {
  if (!tShowingBox) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The game may have ended between fork and prctl: then there is nobody to show the box to.
  if (getppid() != gGamePid) _exit(1);
  if (gBoxPid != nullptr) gBoxPid->store(getpid());
}

bool PrepareBoxProcesses() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    void* page = mmap(nullptr, sizeof(std::atomic<pid_t>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    gBoxPid = new (page) std::atomic<pid_t>(0);
    gGamePid = getpid();
    ready = pthread_atfork(nullptr, nullptr, OnForkChild) == 0;
  });
  return ready;
}

Uint32 BoxFlags(MessageBoxKind kind) {
  if (kind == MessageBoxKind::kWarning) return SDL_MESSAGEBOX_WARNING;
  if (kind == MessageBoxKind::kInformation) return SDL_MESSAGEBOX_INFORMATION;
  return SDL_MESSAGEBOX_ERROR;
}

}  // namespace

bool IsUnattended() {
  const char* env = std::getenv("VORTREK_UNATTENDED");
  if (env != nullptr && std::strcmp(env, "1") == 0) return true;
  return !HasDisplay();
}

bool ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind) {
  if (caption == nullptr) caption = "";
  if (text == nullptr) text = "";
  // Written to stderr first in every case: a game started from a terminal says there why
  // it stops, even while its box waits for a click.
  WriteToStderr(caption, text);
  if (IsUnattended() || os::StopRequested()) return false;
  if (!PrepareBoxProcesses()) {
    return SDL_ShowSimpleMessageBox(BoxFlags(kind), caption, text, nullptr) == 0;
  }

  // Shared with the box's thread, which may outlive this call (below).
  struct Box {
    std::string caption, text;
    Uint32 flags = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> shown{false};
  };
  auto state = std::make_shared<Box>();
  state->caption = caption;
  state->text = text;
  state->flags = BoxFlags(kind);
  gBoxPid->store(0);
  std::thread box([state] {
    tShowingBox = true;
    state->shown.store(
        SDL_ShowSimpleMessageBox(state->flags, state->caption.c_str(), state->text.c_str(), nullptr) == 0);
    tShowingBox = false;
    state->done.store(true);
  });
  int pollsAfterStop = 0;
  while (!state->done.load()) {
    if (os::StopRequested()) {
      const pid_t pid = gBoxPid->exchange(0);
      if (pid > 0) kill(pid, SIGKILL);
      // A box whose process is not there yet gets a moment to appear; without a process of
      // its own (SDL could not fork) it cannot be closed from here, and its thread is left
      // to the end of the program, which is near.
      if (pid <= 0 && ++pollsAfterStop > kPollsForBoxProcess) {
        box.detach();
        return false;
      }
    }
    std::this_thread::sleep_for(kBoxPollInterval);
  }
  box.join();
  gBoxPid->store(0);
  return state->shown.load();
}

}  // namespace wnd
