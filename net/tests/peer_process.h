// A test-support program run as a separate process whose stdout (and stderr) the test reads
// line by line; every wait is bounded. The network tests start their peers with it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace peer_process {

// Generous for a loaded two-core machine; a healthy run takes a fraction.
constexpr double kWaitSeconds = 20.0;

// A peer process whose stdout the test reads line by line.
class Peer {
 public:
  // With `input`, the program's stdin is a pipe the test writes lines into (Say).
  Peer(const char* program, std::vector<std::string> args, double waitSeconds = kWaitSeconds, bool input = false)
      : waitSeconds_(waitSeconds) {
    args.insert(args.begin(), program);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    int in[2] = {-1, -1};
    if (input && ::pipe2(in, O_CLOEXEC) != 0) return;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, out[1], STDERR_FILENO);
    if (input) posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    fd_ = out[0];
    if (input) {
      ::close(in[0]);
      input_ = in[1];
    }
  }
  ~Peer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (fd_ >= 0) ::close(fd_);
    if (input_ >= 0) ::close(input_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // Writes a line to the program's stdin (false without one, or when it is gone).
  bool Say(const std::string& line) {
    const std::string text = line + "\n";
    return input_ >= 0 && ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // Ends the program at once (SIGKILL) and reaps it.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  // The first line holding `text`, read until the limit passes ("" when none came).
  std::string Await(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds_);
    for (size_t i = 0;; ++i) {
      while (i >= lines_.size()) {
        const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0.0 || !Read(static_cast<int>(left * 1000.0) + 1)) return "";
      }
      if (lines_[i].find(text) != std::string::npos) return lines_[i];
    }
  }
  // Waits until at least `n` lines hold `text` (false when the limit passed first).
  bool AwaitCount(const std::string& text, int n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds_);
    while (Count(text) < n) {
      const double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
      if (left <= 0.0 || !Read(static_cast<int>(left * 1000.0) + 1)) return false;
    }
    return true;
  }
  // Reads to the end of its output and reaps it; its exit status (-1 when it did not end).
  int Finish() {
    Await("\x01never");
    int status = -1;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
  }
  int Count(const std::string& text) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  const std::vector<std::string>& Lines() const { return lines_; }
  // Takes what the program wrote within `ms` milliseconds (false when nothing came): a test
  // waiting on one of several programs keeps the others' output flowing with it.
  bool Poll(int ms) { return Read(ms); }

 private:
  bool Read(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, ms) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n <= 0) return false;
    rest_.append(chunk, static_cast<size_t>(n));
    for (size_t nl; (nl = rest_.find('\n')) != std::string::npos; rest_.erase(0, nl + 1)) {
      lines_.push_back(rest_.substr(0, nl));
    }
    return true;
  }

  double waitSeconds_;
  pid_t pid_ = -1;
  int input_ = -1;
  int fd_ = -1;
  std::string rest_;
  std::vector<std::string> lines_;
};

inline std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + "=");
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size() + 1;
  return line.substr(begin, line.find(' ', begin) - begin);
}

}  // namespace peer_process
