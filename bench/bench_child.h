// Runs a benchmark's work in a child process and hands its figures back through a pipe: each
// measured race wants a cold game (nothing loaded, no cache warm from an earlier run), and the
// other benchmarks of the program must not see a started game.
// The figures are a plain struct of numbers; a child that fails to answer gives the default.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <type_traits>

namespace benchchild {

template <typename Figures>
Figures InChild(const std::function<Figures()>& work) {
  static_assert(std::is_trivially_copyable_v<Figures>, "figures cross the pipe as bytes");
  int fds[2];
  Figures figures{};
  if (::pipe(fds) != 0) return figures;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const Figures result = work();
    (void)!::write(fds[1], &result, sizeof result);
    ::_exit(0);
  }
  ::close(fds[1]);
  if (child > 0) {
    if (::read(fds[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) figures = Figures{};
    ::waitpid(child, nullptr, 0);
  }
  ::close(fds[0]);
  return figures;
}

}  // namespace benchchild
