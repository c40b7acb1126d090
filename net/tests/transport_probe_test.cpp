// The transport across processes: hosts and joiners run as separate transport probes on
// 127.0.0.1, each with its own ports, and the test reads what each one reports. Every wait
// is on the probes' output with a generous limit; no test sleeps.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kProbeApp = "Vortrek Probe Test";
// Long enough for a loaded two-core machine; a healthy run needs a fraction of it.
constexpr double kProbeWait = 20.0;

// One probe process, talked to over a socket pair that is its stdin and stdout.
class ProbeProcess {
 public:
  ProbeProcess() = default;
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;
  ~ProbeProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Reap(kProbeWait);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  bool Launch(const std::vector<std::string>& options) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    std::vector<std::string> args{VORTREK_TRANSPORT_PROBE, "--app", kProbeApp, "--lifetime-s", "120"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    fd_ = pair[0];
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    return WaitFor("ready").has_value();
  }

  void Send(const std::string& line) {
    const std::string whole = line + "\n";
    size_t done = 0;
    while (done < whole.size()) {
      const ssize_t n = ::send(fd_, whole.data() + done, whole.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // The first line at or after `from` that `match` accepts, read until `seconds` pass.
  std::optional<size_t> WaitForLine(const std::function<bool(const std::string&)>& match, size_t from = 0,
                                    double seconds = kProbeWait) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (size_t i = from;; ++i) {
      while (i >= lines_.size()) {
        const auto left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0.0 || !ReadMore(static_cast<int>(left * 1000.0) + 1)) return std::nullopt;
      }
      if (match(lines_[i])) return i;
    }
  }
  // The first line from `from` on that starts with `prefix`.
  std::optional<std::string> WaitFor(const std::string& prefix, size_t from = 0, double seconds = kProbeWait) {
    const auto i = WaitForLine([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, from, seconds);
    return i ? std::optional<std::string>(lines_[*i]) : std::nullopt;
  }
  // Sends the command and waits for its answer line.
  std::optional<std::string> Ask(const std::string& command, const std::string& answerPrefix) {
    const size_t mark = lines_.size();
    Send(command);
    return WaitFor(answerPrefix, mark);
  }
  // Every command sent before has been handled and its output read.
  bool Sync() { return Ask("sync", "synced").has_value(); }

  size_t Mark() const { return lines_.size(); }
  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string> LinesWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : lines_) {
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    }
    return out;
  }
  bool Alive() const { return pid_ > 0; }
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // The exit status once the process ended (-1: it did not end in time).
  int Reap(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      // Its output closes when it ends: wait on that rather than a fixed time.
      if (!ReadMore(20)) {
        pollfd none{-1, 0, 0};
        ::poll(&none, 0, 5);
      }
    }
    return -1;
  }

 private:
  // Reads what is there (waiting at most `ms`); false when nothing came.
  bool ReadMore(int ms) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char chunk[8192];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    partial_.append(chunk, static_cast<size_t>(n));
    size_t newline;
    while ((newline = partial_.find('\n')) != std::string::npos) {
      lines_.push_back(partial_.substr(0, newline));
      partial_.erase(0, newline + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
};

// "key=value" out of a line ("" when absent).
std::string ProbeField(const std::string& line, const std::string& key) {
  const std::string needle = " " + key + "=";
  const size_t at = line.find(needle);
  if (at == std::string::npos) return "";
  const size_t begin = at + needle.size();
  return line.substr(begin, line.find(' ', begin) - begin);
}

class TransportProbeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) {
      for (size_t i = 0; i < probes_.size(); ++i) {
        for (const std::string& l : probes_[i]->Lines()) std::fprintf(stderr, "probe %zu: %s\n", i, l.c_str());
      }
    }
    for (auto& p : probes_) {
      if (p->Alive()) {
        p->Signal(SIGCONT);  // a probe a failed test left frozen
        const auto stopped = p->Ask("stop", "stopped");
        EXPECT_TRUE(stopped.has_value());
        // The loopback-only socket layer refused nothing.
        if (stopped) {
          EXPECT_EQ(ProbeField(*stopped, "refused"), "0") << *stopped;
        }
        EXPECT_EQ(p->Reap(kProbeWait), 0);
      }
      // No sink call came on the wrong thread, no receive failed.
      for (const std::string& l : p->LinesWith("error")) ADD_FAILURE() << l;
    }
  }

  ProbeProcess& Launch(std::vector<std::string> options = {}) {
    probes_.push_back(std::make_unique<ProbeProcess>());
    EXPECT_TRUE(probes_.back()->Launch(options));
    return *probes_.back();
  }
  // A host on a port of its own; its "host:port".
  std::string Host(ProbeProcess& host, const std::string& password = "-") {
    const auto line = host.Ask("host Race 8 " + password, "hosting");
    EXPECT_TRUE(line.has_value());
    if (!line) return "";
    EXPECT_EQ(ProbeField(*line, "result"), "0");
    return "127.0.0.1:" + ProbeField(*line, "port");
  }
  // Joins and gives the node identifier given (-1 on failure).
  int Join(ProbeProcess& joiner, const std::string& address, const std::string& password = "-") {
    const size_t mark = joiner.Mark();
    joiner.Send("join " + address + " " + password);
    const auto state = joiner.WaitFor("state 3", mark);
    if (!state) return -1;
    return std::atoi(ProbeField(*state, "id").c_str());
  }
  // Every "recv" line's sequence number from one sender, in arrival order.
  static std::vector<uint32_t> Received(const ProbeProcess& p, int from, int rel) {
    std::vector<uint32_t> out;
    for (const std::string& l : p.LinesWith("recv ")) {
      if (std::atoi(ProbeField(l, "from").c_str()) == from && std::atoi(ProbeField(l, "rel").c_str()) == rel) {
        out.push_back(static_cast<uint32_t>(std::strtoul(ProbeField(l, "seq").c_str(), nullptr, 10)));
      }
    }
    return out;
  }
  static std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(first + i);
    return out;
  }
  static auto HasSeq(int from, uint32_t seq) {
    return [from, seq](const std::string& l) {
      return l.rfind("recv ", 0) == 0 && std::atoi(ProbeField(l, "from").c_str()) == from &&
             ProbeField(l, "seq") == std::to_string(seq);
    };
  }

  std::vector<std::unique_ptr<ProbeProcess>> probes_;
};

TEST_F(TransportProbeTest, HostAndTwoJoinersExchangeMessagesDescriptionsAndRecords) {
  ProbeProcess& host = Launch();
  ProbeProcess& a = Launch();
  ProbeProcess& b = Launch();
  const std::string address = Host(host, "secret");
  ASSERT_EQ(Join(a, address, "secret"), 1);
  ASSERT_EQ(Join(b, address, "secret"), 2);
  EXPECT_TRUE(a.WaitFor("join-step Added Node").has_value());

  // Reliable to all, unreliable to all, reliable to node 2 only, then a marker to all: the
  // host's outgoing queue keeps its order, so a node that has the marker has had the rest.
  host.Send("send 1 20 rel all");
  host.Send("send 100 5 unrel all");
  host.Send("send 200 3 rel 2");
  host.Send("send 300 1 rel all");
  a.Send("send 1 10 rel all");
  for (ProbeProcess* p : {&a, &b}) ASSERT_TRUE(p->WaitForLine(HasSeq(0, 300)).has_value());
  ASSERT_TRUE(host.WaitForLine(HasSeq(1, 10)).has_value());
  for (ProbeProcess* p : {&a, &b}) {
    for (uint32_t seq = 100; seq < 105; ++seq) EXPECT_TRUE(p->WaitForLine(HasSeq(0, seq)).has_value()) << seq;
  }
  std::vector<uint32_t> toAll = Range(1, 20);
  toAll.push_back(300);
  EXPECT_EQ(Received(a, 0, 1), toAll);
  std::vector<uint32_t> toB = Range(1, 20);
  toB.insert(toB.end(), {200, 201, 202, 300});
  EXPECT_EQ(Received(b, 0, 1), toB);
  EXPECT_EQ(Received(host, 1, 1), Range(1, 10));
  EXPECT_TRUE(Received(b, 1, 1).empty());  // a joiner's message goes to the host only

  // A description set while hosting reaches both joiners ahead of the marker after it.
  host.Send("desc Renamed 8 0a0b0c");
  host.Send("send 301 1 rel all");
  for (ProbeProcess* p : {&a, &b}) {
    ASSERT_TRUE(p->WaitForLine(HasSeq(0, 301)).has_value());
    const auto desc = p->Ask("getdesc", "desc ");
    ASSERT_TRUE(desc.has_value());
    EXPECT_EQ(ProbeField(*desc, "name"), "Renamed");
    EXPECT_EQ(ProbeField(*desc, "data"), "0a0b0c");
    EXPECT_EQ(ProbeField(*desc, "nodes"), "8");
  }

  // Each node's record reaches every node's sink, for every member; a second record
  // replaces the first everywhere.
  std::vector<ProbeProcess*> all{&host, &a, &b};
  for (const char* round : {"01", "02"}) {
    SCOPED_TRACE(round);
    std::vector<size_t> marks;
    for (ProbeProcess* p : all) marks.push_back(p->Mark());
    for (size_t i = 0; i < all.size(); ++i) {
      const auto put = all[i]->Ask("record " + std::to_string(i) + "0" + round, "record-put");
      ASSERT_TRUE(put.has_value());
      EXPECT_EQ(ProbeField(*put, "result"), "0");
    }
    for (size_t n = 0; n < all.size(); ++n) {
      for (size_t id = 0; id < all.size(); ++id) {
        const std::string data = std::to_string(id) + "0" + round;
        EXPECT_TRUE(all[n]->WaitForLine([&](const std::string& l) {
          return l.rfind("member ", 0) == 0 && ProbeField(l, "id") == std::to_string(id) && ProbeField(l, "data") == data;
        }, marks[n]).has_value()) << "node " << n << " member " << id;
      }
    }
    for (ProbeProcess* p : all) {
      const auto records = p->Ask("records", "records");
      ASSERT_TRUE(records.has_value());
      EXPECT_EQ(ProbeField(*records, "count"), "3") << *records;
      for (size_t id = 0; id < all.size(); ++id) {
        EXPECT_NE(records->find(" " + std::to_string(id) + ":" + std::to_string(id) + "0" + round), std::string::npos)
            << *records;
      }
    }
  }
  // Nobody left: no sink heard of a removal (a member without data yet is not one).
  for (ProbeProcess* p : all) EXPECT_TRUE(p->LinesWith("member-removed").empty());
}

TEST_F(TransportProbeTest, SearchOverTheBroadcastSettingAndAClosedSession) {
  ProbeProcess& host = Launch();
  const std::string address = Host(host);
  const std::string port = address.substr(address.find(':') + 1);
  host.Send("desc Searched 6 beef");
  ProbeProcess& searcher = Launch({"--port", port, "--broadcast", "127.0.0.1"});
  ASSERT_TRUE(host.Sync());
  const auto searched = searcher.Ask("search", "search");
  ASSERT_TRUE(searched.has_value());
  EXPECT_EQ(ProbeField(*searched, "result"), "0");
  const auto found = searcher.WaitFor("found ");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(ProbeField(*found, "name"), "Searched");
  EXPECT_EQ(ProbeField(*found, "address"), "127.0.0.1");
  EXPECT_EQ(ProbeField(*found, "nodes"), "6");
  EXPECT_EQ(ProbeField(*found, "data"), "beef");
  EXPECT_FALSE(ProbeField(*found, "ping").empty());
  EXPECT_TRUE(host.WaitFor("query-answered 127.0.0.1").has_value());

  // Joining closed: the next join is refused with code 4 and the joiner stays out.
  host.Send("flag 0");
  ASSERT_TRUE(host.Sync());
  ProbeProcess& joiner = Launch();
  const size_t mark = joiner.Mark();
  joiner.Send("join " + address + " -");
  const auto refused = joiner.WaitFor("connect-result", mark);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(ProbeField(*refused, "code"), "4");
  EXPECT_TRUE(joiner.LinesWith("state 3").empty());
}

TEST_F(TransportProbeTest, TimeSyncMatchesTheHostsClockWithItsExtraData) {
  ProbeProcess& host = Launch({"--time-extra", "0102a0"});
  ProbeProcess& joiner = Launch();
  const std::string address = Host(host);
  host.Send("setclock 300");
  ASSERT_EQ(Join(joiner, address), 1);
  // The estimate against the host's clock at the same moment: both report the machine's
  // monotonic clock beside their own. One attempt in five may meet a scheduling stall on a
  // busy machine; the best of them shows what the exchange is worth.
  double best = 1e9;
  for (int attempt = 0; attempt < 5 && best >= 0.005; ++attempt) {
    const size_t mark = joiner.Mark();
    joiner.Send("timesync");
    const auto sync = joiner.WaitFor("timesync est", mark);
    ASSERT_TRUE(sync.has_value());
    EXPECT_EQ(ProbeField(*sync, "extra"), "0102a0");
    const auto clock = host.Ask("clock", "clock");
    ASSERT_TRUE(clock.has_value());
    const double hostThen = std::atof(ProbeField(*clock, "net").c_str()) -
                            (std::atof(ProbeField(*clock, "mono").c_str()) - std::atof(ProbeField(*sync, "mono").c_str()));
    best = std::min(best, std::fabs(std::atof(ProbeField(*sync, "est").c_str()) - hostThen));
  }
  EXPECT_LT(best, 0.005);
  EXPECT_TRUE(host.WaitFor("time-request").has_value());
}

TEST_F(TransportProbeTest, LeavingExitingKilledAndFrozenJoinersAreDropped) {
  ProbeProcess& host = Launch();
  const std::string address = Host(host);
  std::vector<ProbeProcess*> joiners;
  for (int i = 1; i <= 4; ++i) {
    joiners.push_back(&Launch());
    ASSERT_EQ(Join(*joiners.back(), address), i);
  }
  ProbeProcess& leaving = *joiners[0];
  ProbeProcess& exiting = *joiners[1];
  ProbeProcess& killed = *joiners[2];
  ProbeProcess& frozen = *joiners[3];
  // Every node puts a record, and every joiner knows every member before anyone goes.
  ASSERT_TRUE(host.Ask("record 00", "record-put").has_value());
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(joiners[i - 1]->Ask("record 0" + std::to_string(i), "record-put").has_value());
  for (ProbeProcess* j : joiners) {
    for (int id = 0; id <= 4; ++id) {
      EXPECT_TRUE(j->WaitForLine([&](const std::string& l) {
        return l.rfind("member ", 0) == 0 && ProbeField(l, "id") == std::to_string(id);
      }).has_value());
    }
  }
  auto removedAt = [](ProbeProcess& p, int id, size_t mark) {
    return p.WaitFor("member-removed id=" + std::to_string(id), mark).has_value();
  };

  // A joiner that leaves is seen at once: the host drops it as left, the others drop it.
  size_t hostMark = host.Mark(), otherMark = frozen.Mark();
  leaving.Send("leave");
  EXPECT_TRUE(removedAt(host, 1, hostMark));
  EXPECT_TRUE(removedAt(frozen, 1, otherMark));
  EXPECT_TRUE(host.WaitFor("log Dropping connection", hostMark).value_or("").find("(Node Left)") != std::string::npos);

  // A joiner that exits without stopping: the exit hook stops its handle and says so.
  hostMark = host.Mark();
  otherMark = frozen.Mark();
  exiting.Send("exit");
  EXPECT_EQ(exiting.Reap(kProbeWait), 0);
  EXPECT_TRUE(removedAt(host, 2, hostMark));
  EXPECT_TRUE(removedAt(frozen, 2, otherMark));
  EXPECT_TRUE(host.WaitFor("log Dropping connection", hostMark).value_or("").find("(Node Left)") != std::string::npos);

  // A joiner killed outright: its connection closes with the process and the host drops it.
  hostMark = host.Mark();
  otherMark = frozen.Mark();
  killed.Signal(SIGKILL);
  EXPECT_NE(killed.Reap(kProbeWait), -1);
  EXPECT_TRUE(removedAt(host, 3, hostMark));
  EXPECT_TRUE(removedAt(frozen, 3, otherMark));

  // A joiner that stops answering with its connection open: the host's (shortened)
  // connection time-out drops it.
  hostMark = host.Mark();
  frozen.Signal(SIGSTOP);
  host.Send("timeout 1000");
  EXPECT_TRUE(host.WaitFor("log Maint Drop", hostMark).has_value());
  EXPECT_TRUE(removedAt(host, 4, hostMark));
  frozen.Signal(SIGKILL);
  EXPECT_NE(frozen.Reap(kProbeWait), -1);

  // The host is alone; the leaver is out of the session and stops in order at the end.
  const auto records = host.Ask("records", "records");
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(ProbeField(*records, "count"), "1");
  EXPECT_TRUE(leaving.WaitFor("state 0").has_value());
}

TEST_F(TransportProbeTest, HostSurvivesMalformedInputAndStillTakesJoiners) {
  ProbeProcess& host = Launch();
  const std::string address = Host(host);
  ProbeProcess& rogue = Launch();
  const auto done = rogue.Ask("rogue " + address + " 200", "rogue-done");
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(ProbeField(*done, "datagrams"), "200");
  EXPECT_NE(ProbeField(*done, "records"), "0");
  ProbeProcess& joiner = Launch();
  ASSERT_EQ(Join(joiner, address), 1);
  joiner.Send("send 1 3 rel all");
  EXPECT_TRUE(host.WaitForLine(HasSeq(1, 3)).has_value());
  const auto counters = host.Ask("counters", "counters");
  ASSERT_TRUE(counters.has_value());
  EXPECT_GT(std::atoi(ProbeField(*counters, "malformed").c_str()), 0) << *counters;
}

}  // namespace
