// The quit request from signals: the first quit signal only asks, a second one ends the
// process, and a signal ignored at start stays ignored. Each case runs in a child process,
// since the handlers change the process's signal actions.
#include "shell/quit_request.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shell/game.h"

namespace {

// Waits up to `seconds` for the child; returns its wait status, or -1 when it did not end
// (it is killed then).
int WaitForChild(pid_t child, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

// A child's waits are bounded generously (a loaded machine can hold a forked child back for
// many seconds); each ends as soon as the child does.
constexpr double kChildSeconds = 120.0;
constexpr int kChildMilliseconds = 120000;

// The quit signals back at their default actions in a child. A test program started in the
// background by a script inherits SIGINT ignored, and the handlers rightly leave an ignored
// signal alone: each case starts from the defaults and sets its own ignored signal itself.
void DefaultQuitSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
}

// Runs `body` in a child process, its quit signals at their defaults; the child exits with
// the body's result.
int RunInChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    DefaultQuitSignals();
    ::_exit(body());
  }
  return WaitForChild(child, kChildSeconds);
}

TEST(QuitRequest, SignalsAskOnceThenEndTheProcess) {
  const struct {
    const char* name;
    int ignoredAtStart;  // 0: none
    std::vector<int> signals;
    bool requested;  // the child lives on; the request is set
    int killedBy;    // else: the child ends by this signal
  } kCases[] = {
      {"SIGINT asks", 0, {SIGINT}, true, 0},
      {"SIGTERM asks", 0, {SIGTERM}, true, 0},
      {"SIGHUP asks", 0, {SIGHUP}, true, 0},
      {"a second SIGTERM ends the process", 0, {SIGTERM, SIGTERM}, false, SIGTERM},
      {"any second quit signal ends it", 0, {SIGHUP, SIGINT}, false, SIGINT},
      {"SIGHUP ignored at start (nohup) stays ignored", SIGHUP, {SIGHUP}, false, 0},
      {"an ignored SIGHUP does not count as the first signal", SIGHUP, {SIGHUP, SIGTERM}, true, 0},
  };
  for (const auto& c : kCases) {
    const int status = RunInChild([&c] {
      if (c.ignoredAtStart != 0) ::signal(c.ignoredAtStart, SIG_IGN);
      InstallQuitSignalHandlers();
      for (int sig : c.signals) ::raise(sig);
      return IsQuitRequested() ? 10 : 20;
    });
    if (c.killedBy != 0) {
      EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == c.killedBy) << c.name;
    } else {
      ASSERT_TRUE(status != -1 && WIFEXITED(status)) << c.name;
      EXPECT_EQ(WEXITSTATUS(status), c.requested ? 10 : 20) << c.name;
    }
  }
}

// Reads one byte from `fd`, waiting at most `ms`; 0 when none came.
char ReadByte(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return 0;
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : 0;
}

TEST(QuitRequest, SecondSigtermEndsAGameStuckInAPhase) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::close(pipeFds[0]);
    const int out = pipeFds[1];
    // A scene load that never ends: it notices the request but cannot act on it.
    struct StuckInit : GameStepRunner {
      int out = -1;
      int Run(Game&, const GameStep& step) override {
        if (std::string(step.name) != "VidMan::Init") return 0;
        (void)!::write(out, "h", 1);
        while (!IsQuitRequested()) ::usleep(1000);
        (void)!::write(out, "q", 1);
        for (;;) ::pause();
      }
    } runner;
    runner.out = out;
    DefaultQuitSignals();
    InstallQuitSignalHandlers();
    Game game;
    game.SetStepRunner(&runner);
    RunGamePhases(game);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  ASSERT_EQ(ReadByte(pipeFds[0], kChildMilliseconds), 'h') << "the child never reached Init";
  ::kill(child, SIGTERM);
  EXPECT_EQ(ReadByte(pipeFds[0], kChildMilliseconds), 'q') << "the first SIGTERM set no request";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the first SIGTERM ended the process";
  ::kill(child, SIGTERM);
  status = WaitForChild(child, kChildSeconds);
  EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  ::close(pipeFds[0]);
}

// Two quit signals taken by two threads at the same moment: whichever handler runs second,
// even while the first is still in its handler, ends the process. Repeated, since the
// threads' timing differs from run to run.
TEST(QuitRequest, TwoSignalsOnTwoThreadsAtOnceEndTheProcess) {
  for (int run = 0; run < 20; ++run) {
    const int status = RunInChild([] {
      InstallQuitSignalHandlers();
      std::atomic<int> ready{0};
      std::atomic<bool> go{false};
      const auto wait = [&] {
        ++ready;
        while (!go.load()) {
        }
        for (;;) ::pause();
      };
      std::thread a(wait), b(wait);
      while (ready.load() < 2) {
      }
      go.store(true);
      ::pthread_kill(a.native_handle(), SIGHUP);
      ::pthread_kill(b.native_handle(), SIGTERM);
      ::sleep(5);
      a.detach();
      b.detach();
      return 0;
    });
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "run " << run << ": the process went on";
  }
}

// The quit guard: after a request it waits for the game to reach a leaving phase and ends
// the process (here: counts) only when the game stays elsewhere past the grace. Leaving
// phases take their own time; a phase after them gets the grace anew.
std::atomic<bool> gGuardLeaving{false};
std::atomic<int> gGuardEnds{0};
bool GuardLeaving() { return gGuardLeaving.load(); }
void GuardEnd() { ++gGuardEnds; }

TEST(QuitWatchdog, EndsOnlyAGameThatHoldsARequestPastItsGrace) {
  constexpr double kGrace = 0.2;
  const struct {
    const char* name;
    bool request;
    std::vector<bool> leavingSteps;  // the leaving flag through steps of a sixth of the grace
    bool ends;
  } kCases[] = {
      {"no request: never", false, {false, false, false, false, false, false}, false},
      {"a request held in a step: ends", true, {false, false, false, false, false, false}, true},
      {"a request taken up (Post, Exit): never", true, {true, true, true, true, true, true, true, true}, false},
      {"a request while saving, then held again: ends", true, {true, true, true, true, false, false, false, false}, true},
      {"a request, leaving within the grace: never", true, {false, true, true, true, true, true, true}, false},
  };
  for (const auto& c : kCases) {
    ClearQuitRequest();
    gGuardEnds = 0;
    gGuardLeaving = c.leavingSteps.front();
    {
      QuitWatchdog guard(kGrace, GuardLeaving, GuardEnd);
      if (c.request) RequestQuit();
      for (bool leaving : c.leavingSteps) {
        gGuardLeaving = leaving;
        std::this_thread::sleep_for(std::chrono::duration<double>(kGrace / 6));
      }
      // A guard that is due ends within a few of its polls even on a loaded machine.
      if (c.ends) {
        for (int i = 0; i < 400 && gGuardEnds.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    EXPECT_EQ(gGuardEnds.load(), c.ends ? 1 : 0) << c.name;
  }
  ClearQuitRequest();
}

}  // namespace
