// The demo installation's replay, read back with the tape: its content, written again byte
// for byte (plain and gzip level 9), a clip cut between its bookmarks; and the replay's
// readers (effects, cameras) on the tape's clock while it plays.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "presentation/camera_context.h"
#include "presentation/effects_context.h"
#include "race/packed_state.h"
#include "replay/replay.h"
#include "replay/replay_tape.h"
#include "tools/lib/demo_replay.h"

namespace {

const std::string kDemoPath = std::string(VORTREK_DEMO_DIR) + "/" + demo_replay::kFile;

std::vector<uint8_t> ReadAll(const std::string& path, bool unpack) {
  std::vector<uint8_t> bytes;
  if (unpack) {
    DataFile f;
    if (!f.OpenRead(path.c_str(), false)) return bytes;
    uint8_t piece[4096];
    for (size_t n; (n = f.Read(piece, sizeof piece)) > 0;) bytes.insert(bytes.end(), piece, piece + n);
    return bytes;
  }
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  return bytes;
}

class DemoReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vortrek_demo_replay_XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    folder_ = made;
    ASSERT_TRUE(tape_.OpenForPlayback(kDemoPath.c_str(), kDemoPath.c_str()));
  }
  void TearDown() override {
    tape_.Close();
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(folder_.c_str());
  }
  std::string File(const char* name) {
    files_.push_back(folder_ + "/" + name);
    return files_.back();
  }
  // The tape's header for [from, to] and the frames of that span, written to a new file.
  bool Cut(const std::string& path, int kind, float from, float to, bool withBookmarks) {
    DataFile out;
    if (!out.OpenWrite(path.c_str(), kind, false, true)) return false;
    const bool header = tape_.WriteHeader(out, from, to, withBookmarks);
    const uint64_t copied = tape_.CopyFrames(tape_.GetFile(), out, from, to);
    return out.Close() && header && copied > 0;
  }

  ReplayTape tape_;
  std::string folder_;
  std::vector<std::string> files_;
};

TEST_F(DemoReplay, HoldsTheFieldLappingTheOval) {
  EXPECT_EQ(tape_.GetTrackName(), "Oval.scn");
  EXPECT_EQ(tape_.GetSessionKind(), 7);
  EXPECT_EQ(tape_.GetStartTime(), 0.0f);
  EXPECT_NEAR(tape_.GetLength(), 90.0f, 0.1f);
  ASSERT_EQ(tape_.GetBookmarkCount(), 2);
  for (int slot = 0; slot < 11; ++slot) {
    ASSERT_EQ(tape_.GetEntryCount(slot), 1) << slot;
    const vcr::VehicleEntry* e = tape_.FindEntry(slot, 45.0f);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fromTime, vcr::kOpenTime);
    EXPECT_EQ(e->toTime, vcr::kOpenTime);
    EXPECT_FALSE(e->vehiclePrefix.empty());
  }
  EXPECT_EQ(tape_.FindEntry(10, 1.0f)->vehiclePrefix, "PaceCar.veh");

  // Every frame read back: the samples of each car every 1/8 s, their speeds agreeing with
  // their positions and their noses pointing the way they move; the laps counting up.
  std::map<int, std::vector<EventRecord>> samples;
  std::map<int, int> lastLaps;
  int crossings = 0;
  std::vector<EventRecord> records;
  for (int i = 0; i < static_cast<int>(tape_.GetFrames().size()); ++i) {
    ASSERT_TRUE(tape_.ReadFrame(i, &records)) << i;
    for (const EventRecord& r : records) {
      if (r.GetClass() == 1 && r.GetType() == 0) samples[r.GetSubIndex()].push_back(r);
      if (r.GetClass() == 4 && r.GetType() == 8) {
        ++crossings;
        const int laps = r.GetU16(6);
        if (r.GetSubIndex() < 10 && laps != 65535) {
          EXPECT_GE(laps, lastLaps[r.GetSubIndex()]);
          lastLaps[r.GetSubIndex()] = laps;
        }
      }
    }
  }
  ASSERT_EQ(samples.size(), 11u);
  EXPECT_GE(crossings, 11 * 6);
  for (int slot = 0; slot < 10; ++slot) EXPECT_GE(lastLaps[slot], 1) << slot;
  namespace L = VehicleStateLayout;
  for (const auto& [slot, list] : samples) {
    ASSERT_GE(list.size(), 700u) << slot;
    for (size_t i = 1; i + 1 < list.size(); i += 37) {
      SCOPED_TRACE(std::to_string(slot) + " at " + std::to_string(list[i].GetArgumentFloat()));
      // A sample in a frame opened a little earlier by a line crossing carries its offset.
      EXPECT_NEAR(list[i].GetArgumentFloat() - list[i - 1].GetArgumentFloat(), 0.125f, 0.0002f);
      auto position = [](const EventRecord& r) {
        return Vec3f(r.GetF32(L::kPosition), r.GetF32(L::kPosition + 4), r.GetF32(L::kPosition + 8));
      };
      const Vec3f a = position(list[i - 1]), b = position(list[i + 1]);
      const Vec3f moved((b.x - a.x) / 0.25f, (b.y - a.y) / 0.25f, (b.z - a.z) / 0.25f);
      uint32_t m[3];
      for (int k = 0; k < 3; ++k) m[k] = list[i].GetU32(L::kMotion + 4 * k);
      const Vec3f v = PackedState::UnpackVelocity(m);
      EXPECT_NEAR(v.x, moved.x, 1.0f);
      EXPECT_NEAR(v.z, moved.z, 1.0f);
      const float speed = std::sqrt(v.x * v.x + v.z * v.z);
      EXPECT_GT(speed, 30.0f);
      // The body looks down its -z axis: the forward direction of heading y is -(sin y, cos y).
      const float yaw = list[i].GetF32(L::kAngles + 4);
      EXPECT_GT((-std::sin(yaw) * v.x - std::cos(yaw) * v.z) / speed, 0.99f);
    }
  }
}

TEST_F(DemoReplay, WrittenAgainItIsTheSameFileByteForByte) {
  const std::vector<uint8_t> original = ReadAll(kDemoPath, true);
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(original, demo_replay::DemoReplayBytes());
  const float start = tape_.GetStartTime(), end = tape_.GetEndTime();

  const std::string plain = File("plain.Vcr");
  ASSERT_TRUE(Cut(plain, DataFile::kPlain, start, end, true));
  EXPECT_EQ(ReadAll(plain, false), original);

  const std::string packed = File("packed.Vcr");
  ASSERT_TRUE(Cut(packed, DataFile::kGzipBest, start, end, true));
  EXPECT_EQ(ReadAll(packed, false), ReadAll(kDemoPath, false));
}

// The demo race recorded up to 20 s only, as the attract replay test plays it
// (tests/tools/short_replay.cpp): the same cars and the same frames, record for record, as the
// whole recording's first 20 s, and the one bookmark dropped by then. Only the samples still
// pending when the recording ended (each car's newest ones, the tape's thinning window) are
// thinned by the save: every frame and record left of them is one of the whole recording's,
// and the last frame is the end's.
TEST_F(DemoReplay, ItsStartRecordedAloneIsTheWholeRecordingsStart) {
  constexpr float kShort = 20.0f;
  const float pending = kShort - ReplayTape::kThinWindow * demo_replay::kSampleInterval;
  const std::string path = File("short.Vcr");
  ASSERT_TRUE(demo_replay::WriteDemoReplay(path, kShort));
  ReplayTape start;
  ASSERT_TRUE(start.OpenForPlayback(path.c_str(), path.c_str()));
  EXPECT_EQ(start.GetTrackName(), tape_.GetTrackName());
  EXPECT_EQ(start.GetSessionKind(), tape_.GetSessionKind());
  EXPECT_EQ(start.GetStartTime(), 0.0f);
  EXPECT_EQ(start.GetEndTime(), kShort);
  ASSERT_EQ(start.GetBookmarkCount(), 1);
  EXPECT_EQ(start.GetBookmarkTime(0), tape_.GetBookmarkTime(0));
  for (int slot = 0; slot < 11; ++slot) {
    ASSERT_EQ(start.GetEntryCount(slot), 1) << slot;
    EXPECT_EQ(start.FindEntry(slot, 1.0f)->driverName, tape_.FindEntry(slot, 1.0f)->driverName) << slot;
  }

  const std::vector<ReplayTape::FrameNode>& mine = start.GetFrames();
  const std::vector<ReplayTape::FrameNode>& theirs = tape_.GetFrames();
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine.back().time, kShort);
  size_t settled = 0;
  while (settled < theirs.size() && theirs[settled].time < pending) ++settled;
  ASSERT_GE(mine.size(), settled);
  std::vector<EventRecord> a, b;
  auto bytes = [](const EventRecord& r) { return std::vector<uint8_t>(r.Bytes(), r.Bytes() + r.WireLength()); };
  for (size_t i = 0, j = 0; i < mine.size(); ++i, ++j) {
    // Among the pending samples a frame thinned away whole is passed over.
    while (i >= settled && j < theirs.size() && theirs[j].time < mine[i].time) ++j;
    SCOPED_TRACE("frame " + std::to_string(i) + " at " + std::to_string(mine[i].time));
    ASSERT_LT(j, theirs.size());
    ASSERT_EQ(mine[i].time, theirs[j].time);
    ASSERT_TRUE(start.ReadFrame(static_cast<int>(i), &a));
    ASSERT_TRUE(tape_.ReadFrame(static_cast<int>(j), &b));
    if (i < settled) {
      ASSERT_EQ(i, j);
      ASSERT_EQ(a.size(), b.size());
      for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(bytes(a[k]), bytes(b[k])) << "record " << k;
      continue;
    }
    // A pending frame keeps some of the whole recording's records, in their order.
    size_t k = 0;
    for (const EventRecord& r : b) k += k < a.size() && bytes(a[k]) == bytes(r) ? 1 : 0;
    EXPECT_EQ(k, a.size()) << "a record the whole recording lacks";
  }
}

TEST_F(DemoReplay, AClipBetweenTheBookmarksHoldsExactlyTheirSpan) {
  const float from = tape_.GetBookmarkTime(0), to = tape_.GetBookmarkTime(1);
  std::vector<float> expected;
  for (const ReplayTape::FrameNode& f : tape_.GetFrames()) {
    if (f.time >= from && f.time <= to) expected.push_back(f.time);
  }
  ASSERT_FALSE(expected.empty());
  const std::string clip = File("clip.Vcr");
  ASSERT_TRUE(Cut(clip, DataFile::kPlain, from, to, false));
  ReplayTape back;
  ASSERT_TRUE(back.OpenForPlayback(clip.c_str(), clip.c_str()));
  EXPECT_EQ(back.GetBookmarkCount(), 0);
  EXPECT_EQ(back.GetDuration(), to - from);
  ASSERT_EQ(back.GetFrames().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(back.GetFrames()[i].time, expected[i]);
  EXPECT_EQ(back.GetStartTime(), expected.front());
  for (int slot = 0; slot < 11; ++slot) EXPECT_EQ(back.GetEntryCount(slot), 1);

  // A range without frames writes no clip.
  DataFile none;
  ASSERT_TRUE(none.OpenWrite(File("none.Vcr").c_str(), DataFile::kPlain, false, true));
  EXPECT_FALSE(tape_.WriteHeader(none, 1000.0f, 2000.0f, false));
  EXPECT_EQ(tape_.CopyFrames(tape_.GetFile(), none, 1000.0f, 2000.0f), 0u);
}

// While a replay plays from an open tape, the effects and the cameras run on the tape's
// clock; the replay's command and step are the tape's.
TEST(ReplayStandIn, TheReadersOfTheReplayTakeTheTapesClockWhileItPlays) {
  Replay& replay = GetReplay();
  ReplayTape& tape = replay.GetTape();
  EXPECT_EQ(replay.GetPlaybackCommand(), ReplayTape::kCommandStop);
  ASSERT_TRUE(tape.OpenForPlayback(kDemoPath.c_str(), kDemoPath.c_str()));
  replay.SetState(Replay::kStatePlayingBack);
  replay.SetPlaybackCommand(6);
  EXPECT_EQ(tape.GetCommand(), 6);
  tape.SetTime(40.0f);
  tape.SetTime(39.5f);
  EffectsContext& effects = GetGameEffectsContext();
  EXPECT_EQ(effects.Now(), 39.5);
  EXPECT_EQ(effects.FrameStep(), -0.5f);
  EXPECT_FALSE(effects.IsTapeClamped());
  EXPECT_EQ(DefaultCameraContext().ReplayTimeStep(), -0.5);
  EXPECT_EQ(replay.GetElapsedTime(), -0.5);
  replay.SetPlaybackCommand(ReplayTape::kCommandStop);
  EXPECT_EQ(effects.FrameStep(), 0.0f);
  // Not playing back: the game's clocks again.
  replay.SetState(Replay::kStateOff);
  EXPECT_TRUE(effects.IsTapeClamped());
  tape.Close();
  tape.Reset();
}

// The demo race's camera keys, read back from the file beside the replay against its start.
TEST_F(DemoReplay, ItsControlEventFileHoldsTheCameraKeysOfTheRace) {
  const std::string path = std::string(VORTREK_DEMO_DIR) + "/" + demo_replay::kControlFile;
  ReplayControls table;
  const float start = tape_.GetStartTime();
  ASSERT_TRUE(ReadControlEventFile(table, path.c_str(), start));
  std::map<int, std::vector<float>> expected;
  for (const demo_replay::ControlPress& p : demo_replay::kControlPresses) {
    expected[p.scanCode].push_back(start + p.from);
    expected[p.scanCode].push_back(start + p.to);
  }
  for (int code = 0; code < ReplayControls::kCodes; ++code) {
    const std::vector<ReplayControls::Event>& events = table.GetEvents(code);
    const std::vector<float>& times = expected[code];
    ASSERT_EQ(events.size(), times.size()) << "key " << code;
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_NEAR(events[i].time, times[i], 0.0001) << "key " << code;
      EXPECT_EQ(events[i].down, i % 2 == 0) << "key " << code;
    }
  }
}

}  // namespace
