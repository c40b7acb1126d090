// Whole-file reads and writes for the profile's tests, and saves cut short by a kill.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/unit_support/test_files.h"

inline std::string ReadBytes(const std::string& path) { return test_files::ReadText(path); }

inline void WriteBytes(const std::string& path, const std::string& bytes) { test_files::Write(path, bytes); }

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
