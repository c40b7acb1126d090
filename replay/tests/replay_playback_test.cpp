// Replay playback without a session: a replay recorded from fake cars, with a race event every
// half second, played through the transport commands; the race events each step dispatches,
// the wraps, the bookmark and clip saves, and replays that do not load. Then the cars'
// recorded effects states at the cursor, and the loose-part buffer.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/util/byte_io.h"
#include "player/plrfile.h"
#include "presentation/vehgfx.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "race/tests/race_event_fixture.h"
#include "replay/loose_part_buffer.h"
#include "replay/record_pool.h"
#include "replay/replay.h"
#include "replay/replay_tape.h"
#include "replay/vcr_format.h"
#include "replay/tests/recording_fixture.h"
#include "shell/config.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"
#include "vehicles/vehicle_state.h"

namespace replay_playback_test {

constexpr int kEventType = 60;
constexpr double kStep = 0.05;
constexpr double kLength = 20.0;
constexpr double kEventEvery = 0.5;

// The numbers of the marker events (one every half second from 0.5 s, numbered by time).
std::vector<int> Numbers(const std::vector<EventRecord>& records) {
  std::vector<int> n;
  for (const EventRecord& r : records) {
    if (r.GetClass() == EventRecord::kClassRace && r.GetType() == kEventType) n.push_back(static_cast<int>(r.GetU32(0)));
  }
  return n;
}

class ReplayPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Record();
    GetSecondRaceEventQueue().SetHandler([this](const EventRecord& r) { dispatched_.push_back(r); });
    replay_ = std::make_unique<Replay>();
    replay_->SetMusicPlayer([this](const char* file) { music_.push_back(file != nullptr ? file : "(stop)"); });
  }
  void TearDown() override {
    replay_->CloseReplay();
    replay_.reset();
    GetSecondRaceEventQueue().SetHandler(nullptr);
    GetSecondRaceEventQueue().Clear();
  }

  // A 20 s recording of one car, with marker event n at n x 0.5 s.
  void Record() {
    replay_fixture::OneCar car(replay_fixture::OneCar::kWeaving);
    replay_fixture::Recorder session(car);
    Replay& recorder = session.replay;
    EventQueue& queue = GetSecondRaceEventQueue();
    queue.Clear();
    int next = 1;
    for (int i = 1; i * kStep <= kLength + 1e-9; ++i) {
      const double t = i * kStep;
      session.clock.Advance(kStep);
      if (t + 1e-9 >= next * kEventEvery) {
        EventRecord& r = queue.Append();
        r.SetHeader(EventRecord::kClassRace, kEventType, 4, 0, static_cast<float>(next * kEventEvery), 0);
        r.SetU32(0, static_cast<uint32_t>(next));
        ++next;
      }
      recorder.RecordFrame(kStep, t);
      queue.Clear();
    }
    recorder.Post();
    path_ = recorder.GetReplayName();
  }

  // Opens the recording for playback with the cursor at `time` (below 0: at the start) and
  // nothing dispatched yet.
  void Open(float time) {
    ASSERT_TRUE(replay_->OpenReplayForPlayback(path_.c_str()));
    replay_->SetState(Replay::kStatePlayingBack);
    replay_->ApplyAtCursor();
    if (time >= 0.0f && time != replay_->GetTape().GetTime()) {
      replay_->SeekTo(time);
      replay_->ApplyAtCursor();
    }
    dispatched_.clear();
  }
  std::string Path(const std::string& name) const { return folder_ / name; }
  static bool Exists(const std::string& path) { return std::ifstream(path).good(); }

  replay_fixture::ReplayFolder folder_;
  std::string path_;
  replay_fixture::RecordingSettings settings_;
  std::vector<EventRecord> dispatched_;
  std::vector<std::string> music_;
  std::unique_ptr<Replay> replay_;
};

TEST_F(ReplayPlaybackTest, TheCommandsMoveTheCursorAndPlayTheMusic) {
  const float dt = 0.1f;
  const struct Case {
    int code;
    int before;
    int after;
    float move;  // the cursor's move in one frame from 10 s (NAN: the case's own place)
    float at;
    const char* music;
  } cases[] = {
      {0, 5, 5, NAN, 0.0f, nullptr},  // start + 0.001
      {1, 6, 5, NAN, 1.0f, nullptr},  // end - 0.001, stopped by the step
      {2, 5, 2, -dt * 3.3333333f, 0, nullptr},
      {3, 5, 3, -dt * 1.6666666f, 0, nullptr},
      {4, 5, 4, -dt, 0, nullptr},
      {5, 6, 5, 0.0f, 0, "(stop)"},
      {5, 5, 5, 0.0f, 0, nullptr},
      {6, 5, 6, dt, 0, "Ambient\\replay.mp3"},
      {6, 6, 6, dt, 0, nullptr},  // playing already: the music is not restarted
      {7, 5, 7, dt * 1.6666666f, 0, nullptr},
      {8, 5, 8, dt * 3.3333333f, 0, nullptr},
      {14, 5, 5, 0.0f, 0, nullptr},
      {14, 6, 6, dt, 0, nullptr},
  };
  auto& sound = GetPlayerFile().sound.musicVolume;
  const float volume = sound.Get();
  sound.Set(0.2f);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << " from " << c.before);
    Open(10.0f);
    replay_->GetTape().SetCommand(c.before);
    music_.clear();
    replay_->SetPlaybackCommand(c.code);
    replay_->StepPlayback(dt);
    EXPECT_EQ(replay_->GetPlaybackCommand(), c.after);
    const ReplayTape& tape = replay_->GetTape();
    if (std::isnan(c.move)) {
      const float target = c.at == 0.0f ? tape.GetStartTime() + 0.001f : tape.GetEndTime() - 0.001f;
      EXPECT_NEAR(tape.GetTime(), target, 1e-5f);
    } else {
      EXPECT_NEAR(tape.GetTime(), 10.0f + c.move, 1e-5f);
    }
    if (c.music != nullptr) {
      ASSERT_EQ(music_.size(), 1u);
      EXPECT_EQ(music_[0], c.music);
    } else {
      EXPECT_TRUE(music_.empty());
    }
    replay_->CloseReplay();
  }
  // With the music volume at 0 nothing plays.
  sound.Set(0.0f);
  Open(10.0f);
  music_.clear();
  replay_->SetPlaybackCommand(6);
  EXPECT_TRUE(music_.empty());
  sound.Set(volume);
}

TEST(ReplayCommands, DescriptionsAndTheDirectionOfTime) {
  const char* names[] = {"Begin", "End", "Reverse Scan (Fast)", "Reverse Scan", "Play Backwards", "Stop", "Play",
                         "Forward Scan", "Forward Scan (Fast)", "Drop Bookmark", "Remove Bookmark"};
  for (int code = 0; code <= 10; ++code) EXPECT_STREQ(Replay::GetCommandDescription(code), names[code]);
  for (int code : {-1, 11, 12, 13, 20}) EXPECT_STREQ(Replay::GetCommandDescription(code), "No Description");
  Replay replay;
  for (int state = 0; state <= 8; ++state) {
    replay.SetState(Replay::kStatePlayingBack);
    // Without a replay open the command only sets the state.
    replay.SetPlaybackCommand(state);
    EXPECT_EQ(replay.GetPlaybackCommand(), state);
    EXPECT_EQ(replay.IsTimeMovingForward(), state >= 6) << state;
    replay.SetState(Replay::kStateRecording);
    EXPECT_TRUE(replay.IsTimeMovingForward());
  }
}

TEST_F(ReplayPlaybackTest, TheCursorWrapsAroundTheRecording) {
  Open(0.2f);
  const ReplayTape& tape = replay_->GetTape();
  const float length = tape.GetLength();
  replay_->SetPlaybackCommand(2);
  replay_->StepPlayback(0.3);  // 1 s back from 0.2 s past the start
  EXPECT_NEAR(tape.GetTime(), tape.GetEndTime() - (1.0f - (0.2f - tape.GetStartTime())), 1e-3f);
  EXPECT_EQ(tape.GetWrapCount(), 0);
  replay_->SeekTo(tape.GetEndTime() - 0.05f);
  replay_->SetPlaybackCommand(6);
  replay_->StepPlayback(0.1);
  EXPECT_NEAR(tape.GetTime(), tape.GetStartTime() + 0.05f, 1e-3f);
  EXPECT_EQ(tape.GetWrapCount(), 1);
  EXPECT_GT(length, 19.0f);
}

TEST_F(ReplayPlaybackTest, PlayingThroughDispatchesEachEventOnceAndInOrder) {
  for (int command : {6, 8}) {
    SCOPED_TRACE(command);
    Open(-1.0f);
    std::vector<int> seen = Numbers(replay_->GetLastPlayedEvents());
    dispatched_.clear();
    replay_->SetPlaybackCommand(command);
    const ReplayTape& tape = replay_->GetTape();
    // Through the end: the step that wraps plays the last events, then the first ones again.
    while (tape.GetWrapCount() == 0) {
      replay_->StepPlayback(1.0 / 60.0);
      for (int n : Numbers(replay_->GetLastPlayedEvents())) seen.push_back(n);
    }
    std::vector<int> all;
    for (int n = 1; n * kEventEvery <= kLength + 1e-9; ++n) all.push_back(n);
    EXPECT_EQ(seen, all);
    replay_->CloseReplay();
  }
}

TEST_F(ReplayPlaybackTest, ASeekPlaysTheEventsOfTheWindowBeforeItAndAReverseScanThoseBehind) {
  Open(2.0f);
  replay_->SeekToFraction((12.0f - replay_->GetTape().GetStartTime()) / replay_->GetTape().GetLength());
  EXPECT_NEAR(replay_->GetTape().GetTime(), 12.0f, 1e-3f);
  replay_->ApplyAtCursor();
  // [12 - 1.667, 12]: the events at 10.5, 11, 11.5 and 12.
  EXPECT_EQ(Numbers(replay_->GetLastPlayedEvents()), (std::vector<int>{21, 22, 23, 24}));
  // Fractions are held in 0..1.
  replay_->SeekToFraction(7.0f);
  EXPECT_FLOAT_EQ(replay_->GetTape().GetTime(), replay_->GetTape().GetEndTime());
  replay_->SeekToFraction(-1.0f);
  EXPECT_FLOAT_EQ(replay_->GetTape().GetTime(), replay_->GetTape().GetStartTime());

  // Backwards from 12 s by 0.6 s: [11.4, 12), the event at 11.5.
  Open(12.0f);
  replay_->SetPlaybackCommand(4);
  replay_->StepPlayback(0.6);
  EXPECT_EQ(Numbers(replay_->GetLastPlayedEvents()), (std::vector<int>{23}));
  // On backwards: [10.8, 11.4), the event at 11 s.
  replay_->StepPlayback(0.6);
  EXPECT_EQ(Numbers(replay_->GetLastPlayedEvents()), (std::vector<int>{22}));
  // The queue dispatched what the steps played.
  EXPECT_EQ(Numbers(dispatched_), (std::vector<int>{23, 22}));
}

TEST_F(ReplayPlaybackTest, BookmarksAreSavedAtOnceAndClipsSpanTwoOfThem) {
  Open(5.0f);
  replay_->SetPlaybackCommand(9);
  replay_->SeekTo(10.0f);
  replay_->SetPlaybackCommand(9);
  replay_->SeekTo(15.0f);
  replay_->SetPlaybackCommand(9);
  replay_->SetPlaybackCommand(10);  // the one at 15 s goes
  EXPECT_EQ(replay_->GetTape().GetBookmarkCount(), 2);
  EXPECT_TRUE(replay_->SaveBookmarks());
  EXPECT_FALSE(replay_->SaveBookmarks());  // nothing changed since
  {
    ReplayTape saved;
    ASSERT_TRUE(saved.OpenForPlayback(path_.c_str(), nullptr));
    ASSERT_EQ(saved.GetBookmarkCount(), 2);
    EXPECT_FLOAT_EQ(saved.GetBookmarkTime(0), 5.0f);
    EXPECT_FLOAT_EQ(saved.GetBookmarkTime(1), 10.0f);
  }
  // Next and previous move the cursor as seeks.
  replay_->SetPlaybackCommand(13);
  EXPECT_FLOAT_EQ(replay_->GetTape().GetTime(), 10.0f);
  replay_->SeekTo(7.0f);

  double clock = 100.0;
  int sleeps = 0;
  replay_->SetClipTimer([&] { return clock; },
                        [&] {
                          ++sleeps;
                          clock += 0.001;
                        });
  EXPECT_TRUE(replay_->SaveClip("Clip"));
  EXPECT_GE(sleeps, 999);
  EXPECT_LE(sleeps, 1001);
  ReplayTape clip;
  ASSERT_TRUE(clip.OpenForPlayback(Path("Clip.Vcr").c_str(), nullptr));
  EXPECT_EQ(clip.GetBookmarkCount(), 0);
  EXPECT_GE(clip.GetStartTime(), 5.0f);
  EXPECT_LT(clip.GetStartTime(), 5.2f);
  EXPECT_FLOAT_EQ(clip.GetDuration(), 5.0f);
  clip.Close();

  // No pair around the cursor, or a name outside the folder: nothing saved.
  replay_->SeekTo(12.0f);
  EXPECT_FALSE(replay_->SaveClip("After"));
  replay_->SeekTo(7.0f);
  for (const char* bad : {"../Clip", "a/b", "a\\b", "", ".."}) EXPECT_FALSE(replay_->SaveClip(bad)) << bad;
  EXPECT_FALSE(Exists(Path("After.Vcr")));
}

// A bookmark jump while stopped is applied at the next step: the events of the window before
// the bookmark are played there, as after a seek of the slider.
TEST_F(ReplayPlaybackTest, ABookmarkJumpWhileStoppedIsAppliedAtTheNextStep) {
  Open(12.0f);
  replay_->SetPlaybackCommand(9);
  replay_->SeekTo(3.0f);
  replay_->ApplyAtCursor();
  replay_->SetPlaybackCommand(5);
  for (int code : {12, 13}) {
    SCOPED_TRACE(code);
    replay_->SetPlaybackCommand(code);
    replay_->StepPlayback(0.1);
    EXPECT_FLOAT_EQ(replay_->GetTape().GetTime(), 12.0f);
    // [12 - 1.667, 12]: the events at 10.5, 11, 11.5 and 12.
    EXPECT_EQ(Numbers(replay_->GetLastPlayedEvents()), (std::vector<int>{21, 22, 23, 24}));
    replay_->SeekTo(3.0f);
    replay_->ApplyAtCursor();
  }
}

TEST_F(ReplayPlaybackTest, AReplayThatDoesNotLoadLeavesTheSessionUnplayed) {
  std::ifstream in(path_, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string good = s.str();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty.Vcr", ""}, {"short.Vcr", good.substr(0, 40)}, {"magic.Vcr", "XXXX" + good.substr(4)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    EXPECT_FALSE(replay_->OpenReplayForPlayback(Path(c.name).c_str()));
    EXPECT_FALSE(Exists(Path(ReplayTape::kTemporaryName)));
    replay_->SetReplayName(Path(c.name).c_str());
    replay_->SetState(Replay::kStatePlayingBack);
    replay_->Init();
    EXPECT_EQ(replay_->GetState(), Replay::kStateOff);
  }
  replay_->SetReplayName(Path("missing.Vcr").c_str());
  replay_->SetState(Replay::kStatePlayingBack);
  replay_->Init();
  EXPECT_EQ(replay_->GetState(), Replay::kStateOff);
}

// A replay is held to its own header before it is expanded for playback: a header that
// declares more than a replay may hold, bytes past what the header declares, or a copy that
// would not fit the free space are refused, and no playback copy is left.
TEST_F(ReplayPlaybackTest, AReplayIsHeldToItsDeclaredSizesBeforeItIsExpanded) {
  std::string plain;
  {
    gzFile in = gzopen(path_.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char piece[4096];
    for (int n; (n = gzread(in, piece, sizeof piece)) > 0;) plain.append(piece, static_cast<size_t>(n));
    gzclose(in);
  }
  ByteReader reader(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
  vcr::Header header;
  std::string fault;
  ASSERT_TRUE(vcr::DecodeHeaderFields(reader, &header, &fault)) << fault;
  std::string hugeCounts = plain;
  const size_t recordCountAt = reader.Position() - 8;  // before the duration
  for (int i = 0; i < 4; ++i) hugeCounts[recordCountAt + static_cast<size_t>(i)] = '\xF0';
  const struct {
    const char* name;
    std::string bytes;
    uint64_t freeBytes;
    bool plays;
  } cases[] = {
      {"the replay itself", plain, uint64_t{1} << 40, true},
      {"a record count beyond what a replay may hold", hugeCounts, uint64_t{1} << 40, false},
      {"32 MiB of zeros past its frames", plain + std::string(size_t{32} << 20, '\0'), uint64_t{1} << 40, false},
      {"less free space than it may take", plain, 4096, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("Held.Vcr");
    gzFile out = gzopen(file.c_str(), "wb9");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, c.bytes.data(), static_cast<unsigned>(c.bytes.size())), static_cast<int>(c.bytes.size()));
    gzclose(out);
    replay_->SetFreeSpaceQuery([&c](const char*, uint64_t* bytes) {
      *bytes = c.freeBytes;
      return true;
    });
    EXPECT_EQ(replay_->OpenReplayForPlayback(file.c_str()), c.plays);
    if (!c.plays) {
      EXPECT_FALSE(Exists(Path(ReplayTape::kTemporaryName)));
    }
    replay_->CloseReplay();
  }
  replay_->SetFreeSpaceQuery(nullptr);
}

// ----- The loose-part buffer -----

EventRecord Part(int type, int object, float time, float x) {
  PackedState::ObjectState s;
  s.index = static_cast<uint16_t>(object);
  s.position = Vec3f(x, 0, 0);
  s.orientation = Quaternion();
  uint8_t bytes[PackedState::kObjectStateSize];
  PackedState::PackObjectState(s, bytes);
  EventRecord r;
  r.SetHeader(EventRecord::kClassState, type, PackedState::kObjectStateSize, 0, time, 0);
  for (int i = 0; i < PackedState::kObjectStateSize; ++i) r.SetU8(i, bytes[i]);
  return r;
}

TEST(LoosePartBuffer, ItemsBracketTheTimeAreInterpolatedAndGoWhenStale) {
  const size_t inUse = GetSmallRecordPool().GetInUse();
  {
    LoosePartBuffer buffer;
    EXPECT_EQ(buffer.GetTime(), LoosePartBuffer::kNoTime);
    buffer.MoveTo(1.0f, nullptr);
    EXPECT_TRUE(buffer.Add(Part(1, 4, 0.5f, 0.0f)));
    EXPECT_TRUE(buffer.Add(Part(1, 4, 1.5f, 10.0f)));
    EXPECT_FALSE(buffer.Add(Part(1, 4, 0.2f, 0.0f)));  // farther than the one kept
    EXPECT_TRUE(buffer.Add(Part(2, 4, 0.9f, 3.0f)));    // another kind of object
    EXPECT_FALSE(buffer.Add(Part(7, 4, 0.9f, 3.0f)));   // not a loose part
    EXPECT_EQ(buffer.GetItemCount(), 2);
    std::vector<EventRecord> applied;
    buffer.MoveTo(1.0f, [&](const EventRecord& r) { applied.push_back(r); });
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_NEAR(PackedState::UnpackObjectState(applied[0].Payload()).position.x, 5.0f, 0.05f);
    // Past the later state: it becomes the earlier one and the item waits for a later one.
    applied.clear();
    buffer.MoveTo(2.0f, [&](const EventRecord& r) { applied.push_back(r); });
    EXPECT_TRUE(applied.empty());
    bool before = false, after = true;
    ASSERT_TRUE(buffer.FindItem(1, 4, &before, &after));
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    // 2.5 s from its last time without a second state, it goes; so does the other one.
    buffer.MoveTo(3.4f, nullptr);
    EXPECT_TRUE(buffer.FindItem(1, 4, nullptr, nullptr));
    buffer.MoveTo(3.5f, nullptr);
    EXPECT_FALSE(buffer.FindItem(1, 4, nullptr, nullptr));
    EXPECT_EQ(buffer.GetItemCount(), 0);
    // A reset empties it.
    buffer.Add(Part(3, 1, 4.5f, 0.0f));
    buffer.Reset();
    EXPECT_EQ(buffer.GetItemCount(), 0);
    EXPECT_EQ(buffer.GetTime(), LoosePartBuffer::kNoTime);
    buffer.Add(Part(3, 1, 4.5f, 0.0f));
  }
  EXPECT_EQ(GetSmallRecordPool().GetInUse(), inUse);
}

// ----- The cars' effects states -----

// A recording of one car whose effects state (class 2 type 2) is posted at 2 s (sparks), 4 s
// (the short form: wheels only) and 6 s (sparks again, other emitters), played back by a car
// in slot 0: the car's graphics hold the state last recorded at or before the cursor, however
// the cursor got there.
class ReplayEffectsTest : public RaceEventTest {
 protected:
  static constexpr int kSize = VehicleGraphics::kStateBlockSize;
  using Block = std::array<uint8_t, kSize>;

  void SetUp() override {
    RaceEventTest::SetUp();
    folder_ = std::make_unique<replay_fixture::ReplayFolder>();
    GetGame().SetPhase(kPhaseFrame);
    GetPlayerFile().game.recordReplays.Set(true);
    GetPlayerFile().game.recordHotlaps.Set(false);
    GetPlayerFile().game.replayFidelity.Set(1);
    for (int i = 0; i < kSize; ++i) {
      sparks_[static_cast<size_t>(i)] = static_cast<uint8_t>(0x11 + i);
      others_[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 - i);
      wheels_[static_cast<size_t>(i)] = i < 6 ? static_cast<uint8_t>(0x40 + i) : 0;
    }
    replay_fixture::OneCar car(replay_fixture::OneCar::kStraight);
    replay_fixture::Recorder session(car);
    EventQueue& queue = GetSecondRaceEventQueue();
    queue.Clear();
    const struct {
      int frame;
      const Block* block;
      int size;
    } posts[] = {{40, &sparks_, kSize}, {80, &wheels_, 6}, {120, &others_, kSize}};
    for (int n = 1; n <= 200; ++n) {
      const double t = n * 0.05;
      session.clock.Advance(0.05);
      for (const auto& post : posts) {
        if (post.frame != n) continue;
        EventRecord& r = queue.Append();
        r.SetHeader(EventRecord::kClassAppearance, 2, post.size, 0, static_cast<float>(t), 0);
        for (int i = 0; i < post.size; ++i) r.SetU8(i, (*post.block)[static_cast<size_t>(i)]);
      }
      session.replay.RecordFrame(0.05, t);
      queue.Clear();
    }
    session.replay.Post();
    path_ = session.replay.GetReplayName();
    Field({kModeReplay}, kModeUnused);
    replay_ = std::make_unique<Replay>();
    ASSERT_TRUE(replay_->OpenReplayForPlayback(path_.c_str()));
    replay_->SetState(Replay::kStatePlayingBack);
    replay_->ApplyAtCursor();
  }
  void TearDown() override {
    if (replay_) replay_->CloseReplay();
    replay_.reset();
    GetPlayerFile().game.recordReplays.Reset();
    GetPlayerFile().game.recordHotlaps.Reset();
    GetPlayerFile().game.replayFidelity.Reset();
    GetGame().SetPhase(0);
    folder_.reset();
    RaceEventTest::TearDown();
  }

  static Block Shown() {
    Block b;
    const uint8_t* block = GetDynMan().GetSlotById(0)->GetVehicle().GetGraphics().GetStateBlock();
    std::copy(block, block + kSize, b.begin());
    return b;
  }

  std::unique_ptr<replay_fixture::ReplayFolder> folder_;
  std::string path_;
  std::unique_ptr<Replay> replay_;
  Block sparks_{}, others_{}, wheels_{};
  const Block quiet_{};
};

TEST_F(ReplayEffectsTest, EachCarShowsTheStateLastRecordedBeforeTheCursor) {
  Replay& replay = *replay_;
  // A move of the cursor: a seek (applied at once), or frames of a command at 1/60 s until
  // the cursor passes the time.
  const struct Move {
    const char* how;
    int command;  // -1: a seek
    float to;
    const Block* shown;
  } moves[] = {
      {"at the start", -1, 0.5f, &quiet_},
      {"a seek past the first state", -1, 3.0f, &sparks_},
      {"played past the short one", 6, 4.5f, &wheels_},
      {"scanned back before it", 3, 3.5f, &sparks_},
      {"played backwards before the first", 4, 1.9f, &quiet_},
      {"a fast scan past the last", 8, 6.5f, &others_},
      {"a seek back between", -1, 5.0f, &wheels_},
      {"Begin", 0, 0.0f, &quiet_},
      {"End", 1, 0.0f, &others_},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.how);
    if (m.command < 0) {
      replay.SeekTo(m.to);
      replay.ApplyAtCursor();
    } else {
      replay.SetPlaybackCommand(m.command);
      const bool forward = m.command >= 6;
      for (int guard = 0; guard < 1000; ++guard) {
        replay.StepPlayback(1.0 / 60.0);
        const float t = replay.GetTape().GetTime();
        if (m.command <= 1 || (forward ? t > m.to : t < m.to)) break;
      }
      replay.SetPlaybackCommand(Replay::kCommandStop);
    }
    EXPECT_EQ(Shown(), *m.shown) << "at " << replay.GetTape().GetTime();
  }
}

}  // namespace replay_playback_test
