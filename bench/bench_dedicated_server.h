// The game started as a dedicated server for the benchmarks: the demo installation copied
// into a temporary folder, a per-user folder of its own with the demo profile on free ports,
// no display, the server's operator view in line mode through pipes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dedicated_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The measured stretch: the environment variable's seconds, `fallback` when unset or below 1.
inline double MeasuredSeconds(const char* variable, double fallback) {
  const char* value = std::getenv(variable);
  const double s = value != nullptr ? std::atof(value) : 0.0;
  return s >= 1.0 ? s : fallback;
}

// A new temporary folder for one benchmark's installation and per-user data; empty when none
// could be made.
inline fs::path MakeScratchRoot() {
  char pattern[] = "/tmp/vortrek_bench_dedicated_XXXXXX";
  return ::mkdtemp(pattern) != nullptr ? fs::path(pattern) : fs::path();
}

// A UDP port on loopback that is free now (the server's own and its query engine's).
inline int FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

// The processor time of every thread of `pid` so far, in seconds (the scheduler's nanosecond
// count, finer than the tick counts of /proc/<pid>/stat).
inline double ProcessCpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0.0;
  std::error_code ec;
  for (const fs::directory_entry& t : fs::directory_iterator(tasks, ec)) {
    std::ifstream in(t.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) total += static_cast<double>(ns) * 1e-9;
  }
  return total;
}

// The demo profile, copied into the server's per-user folder with ports of its own (the
// game's port in *port) and the profile lines of `replace` (key, value) set.
inline bool PrepareProfile(const fs::path& dataHome, int* port,
                           const std::vector<std::pair<std::string, std::string>>& replace) {
  const fs::path folder = dataHome / "vortrek" / "Save" / "Demo";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ifstream in(VORTREK_DEMO_PATH("/Save/Demo/Demo.PLR"));
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  std::string profile = text.str();
  *port = FreeUdpPort();
  std::vector<std::pair<std::string, std::string>> lines = replace;
  lines.push_back({"Port Start", std::to_string(*port)});
  lines.push_back({"Gamespy Query Port Start", std::to_string(FreeUdpPort())});
  for (const auto& [key, value] : lines) {
    profile = std::regex_replace(profile, std::regex("\n" + key + "=\"[^\"]*\""), "\n" + key + "=\"" + value + "\"");
  }
  std::ofstream out(folder / "Demo.PLR");
  out << profile;
  return static_cast<bool>(out);
}

struct Server {
  int port = 0;      // the game's own port
  pid_t pid = -1;
  int input = -1;   // the operator's lines
  int output = -1;  // the server's written lines
  std::string seen;

  // Reads what the server wrote until `text` appears or `seconds` pass.
  bool WaitFor(const std::string& text, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (seen.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{output, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(output, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  void Say(const char* line) { (void)!::write(input, line, std::strlen(line)); }
  // Keeps the server's output pipe from filling while it is measured.
  void Drain() {
    char buffer[4096];
    while (::read(output, buffer, sizeof buffer) > 0) {
    }
  }
};

// Starts the game as "+dedicated +gamename Bench" with `extra` arguments after those.
inline bool Start(Server* s, const fs::path& root, const std::vector<std::string>& extra = {},
                  const std::vector<std::pair<std::string, std::string>>& profile = {}) {
  const fs::path install = root / "install";
  const fs::path home = root / "home";
  std::error_code ec;
  fs::copy(VORTREK_DEMO_PATH(""), install, fs::copy_options::recursive, ec);
  if (ec || !PrepareProfile(home / ".local" / "share", &s->port, profile)) return false;
  int in[2], out[2];
  if (::pipe(in) != 0) return false;
  if (::pipe(out) != 0) return false;
  const std::string game = VORTREK_BINARY_PATH("/vortrek");
  s->pid = ::fork();
  if (s->pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    for (int fd : {in[0], in[1], out[0], out[1], null}) ::close(fd);
    if (::chdir(install.c_str()) != 0) ::_exit(127);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("DISPLAY");
    std::vector<std::string> args = {game, "+dedicated", "+gamename", "Bench"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(game.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  s->input = in[1];
  s->output = out[0];
  return s->pid > 0;
}

inline void Stop(Server* s) {
  if (s->pid <= 0) return;
  s->Say("exit\n");
  ::close(s->input);
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (::waitpid(s->pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(s->pid, SIGKILL);
      ::waitpid(s->pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(s->output);
}

}  // namespace dedicated_bench
