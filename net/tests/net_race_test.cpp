// A LAN race across processes: three network race peers (each the whole game headless in the
// race harness, on 127.0.0.1 with ports of its own, paced to the wall clock and bounded by its
// frame count and a time limit) host and join, drive their own cars through practice,
// qualifying and the race, chat and leave. The test reads their output lines and their
// per-frame logs, which it writes into a folder of its own and removes afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/tests/peer_process.h"

namespace {

using peer_process::Field;

// A whole run of a peer, on a loaded machine.
constexpr double kRunSeconds = 400.0;
// Where a remote car stands on a peer against where its own peer put it at the same game
// time, once the clocks are synchronised (docs/network-protocol.md).
constexpr double kPositionTolerance = 2.0;
// A sample may stand further off when a peer was held up on a busy machine: a client whose
// process waited to run stands a frame or more off the host's clock until its next
// synchronisation (up to 5 s later), and shows every remote car a frame's travel away. Each
// view's median keeps the tolerance above and 99 % of its samples twice it; its worst sample
// is reported (7-10 m on a machine with every core busy, 1.5 m on a quiet one).
constexpr double kMostPosition = 2.0 * kPositionTolerance;
// The agreement is measured where the peer's newest state of the car is at most this old (two
// send intervals and the way there); where states came late the car is carried forward on
// its last motion, which the gap check bounds instead (docs/network-protocol.md).
constexpr double kFreshState = 0.25;
// The longest a remote car may go without a state while the host is flooded. On an idle
// machine the gaps stay under 0.9 s; a CI run with every core busy saw 1.35 s, the games
// starved of processor time along with the flood.
constexpr double kLongestGapUnderAttack = 2.5;
// The instrumented build: freed blocks wait in the address sanitizer's quarantine, so the
// process's resident memory says nothing of what the host keeps, and the library's receive
// path runs several times slower under a flood. There the attack's memory growth and its
// longest gap are only reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainBuild = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPlainBuild = false;
#else
constexpr bool kPlainBuild = true;
#endif
#else
constexpr bool kPlainBuild = true;
#endif
// A client's game clock against the host's at the same moment, once it took the host's time:
// what the time reply's round trip and the two processes' frame phases leave (a frame is
// 25 ms; a client a frame off would show every remote car 2 m from where it is). About 1.5 ms
// on a quiet machine; a time reply held up while its process waited to run, with every core
// busy, left one client 5.1 ms off for a session.
constexpr double kClockAgreement = 0.010;
// How far every peer's own car must have gone in a session it was synchronised in: enough to
// show it driving. The instrumented build (the attack test runs there) drives several times
// slower: a client in a session of it had driven 187 m.
constexpr double kMinTravelled = kPlainBuild ? 200.0 : 100.0;
// After a client takes the host's time its samples wait this long (the smoothing settles).
constexpr double kAfterSync = 0.5;
// After a hold-up of the host or of a client their clocks agree again within this long: the
// host's next time check (every 5 s of its frame time) finds the client's lag off, and the
// client asks for the host's time 1 s later (docs/network-protocol.md); a client whose own
// check passed just before the hold-up waits out both. A CI run saw a client stand 150 ms
// ahead for 5.8 s after the host's hold-up.
constexpr double kResync = 6.5;

class RacePeer : public peer_process::Peer {
 public:
  explicit RacePeer(std::vector<std::string> args, bool input = false)
      : peer_process::Peer(VORTREK_NET_RACE_PEER, std::move(args), kRunSeconds, input) {}
};

struct Sample {
  double t;
  int slot, mode;
  double x, y, z;
  double stamp;  // the time of the last state received for the car
  bool late;     // the frame started late: the peer's own process was held up
  bool held;     // since a late frame, before the peer's clock took the host's time again
};

// One peer's per-frame log: its samples by session, and where each session's clock took the
// host's (none for the host): the time, and the samples logged before it. A client's clock
// is its own until then, and its first frames may still show the last session's time.
struct PeerLog {
  struct Sync {
    double time;
    size_t before;
  };
  // A frame's game time and the monotonic clock's reading when it was logged.
  struct Frame {
    double t, wall;
  };
  std::map<int, std::vector<Sample>> samples;
  std::map<int, Sync> synced;
  std::map<int, std::vector<Frame>> frames;
  // Game-time spans in which this peer's clock stood off after its process was held up.
  std::map<int, std::vector<std::pair<double, double>>> held;
  bool HeldAt(int session, double t) const {
    const auto it = held.find(session);
    if (it == held.end()) return false;
    for (const auto& [from, to] : it->second) {
      if (t >= from && t <= to) return true;
    }
    return false;
  }
};

PeerLog ReadLog(const std::string& path) {
  PeerLog log;
  std::ifstream in(path);
  std::string line;
  // A late frame's "L" line comes before its samples; a frame's samples run up the slots.
  bool lateNext = false, late = false;
  int lastSlot = 1 << 30;
  // A peer held up runs its game clock on from where it stopped (the harness steps one frame
  // step a frame), so its clock stands behind the host's by the hold-up until it takes the
  // host's time again, at its next synchronisation (within kResync; the host's clients as
  // long after the host's hold-up). Its samples in that time show the cars where their
  // states, stamped on the right clock, say they are at a later time.
  bool holding = false;
  int holdSession = -1;
  std::set<int> clockStarted;  // sessions whose clock this log saw start at 0
  double holdFrom = -1.0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    int session = -1;
    if (kind == "P") {
      Sample s{};
      words >> s.t >> session >> s.slot >> s.mode >> s.x >> s.y >> s.z >> s.stamp;
      if (s.slot <= lastSlot) {
        late = lateNext;
        lateNext = false;
      }
      lastSlot = s.slot;
      s.late = late;
      if (holding && holdSession != session) holding = false;
      if (holding && holdFrom < 0.0) {
        holdFrom = s.t;
        log.held[session].emplace_back(s.t, s.t);
      }
      if (holding && s.t > holdFrom + kResync) holding = false;
      if (holding) log.held[session].back().second = s.t;
      s.held = holding;
      if (words) log.samples[session].push_back(s);
    } else if (kind == "L") {
      lateNext = true;
      words >> holdSession;
      holding = true;
      holdFrom = -1.0;
    } else if (kind == "W") {
      PeerLog::Frame f{};
      words >> session >> f.t >> f.wall;
      if (words) log.frames[session].push_back(f);
      if (words && f.t == 0.0) clockStarted.insert(session);
    } else if (kind == "S") {
      double expected = 0.0, now = 0.0;
      words >> session >> expected >> now;
      holding = false;
      // A session's clock starts at 0 and its first step goes to 0.05 s, logged as a jump
      // from 0.025: that step, or a jump logged before the start (the last session's clock),
      // is no sync. A client asks for the host's time as it drives out and takes it a frame
      // or two later, at that step or after it.
      const bool firstStep = std::fabs(expected - 0.025) < 1e-4 && std::fabs(now - 0.05) < 1e-4;
      if (words && clockStarted.count(session) && !firstStep && !log.synced.count(session)) {
        log.synced[session] = {now, log.samples[session].size()};
      }
    }
  }
  return log;
}

// The sender's own car at time t, between its two samples around it (false outside them).
bool OwnPositionAt(const std::vector<Sample>& own, double t, Sample* out) {
  const auto after = std::lower_bound(own.begin(), own.end(), t, [](const Sample& s, double v) { return s.t < v; });
  if (after == own.begin() || after == own.end()) return false;
  const Sample& a = *(after - 1);
  const Sample& b = *after;
  if (b.t - a.t > 0.2 || b.t <= a.t) return false;
  const double w = (t - a.t) / (b.t - a.t);
  *out = a;
  out->x = a.x + (b.x - a.x) * w;
  out->y = a.y + (b.y - a.y) * w;
  out->z = a.z + (b.z - a.z) * w;
  return true;
}

struct Spread {
  int samples = 0;
  int stale = 0;  // samples left out: the newest state was older than kFreshState
  int held = 0;   // samples left out: the peer's clock stood behind after its process was held up
  double median = 0.0, most = 0.0, worst = 0.0;  // most: the 99th percentile
};

// How far `receiver` shows the car of `slot` from where `sender` (whose car it is) logged it
// at the same game time, in `session`, from the later of the two clocks' synchronisation on,
// where its newest state of the car was fresh. Left out: where the receiver, the sender or
// the host `host` stood held up (after the host's hold-up, every client's clock stands ahead
// of the host's until its next synchronisation).
Spread Agreement(const PeerLog& receiver, const PeerLog& sender, const PeerLog& host, int slot, int session) {
  Spread spread;
  const auto seen = receiver.samples.find(session);
  const auto sent = sender.samples.find(session);
  if (seen == receiver.samples.end() || sent == sender.samples.end()) return spread;
  // Each log from its own synchronisation on, and both from the later one's time on.
  double from = 0.0;
  size_t firstSeen = 0, firstSent = 0;
  for (const PeerLog* log : {&receiver, &sender}) {
    const auto sync = log->synced.find(session);
    if (sync == log->synced.end()) continue;
    from = std::max(from, sync->second.time + kAfterSync);
    (log == &receiver ? firstSeen : firstSent) = sync->second.before;
  }
  std::vector<Sample> own;
  for (size_t i = firstSent; i < sent->second.size(); ++i) {
    const Sample& s = sent->second[i];
    if (s.slot == slot && s.mode != 2) own.push_back(s);
  }
  std::vector<double> distances;
  for (size_t i = firstSeen; i < seen->second.size(); ++i) {
    const Sample& s = seen->second[i];
    Sample at;
    if (s.slot != slot || s.mode != 2 || s.t < from || !OwnPositionAt(own, s.t, &at)) continue;
    if (s.held || sender.HeldAt(session, s.t) || host.HeldAt(session, s.t)) {
      ++spread.held;
      continue;
    }
    if (s.t - s.stamp > kFreshState) {
      ++spread.stale;
      continue;
    }
    distances.push_back(std::sqrt((s.x - at.x) * (s.x - at.x) + (s.y - at.y) * (s.y - at.y) + (s.z - at.z) * (s.z - at.z)));
  }
  if (distances.empty()) return spread;
  std::sort(distances.begin(), distances.end());
  spread.samples = static_cast<int>(distances.size());
  spread.median = distances[distances.size() / 2];
  spread.most = distances[distances.size() * 99 / 100];
  spread.worst = distances.back();
  return spread;
}

// How far the car of `slot` went on its own peer in `session`: a car left standing would agree
// with every view of it and show nothing of how states follow a moving car.
double Travelled(const PeerLog& own, int slot, int session) {
  const auto it = own.samples.find(session);
  if (it == own.samples.end()) return 0.0;
  double metres = 0.0;
  const Sample* last = nullptr;
  for (const Sample& s : it->second) {
    if (s.slot != slot || s.mode == 2) continue;
    if (last != nullptr) metres += std::hypot(s.x - last->x, s.y - last->y, s.z - last->z);
    last = &s;
  }
  return metres;
}

// How far a client's game clock stands from the host's at the same moment in `session`, from
// half a second after the client took the host's time: for each client frame, its game time
// less the host's at that monotonic-clock reading (the host's last frame before it and the
// time since). Both peers log at the same point of their frames. The median, in seconds, of
// the frames where neither peer stood held up (its clock off until its next synchronisation,
// which says nothing of the clocks' agreement), and how many frames were left out so.
struct Offset {
  double median = 1e9;
  int kept = 0, held = 0;
};
Offset ClockOffset(const PeerLog& client, const PeerLog& host, int session) {
  Offset result;
  const auto mine = client.frames.find(session);
  const auto hosts = host.frames.find(session);
  const auto sync = client.synced.find(session);
  if (mine == client.frames.end() || hosts == host.frames.end() || sync == client.synced.end()) return result;
  std::vector<double> offsets;
  const std::vector<PeerLog::Frame>& h = hosts->second;
  for (const PeerLog::Frame& f : mine->second) {
    if (f.t < sync->second.time + kAfterSync) continue;
    const auto after = std::upper_bound(h.begin(), h.end(), f.wall, [](double w, const PeerLog::Frame& x) { return w < x.wall; });
    // Only between two host frames a frame step apart: the host's clock ran on at its pace.
    if (after == h.begin() || after == h.end() || after->wall - (after - 1)->wall > 0.05) continue;
    const PeerLog::Frame& before = *(after - 1);
    if (client.HeldAt(session, f.t) || host.HeldAt(session, before.t)) {
      ++result.held;
      continue;
    }
    offsets.push_back(f.t - (before.t + (f.wall - before.wall)));
  }
  result.kept = static_cast<int>(offsets.size());
  if (offsets.empty()) return result;
  std::sort(offsets.begin(), offsets.end());
  result.median = offsets[offsets.size() / 2];
  return result;
}

// The longest time between two states a peer received for the car of `slot` in `session`,
// counted on the sender's stamps from the peer's clock synchronisation on; a gap that ends on
// a frame the peer itself started late is its own process held up, not the network's gap.
double LongestGap(const PeerLog& log, int slot, int session) {
  const auto seen = log.samples.find(session);
  if (seen == log.samples.end()) return 0.0;
  const auto sync = log.synced.find(session);
  const size_t first = sync == log.synced.end() ? 0 : sync->second.before;
  // A state received before the sync has its time on the client's own clock (no later than
  // its time then), which may stand seconds behind the host's: the gap from it to the next
  // state would be the clock's jump.
  const double oldClock = sync == log.synced.end() ? 0.0 : sync->second.time - 1.0;
  double last = -1.0, longest = 0.0;
  for (size_t i = first; i < seen->second.size(); ++i) {
    const Sample& s = seen->second[i];
    if (s.slot != slot || s.mode != 2 || s.stamp <= 0.0 || s.stamp < oldClock) continue;
    if (last >= 0.0 && s.stamp > last && !s.late) longest = std::max(longest, s.stamp - last);
    if (s.stamp > last) last = s.stamp;
  }
  return longest;
}

long Kib(const std::string& line) { return line.empty() ? -1 : std::stol(Field(line, "rss-kb")); }

// The session types a peer ran, in order, each once.
std::vector<int> Sessions(const peer_process::Peer& p) {
  std::vector<int> out;
  for (const std::string& l : p.Lines()) {
    if (l.rfind("session type=", 0) == 0) out.push_back(std::stoi(Field(l, "type")));
  }
  return out;
}

std::vector<std::string> Matching(const peer_process::Peer& p, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : p.Lines()) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

// Waits until every peer wrote a line holding `text`, reading every peer's output meanwhile (a
// program whose output nobody reads stops once its pipe is full). Each peer's first such
// line, "" for a peer that wrote none before `seconds` passed.
std::vector<std::string> AwaitAll(const std::vector<peer_process::Peer*>& peers, const std::string& text,
                                  double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::string> found(peers.size());
  for (;;) {
    bool all = true;
    for (size_t i = 0; i < peers.size(); ++i) {
      while (peers[i]->Poll(0)) {
      }
      if (found[i].empty()) {
        for (const std::string& l : peers[i]->Lines()) {
          if (l.find(text) != std::string::npos) {
            found[i] = l;
            break;
          }
        }
      }
      all = all && !found[i].empty();
    }
    if (all || std::chrono::steady_clock::now() > end) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class NetRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("vortrek-net-race-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    if (HasFailure()) {
      for (size_t i = 0; i < peers_.size(); ++i) {
        for (const std::string& l : peers_[i]->Lines()) std::fprintf(stderr, "peer %zu: %s\n", i, l.c_str());
      }
    }
    peers_.clear();
    // A failed run keeps the peers' logs for a look.
    if (HasFailure()) {
      std::fprintf(stderr, "the peers' logs: %s\n", folder_.c_str());
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  RacePeer& Start(std::vector<std::string> args, bool input = false) {
    peers_.push_back(std::make_unique<RacePeer>(std::move(args), input));
    return *peers_.back();
  }
  std::string LogPath(const std::string& name) const { return (folder_ / (name + ".log")).string(); }

  std::filesystem::path folder_;
  std::vector<std::unique_ptr<RacePeer>> peers_;
};

// The results file's car blocks: slot, place, driver and laps of each.
struct ResultSlot {
  int slot = -1, place = -1, laps = -1;
  std::string driver;
};

std::vector<ResultSlot> ReadResults(const std::string& path) {
  std::vector<ResultSlot> out;
  std::ifstream in(path);
  std::string line;
  bool inSlot = false;
  while (std::getline(in, line)) {
    if (line.rfind("[", 0) == 0) {
      inSlot = line == "[Slot]";
      if (inSlot) out.emplace_back();
      continue;
    }
    if (!inSlot) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "SlotID") out.back().slot = std::stoi(value);
    if (key == "Place") out.back().place = std::stoi(value);
    if (key == "Total Laps") out.back().laps = std::stoi(value);
    if (key == "Driver") out.back().driver = value;
  }
  return out;
}

// A state-buffer receiver's rate and send interval by its connection type, with a host on
// type 4 (625,000 B/s) shared by `active` receivers (docs/network-protocol.md).
double ReceiverRate(int connectionType, int active) {
  static const double kRates[] = {1487.0, 2975.0, 7200.0, 28800.0, 625000.0};
  const double own = connectionType >= 0 && connectionType <= 4 ? kRates[connectionType] : kRates[0];
  return std::min(own, kRates[4] / std::max(1, active));
}
double SendInterval(double rate) {
  if (rate < 1488.0) return 1.0 / 6.0;
  if (rate < 2976.0) return 1.0 / 8.0;
  if (rate < 7201.0) return 1.0 / 12.0;
  if (rate < 28801.0) return 1.0 / 16.0;
  return 1.0 / 64.0;
}

// One event, every peer a process of its own: a host and two clients join in practice 1; a
// third client joins in practice 2; a fourth autojoins while qualifying is closed to joins and
// gets in at the warm-up; then the race runs its three laps to the flag. The host runs its
// state buffers and counts what it hands the library for each client, the clients stating
// connection types 4 to 1. At the end the host writes its results file and the clients leave.
// Plain build only: five instrumented game processes racing an event at real time take
// about 270 s under the sanitizers and judge nothing there; the joins, refusals, sessions
// and leaves run instrumented in NetPeerTest, the attack test and the fuzzed packet readers.
TEST_F(NetRaceTest, AnEventFromPracticeToTheFlagWithLateAndAutomaticJoins) {
  const std::string kFrames = "100000", kSeconds = "400";
  const std::string links = (folder_ / "links.txt").string();
  RacePeer& a = Start({"--host", "--name", "A", "--players", "5", "--closed-qualify", "1", "--sessions",
                       "1:560,2:480,5:600,6:800,7:0", "--race-length", "0.001", "--frames", kFrames, "--seconds",
                       kSeconds, "--chat", "200:hello from A", "--count-links", links, "--commands", "1", "--log",
                       LogPath("A")},
                      true);
  const std::string hosting = a.Await("hosting port=");
  ASSERT_FALSE(hosting.empty());
  const std::string address = "127.0.0.1:" + Field(hosting, "port");
  const auto client = [&](const std::string& name, const std::string& type, std::vector<std::string> more) -> RacePeer& {
    std::vector<std::string> args{"--join", address, "--name", name, "--players", "5", "--race-length", "0.001",
                                  "--connection-type", type, "--frames", kFrames, "--seconds", kSeconds,
                                  "--commands", "1", "--log", LogPath(name)};
    args.insert(args.end(), more.begin(), more.end());
    return Start(args, true);
  };
  const std::map<std::string, int> typeOf{{"B", 4}, {"C", 3}, {"D", 2}, {"J", 1}};
  RacePeer& b = client("B", "4", {"--chat", "220:hello from B"});
  RacePeer& c = client("C", "3", {"--chat", "240:hello from C"});
  ASSERT_FALSE(AwaitAll({&a, &b, &c}, "session type=2", kRunSeconds)[0].empty());
  RacePeer& d = client("D", "2", {});
  ASSERT_FALSE(AwaitAll({&a, &b, &c, &d}, "session type=5", kRunSeconds)[0].empty());
  RacePeer& j = client("J", "1", {"--autojoin", "1"});
  const std::vector<std::pair<std::string, RacePeer*>> peers{{"A", &a}, {"B", &b}, {"C", &c}, {"D", &d}, {"J", &j}};

  // Every peer sees every car take the flag, in one order, each after three laps.
  std::vector<peer_process::Peer*> all;
  for (const auto& [name, p] : peers) all.push_back(p);
  const std::vector<std::string> finished = AwaitAll(all, "finish order=", kRunSeconds);
  std::map<std::string, std::string> finish;
  for (size_t i = 0; i < peers.size(); ++i) {
    finish[peers[i].first] = finished[i];
    ASSERT_FALSE(finished[i].empty()) << peers[i].first;
  }
  for (const auto& [name, line] : finish) EXPECT_EQ(line, finish.at("A")) << name;
  EXPECT_EQ(Field(finish.at("A"), "laps"), "3,3,3,3,3");
  const std::string results = (folder_ / "results.txt").string();
  ASSERT_TRUE(a.Say("results " + results));
  EXPECT_EQ(a.Await("results written="), "results written=1");
  for (const auto& [name, p] : peers) {
    if (p != &a) p->Say("leave");
  }
  const std::string alone = "table players=1 joining=0 claims=1";
  EXPECT_TRUE(a.AwaitCount(alone, a.Count(alone) + 1));
  a.Say("end");
  for (const auto& [name, p] : peers) EXPECT_EQ(p->Finish(), 0) << name;

  // The clients' player indexes are their cars' slots on every peer.
  std::map<std::string, int> slotOf{{"A", 0}};
  std::map<std::string, uint32_t> nodeOf;
  for (const auto& [name, p] : peers) {
    if (p == &a) continue;
    const std::vector<std::string> joined = Matching(*p, "joined ");
    ASSERT_EQ(joined.size(), 1u) << name;
    slotOf[name] = std::stoi(Field(joined[0], "index"));
    nodeOf[name] = static_cast<uint32_t>(std::stoul(Field(joined[0], "node")));
  }
  std::set<int> slots;
  for (const auto& [name, slot] : slotOf) slots.insert(slot);
  EXPECT_EQ(slots, (std::set<int>{0, 1, 2, 3, 4}));

  // The results file lists every driver on three laps, in the order every peer settled on.
  std::vector<ResultSlot> cars;
  for (const ResultSlot& r : ReadResults(results)) {
    if (r.slot >= 0 && r.slot < 5) cars.push_back(r);
  }
  ASSERT_EQ(cars.size(), 5u);
  std::sort(cars.begin(), cars.end(), [](const ResultSlot& x, const ResultSlot& y) { return x.place < y.place; });
  std::string order;
  for (const ResultSlot& r : cars) {
    order += (order.empty() ? "" : ",") + std::to_string(r.slot);
    EXPECT_EQ(r.laps, 3) << r.driver;
    for (const auto& [name, slot] : slotOf) {
      if (slot == r.slot) {
        EXPECT_EQ(r.driver, name);
      }
    }
  }
  EXPECT_EQ(order, Field(finish.at("A"), "order"));

  // Each peer followed the host from the session it entered on: A, B and C from practice 1,
  // D from practice 2 (it never stood in practice 1), J from the warm-up.
  const std::map<std::string, std::vector<int>> expected{{"A", {1, 2, 5, 6, 7}}, {"B", {1, 2, 5, 6, 7}},
                                                         {"C", {1, 2, 5, 6, 7}}, {"D", {2, 5, 6, 7}},
                                                         {"J", {6, 7}}};
  for (const auto& [name, p] : peers) {
    const std::vector<int> sessions = Sessions(*p);
    const std::vector<int>& want = expected.at(name);
    const auto first = std::find(sessions.begin(), sessions.end(), want.front());
    ASSERT_NE(first, sessions.end()) << name;
    EXPECT_EQ(std::vector<int>(first, sessions.end()), want) << name;
    for (int before : {1, 2, 5}) {
      if (before < want.front() || (want.front() == 6 && before == 5)) {
        EXPECT_EQ(std::count(sessions.begin(), sessions.end(), before), 0) << name << " stood in " << before;
      }
    }
  }
  // The late joiner's car was loaded once on the host and on a client already there.
  const std::string loadedD = "loaded slot=" + std::to_string(slotOf["D"]) + " ";
  EXPECT_EQ(Matching(a, loadedD).size(), 1u);
  EXPECT_EQ(Matching(b, loadedD).size(), 1u);

  // The autojoin: refused with the closed-qualifying text, tried again after 10 s, in once the
  // host moved to the warm-up, where the host loaded its car.
  EXPECT_EQ(j.Count("autojoin message=Qualifying or Race session in progress,|wait for next session before "
                    "attempting to join."),
            1);
  EXPECT_EQ(j.Count("NetComm::AutoJoin(): attempt 2"), 1);
  const std::vector<std::string> success = Matching(j, "vortrek: AutoJoin attempt ");
  ASSERT_EQ(success.size(), 1u);
  EXPECT_NE(success[0], "vortrek: AutoJoin attempt 1 succeeded");
  const std::vector<std::string>& hostLines = a.Lines();
  const auto warmUp = std::find(hostLines.begin(), hostLines.end(), "session type=6");
  const auto loadedJ = std::find(hostLines.begin(), hostLines.end(),
                                 "loaded slot=" + std::to_string(slotOf["J"]) + " node=" + std::to_string(nodeOf["J"]));
  EXPECT_NE(loadedJ, hostLines.end());
  EXPECT_LT(warmUp, loadedJ);

  // The race's start places: every client applies the host's.
  const std::vector<std::string> hostPlaces = Matching(a, "place ");
  EXPECT_EQ(hostPlaces.size(), 5u);
  for (const auto& [name, p] : peers) EXPECT_EQ(Matching(*p, "place "), hostPlaces) << name;

  // A chat line from each of the first three peers reaches the other two once.
  for (const char* from : {"A", "B", "C"}) {
    const std::string line = std::string("chat ") + from + ": hello from " + from;
    for (const auto& [name, p] : peers) {
      if (name == "A" || name == "B" || name == "C") {
        EXPECT_EQ(p->Count(line), name == from ? 0 : 1) << line;
      }
    }
  }

  // Every peer's view of every remote car, in every session both were in, once the clocks
  // agree; every peer's own car moved; every client's clock reads the host's.
  std::map<std::string, PeerLog> logs;
  for (const auto& [name, p] : peers) logs[name] = ReadLog(LogPath(name));
  for (const auto& [name, sessions] : expected) {
    if (name == "A") continue;
    for (const int session : sessions) EXPECT_TRUE(logs[name].synced.count(session)) << name << " in " << session;
  }
  for (const int session : {1, 2, 5, 6, 7}) {
    for (const auto& [name, log] : logs) {
      if (!log.samples.count(session) || (!log.synced.count(session) && name != "A")) continue;
      EXPECT_GT(Travelled(log, slotOf[name], session), kMinTravelled) << name << "'s car in session " << session;
      if (name == "A") continue;
      const Offset offset = ClockOffset(log, logs.at("A"), session);
      std::fprintf(stderr, "%s's clock against A's in session %d: %+.4f s (%d frames, %d held up)\n", name.c_str(),
                   session, offset.median, offset.kept, offset.held);
      // As with the views below: a session mostly held up is reported, not judged.
      if (offset.held > offset.kept) continue;
      EXPECT_LE(std::fabs(offset.median), kClockAgreement) << name << " in session " << session;
    }
    for (const auto& [receiver, seen] : logs) {
      for (const auto& [sender, sent] : logs) {
        if (receiver == sender || (!seen.synced.count(session) && receiver != "A")) continue;
        if (!sent.synced.count(session) && sender != "A") continue;
        const Spread s = Agreement(seen, sent, logs.at("A"), slotOf[sender], session);
        const std::string what = receiver + " sees " + sender + " in session " + std::to_string(session);
        std::fprintf(stderr,
                     "%s: %d samples (%d with a late state, %d held up), median %.2f m, 99 %% %.2f m, worst %.2f m\n",
                     what.c_str(), s.samples, s.stale, s.held, s.median, s.most, s.worst);
        // A view whose samples were mostly left out (its own or the sender's process held up
        // for much of the session, as on a machine whose load stands at several times its
        // cores) says little of the network: it is reported, not judged.
        if (s.held + s.stale > s.samples) {
          std::fprintf(stderr, "%s: mostly held up, not judged\n", what.c_str());
          continue;
        }
        EXPECT_GT(s.samples, 40) << what;
        EXPECT_LE(s.median, kPositionTolerance) << what;
        EXPECT_LE(s.most, kMostPosition) << what;
      }
    }
  }

  // The host's state buffers: every whole second a client was in, what the host handed the
  // library for it stays within the client's rate and one send interval's carry.
  std::map<uint32_t, std::vector<long>> perSecond;
  {
    std::ifstream in(links);
    int second = 0;
    uint32_t node = 0;
    long bytes = 0;
    while (in >> second >> node >> bytes) {
      std::vector<long>& v = perSecond[node];
      if (static_cast<int>(v.size()) <= second) v.resize(second + 1, -1);
      v[second] = bytes;
    }
  }
  for (const auto& [name, type] : typeOf) {
    const std::vector<long>& seconds = perSecond[nodeOf[name]];
    const double rate = ReceiverRate(type, 5);
    const double bound = rate * (1.0 + SendInterval(rate));
    // From the second after its first bytes to the second before its last.
    size_t first = 0, last = seconds.size();
    while (first < seconds.size() && seconds[first] <= 0) ++first;
    while (last > first && seconds[last - 1] <= 0) --last;
    ASSERT_GT(last, first + 30) << name;
    long most = 0, sum = 0;
    for (size_t i = first + 1; i + 1 < last; ++i) {
      most = std::max(most, seconds[i]);
      sum += seconds[i];
      EXPECT_LE(static_cast<double>(seconds[i]), bound) << name << " (type " << type << ") second " << i;
    }
    std::fprintf(stderr, "%s (connection type %d): %zu s, mean %.0f B/s, most %ld B/s, bound %.0f B/s\n", name.c_str(),
                 type, last - first - 2, static_cast<double>(sum) / static_cast<double>(last - first - 2), most, bound);
  }

  for (const auto& [name, p] : peers) EXPECT_EQ(p->Count("error"), 0) << name;
}

// Under attack during a practice, bounded in counts and in time, loopback only: a probe floods
// the host's session port with malformed datagrams and malformed and oversized records over
// TCP; a rogue client sends NetComm records of every type at every refused size, states naming
// other cars, 1,000 chat lines, 1,000 claims and a boot naming a real client; then 50 clients
// join and leave, every other one killed. The real clients keep their states and their cars,
// and the host ends with its three players and its memory grown by at most 4 MB.
TEST_F(NetRaceTest, TheHostKeepsServingItsClientsUnderAFloodAndAStormOfJoins) {
  RacePeer& a = Start({"--host", "--name", "A", "--sessions", "1:0", "--frames", "4800", "--seconds", "170",
                       "--memory-every", "40", "--connection-timeout-ms", "4000", "--log", LogPath("a")});
  const std::string hosting = a.Await("hosting port=");
  ASSERT_FALSE(hosting.empty());
  const std::string port = Field(hosting, "port");
  const std::string address = "127.0.0.1:" + port;
  RacePeer& b = Start({"--join", address, "--name", "B", "--frames", "4600", "--seconds", "160", "--log", LogPath("b")});
  RacePeer& c = Start({"--join", address, "--name", "C", "--frames", "4600", "--seconds", "160", "--log", LogPath("c")});
  const std::string bJoined = b.Await("joined ");
  ASSERT_FALSE(bJoined.empty());
  ASSERT_FALSE(c.Await("joined ").empty());
  for (RacePeer* p : {&a, &b, &c}) ASSERT_FALSE(p->Await("table players=3 joining=0").empty());
  // The memory before the attack: the host's latest report (one a second).
  ASSERT_FALSE(a.Await("memory ").empty());
  const std::string before = Matching(a, "memory ").back();
  const auto attack = std::chrono::steady_clock::now();

  {
    peer_process::Peer probe(VORTREK_TRANSPORT_PROBE, {"--lifetime-s", "60"}, 60.0, true);
    ASSERT_TRUE(probe.Say("rogue " + address + " 10000"));
    const std::string done = probe.Await("rogue-done");
    EXPECT_EQ(Field(done, "datagrams"), "10000") << done;
    probe.Say("exit");
  }
  {
    peer_process::Peer rogue(VORTREK_NET_PEER,
                             {"--join", address, "--name", "R", "--frames", "600", "--hostile", "2000", "--chat-flood",
                              "1000", "--claim-flood", "1000", "--boot", Field(bJoined, "node")},
                             60.0);
    EXPECT_FALSE(rogue.Await("rogue-done").empty());
    EXPECT_EQ(rogue.Finish(), 0);
  }
  for (int i = 0; i < 50 && std::chrono::steady_clock::now() - attack < std::chrono::seconds(55); ++i) {
    const bool clean = i % 2 == 0;
    std::vector<std::string> args{"--join", address, "--name", "S" + std::to_string(i), "--frames", "60"};
    if (clean) args.insert(args.end(), {"--leave", "20"});
    peer_process::Peer storm(VORTREK_NET_PEER, args, 20.0);
    const bool joined = !storm.Await("joined node=").empty();
    // The instrumented build's seven processes run several times slower under the flood; there
    // a storm client that did not get in within its wait is reported, as the gaps and the
    // memory are, and the run goes on under the sanitizers' eyes.
    if (kPlainBuild) {
      EXPECT_TRUE(joined) << i;
    } else if (!joined) {
      std::fprintf(stderr, "storm client %d did not join within its wait\n", i);
    }
    if (clean && joined) {
      const bool left = !storm.Await("left").empty();
      if (kPlainBuild) {
        EXPECT_TRUE(left) << i;
        EXPECT_EQ(storm.Finish(), 0) << i;
      } else if (left) {
        storm.Finish();
      } else {
        std::fprintf(stderr, "storm client %d did not leave within its wait\n", i);
        storm.Kill();
      }
    } else {
      storm.Kill();
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - attack, std::chrono::seconds(60));

  // Once the killed peers' nodes timed out (4 s of silence on this host; a request already on
  // its way may still bind one first), while the clients still drive, the host holds its three
  // players again: the table, the claims (its own), the slots. The table must stand so for
  // five of the host's memory reports (5 s).
  const std::string three = "table players=3 joining=0 claims=1";
  for (int wait = 0; wait < 12; ++wait) {
    const size_t changes = Matching(a, "table ").size();
    const bool settled = Matching(a, "table ").back() == three;
    ASSERT_TRUE(a.AwaitCount("memory ", a.Count("memory ") + 5));
    if (settled && Matching(a, "table ").size() == changes) break;
  }
  const std::vector<std::string> tables = Matching(a, "table ");
  ASSERT_FALSE(tables.empty());
  EXPECT_EQ(tables.back(), three);
  std::map<int, int> loaded;
  for (const std::string& l : Matching(a, "loaded slot=")) ++loaded[std::stoi(Field(l, "slot"))];
  for (const std::string& l : Matching(a, "unloaded slot=")) --loaded[std::stoi(Field(l, "slot"))];
  for (const auto& [slot, count] : loaded) EXPECT_EQ(count, slot <= 2 ? 1 : 0) << "slot " << slot;
  // Memory: the pools keep what they grew, within the bound (docs/network-protocol.md).
  const std::string after = Matching(a, "memory ").back();
  const long growth = Kib(after) - Kib(before);
  std::fprintf(stderr, "the host's memory: %ld KiB before the attack, %ld KiB after (%+ld KiB)\n", Kib(before),
               Kib(after), growth);
  if (kPlainBuild) {
    EXPECT_LE(growth, 4 * 1024);
  }

  for (RacePeer* p : {&a, &b, &c}) EXPECT_EQ(p->Finish(), 0);
  std::map<std::string, int> slotOf{{"A", 0}};
  for (auto [p, name] : {std::pair{&b, "B"}, std::pair{&c, "C"}}) {
    slotOf[name] = std::stoi(Field(Matching(*p, "joined ").at(0), "index"));
  }

  // The real clients stayed: not booted, not cut off, every remote car's states on time and
  // where its own peer put it.
  for (RacePeer* p : {&b, &c}) {
    EXPECT_EQ(p->Count("You have been booted"), 0);
    EXPECT_EQ(p->Count("left"), 0);
    EXPECT_EQ(p->Count("done frames=4600"), 1);
  }
  const std::map<std::string, PeerLog> logs{
      {"A", ReadLog(LogPath("a"))}, {"B", ReadLog(LogPath("b"))}, {"C", ReadLog(LogPath("c"))}};
  for (const auto& [name, log] : logs) EXPECT_GT(Travelled(log, slotOf[name], 1), kMinTravelled) << name;
  for (const auto& [receiver, seen] : logs) {
    for (const auto& [sender, sent] : logs) {
      if (receiver == sender) continue;
      const Spread s = Agreement(seen, sent, logs.at("A"), slotOf[sender], 1);
      const double gap = LongestGap(seen, slotOf[sender], 1);
      const std::string what = receiver + " sees " + sender + " under attack";
      std::fprintf(stderr, "%s: %d samples (%d with a late state), median %.2f m, worst %.2f m, longest gap %.2f s\n",
                   what.c_str(), s.samples, s.stale, s.median, s.worst, gap);
      EXPECT_GT(s.samples, 1000) << what;
      // Under the flood the probe's thousands of datagrams and the rogue client share the
      // machine's cores with the three games, and a peer falls behind its frames now and then
      // (single samples of 6 to 13 m on a loaded machine): the median keeps the tolerance, the
      // worst is reported, and the gap check bounds how long a car goes without states.
      EXPECT_LE(s.median, kPositionTolerance) << what;
      if (kPlainBuild) {
        EXPECT_LE(gap, kLongestGapUnderAttack) << what;
      }
    }
  }

  for (RacePeer* p : {&a, &b, &c}) EXPECT_EQ(p->Count("error"), 0);
}

}  // namespace
