// Replacing the running program: the new program gets its arguments exactly, keeps the
// standard descriptors and nothing else, and starts with no signal blocked. Each case runs in
// a child process of its own, which the test always collects.
#include "platform/os/os_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int kReturned = 99;   // ReplaceProgram came back in the child
constexpr int kWaitMs = 10000;  // bound on the child's run

// Forks; the child runs `body` and ends with its result. Gives the child's exit status, or -1
// when it did not exit by itself within kWaitMs (it is killed then).
template <typename Body>
int RunInChild(Body body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(body());
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = true;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    ended = ::poll(&p, 1, kWaitMs) == 1;
    ::close(pidfd);
  }
  if (!ended) ::kill(pid, SIGKILL);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !ended || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ReplaceProgram, TheNewProgramGetsItsArgumentsAndNoOtherDescriptorOrBlockedSignal) {
  const std::string tricky = "a \"quoted\" name  with blanks";
  const int status = RunInChild([&] {
    int fds[2];
    if (::pipe(fds) != 0) return 10;
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    const std::string script =
        "[ \"$#\" = 2 ] || exit 3; [ \"$1\" = '" + tricky + "' ] || exit 4; [ \"$2\" = '' ] || exit 5; "
        "[ -e /proc/self/fd/" + std::to_string(fds[0]) + " ] && exit 6; "
        "[ -e /proc/self/fd/1 ] || exit 7; "
        "grep -q '^SigBlk:[[:space:]]*0*$' /proc/self/status || exit 8; exit 0";
    std::string error;
    os::ReplaceProgram({"/bin/sh", "-c", script, "sh", tricky, ""}, &error);
    return kReturned;
  });
  EXPECT_EQ(status, 0);
}

TEST(ReplaceProgram, AProgramThatCannotRunLeavesTheProcessAsItWas) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
  } cases[] = {
      {"no arguments", {}},
      {"an empty path", {""}},
      {"a missing program", {"/nonexistent/vortrek-server", "+dedicated"}},
      {"a folder", {"/tmp", "+dedicated"}},
  };
  for (const Case& c : cases) {
    // In a child all the same: a wrong exec would otherwise replace the test program.
    const int status = RunInChild([&] {
      int fds[2];
      if (::pipe(fds) != 0) return 10;
      std::string error;
      if (os::ReplaceProgram(c.argv, &error)) return 11;
      if (error.empty()) return 12;
      // Nothing was marked close-on-exec on the way.
      if ((::fcntl(fds[0], F_GETFD) & FD_CLOEXEC) != 0) return 13;
      return kReturned;
    });
    EXPECT_EQ(status, kReturned) << c.name;
  }
}

}  // namespace
