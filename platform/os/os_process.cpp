// Process start over posix_spawn; a detached thread reaps each started program when it ends.
// Process replacement over execv.
#include "platform/os/os_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace os {

bool StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  // Only the standard three descriptors reach the program.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  // posix_spawn (not posix_spawnp): the program is the path given, never one found on PATH.
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // The game never waits for the program; this thread collects its exit status when it ends.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

namespace {

// Marks every descriptor above the standard three close-on-exec. The running program's own
// descriptors (sockets, the display connection, files) are left open for it until the exec.
void MarkDescriptorsCloseOnExec() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    // No /proc: every possible descriptor number instead.
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (limit > 0 ? limit : 1024); ++fd) {
      const int flags = ::fcntl(fd, F_GETFD);
      if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    return;
  }
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd < 3 || fd == own) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(dir);
}

}  // namespace

bool ReplaceProgram(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error != nullptr) *error = "no program given";
    return false;
  }
  // A program that is missing or not executable fails here, before the process is changed.
  struct stat info {};
  if (::stat(argv[0].c_str(), &info) != 0 || ::access(argv[0].c_str(), X_OK) != 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    if (error != nullptr) *error = "not a file";
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  MarkDescriptorsCloseOnExec();
  // A blocked signal would stay blocked in the new program; its handlers are reset by the
  // exec anyway.
  sigset_t none;
  sigset_t previous;
  sigemptyset(&none);
  const bool maskChanged = ::pthread_sigmask(SIG_SETMASK, &none, &previous) == 0;
  ::execv(args[0], args.data());
  const int failure = errno;
  if (maskChanged) ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error != nullptr) *error = std::strerror(failure);
  return false;
}

}  // namespace os
