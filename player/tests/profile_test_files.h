// Whole-file reads and writes for the profile's tests, and saves cut short by a kill.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Each round forks a child that runs `saveForever` (it never returns), kills it with SIGKILL
// after a delay that varies from round to round, and then calls `check` with the round.
inline void KillWhileSaving(int rounds, const std::function<void()>& saveForever,
                            const std::function<void(int)>& check) {
  for (int round = 0; round < rounds; ++round) {
    const pid_t child = ::fork();
    if (child < 0) return;
    if (child == 0) {
      saveForever();
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(200 + round * 137 % 5000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    check(round);
  }
}
