// Runs a program of the build as an outside process (no shell), waits for it and gives its
// exit status and what it printed; the telemetry tests read the game's outputs this way.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace telemetry_test {

struct ProgramResult {
  int status = -1;  // the exit status, -1 when it did not exit normally or did not start
  std::string out;
};

inline std::string TelemetryProgram() { return std::string(VORTREK_BINARY_DIR) + "/vortrek_telemetry"; }

inline ProgramResult RunProgram(const std::vector<std::string>& args) {
  ProgramResult result;
  char name[] = "/tmp/vortrek_telemetry_out_XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) return result;
  ::unlink(name);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  ::lseek(fd, 0, SEEK_SET);
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) result.out.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return result;
}

// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace telemetry_test
