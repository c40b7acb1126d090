// Recording into the replay tape: sampling by fidelity, the recorded events, the staging ring
// and its frames, thinning, the vehicle entries, and saves that never lose a replay.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/util/lasting_file.h"
#include "player/tests/profile_test_files.h"
#include "presentation/tests/error_capture.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "replay/record_pool.h"
#include "replay/replay_tape.h"
#include "shell/config.h"
#include "shell/game.h"
#include "tests/unit_support/test_files.h"

namespace {

namespace L = VehicleStateLayout;

// Manual clock for the tape's sampling stopwatch. One tick is one nanosecond, and time stands
// still until a test calls Advance, so sampling depends on the steps a test takes and not on the
// machine's speed.
class TestClock : public TickClock {
 public:
  uint64_t Frequency() const override { return 1000000000ull; }
  uint64_t ReadCounter() const override { return ticks; }
  uint64_t ReadTimeStamp() const override { return ticks; }
  // Rounds to the nearest tick instead of cutting off: 1/60 s becomes 16666667 ticks, and the
  // sampling model below rounds its own steps the same way so that both count the same time.
  void Advance(double seconds) { ticks += static_cast<uint64_t>(std::llround(seconds * 1e9)); }
  uint64_t ticks = 1;
};

// What a path function returns for one moment. CaptureSample writes position and angles as plain
// floats and packs velocity and angular together into the three motion words.
struct Pose {
  Vec3f position;
  Vec3f angles;
  Vec3f velocity;
  Vec3f angular;
};

// A car whose pose is a function of time.
class FakeCar : public RecordedCar {
 public:
  int slot = 0;
  bool player = false;
  std::string driver = "Driver";
  std::string vehicle = "Vehicles\\Team\\CAR.veh";
  std::string graphics = "CAR.tga";
  bool hasGraphics = true;
  const PartSet* appearance = nullptr;
  // The default is a straight run along x at 20 units a second without turning, which thinning can
  // reduce to very few samples. Tests that need a restless car replace it with Weave.
  std::function<Pose(float)> path = [](float t) { return Pose{Vec3f(20.0f * t, 0, 0), Vec3f(0, 0, 0), Vec3f(20, 0, 0), Vec3f(0, 0, 0)}; };

  int GetSlotId() const override { return slot; }
  bool IsPlayer() const override { return player; }
  // Builds the whole sample from the slot and path(time) alone. Calling it again with the same
  // time therefore gives the same payload, and tests use that to rebuild a recorded sample and
  // compare it.
  void CaptureSample(float time, EventRecord& out) const override {
    out.SetHeader(EventRecord::kClassState, 0, L::kFullSize, slot, time, 0);
    // Clears the full capacity and not just the fields set below, so bytes that no line here
    // writes are zero in every capture and a memcmp of two payloads is meaningful.
    out.ClearPayload(0, EventRecord::kPayloadCapacity);
    const Pose p = path(time);
    for (int i = 0; i < 3; ++i) {
      out.SetF32(L::kPosition + 4 * i, p.position[i]);
      out.SetF32(L::kAngles + 4 * i, p.angles[i]);
    }
    // Both packers receive the same three words, so the words start at zero and go into the record
    // only after both calls.
    uint32_t m[3] = {0, 0, 0};
    PackedState::PackVelocity(p.velocity, m);
    PackedState::PackAngularVelocity(p.angular, m);
    for (int i = 0; i < 3; ++i) out.SetU32(L::kMotion + 4 * i, m[i]);
    // Gives each slot its own control word, 1 for slot 0 and 22 for slot 3, so a sample stored
    // under the wrong slot would differ in its payload.
    out.SetU32(L::kControl, static_cast<uint32_t>(slot * 7 + 1));
  }
  std::string GetDriverName() const override { return driver; }
  std::string GetVehicleFile() const override { return vehicle; }
  // Without graphics the name is left untouched and false is returned, so a caller must look at
  // the result before using the string.
  bool GetGraphicsEntry(std::string* name) const override {
    if (hasGraphics) *name = graphics;
    return hasGraphics;
  }
  const PartSet* GetAppearance() const override { return appearance; }
};

class FakeCars : public RecordedCars {
 public:
  std::vector<FakeCar*> cars;
  // Hands out pointers to cars the test owns and stops storing at kMaxCars, the size of the output
  // array. The order is that of `cars`; the slot comes from each car and not from its place in the
  // list.
  int Gather(const RecordedCar* out[kMaxCars]) override {
    int n = 0;
    for (FakeCar* c : cars) {
      if (n < kMaxCars) out[n++] = c;
    }
    return n;
  }
};

// A recording on a fake clock into a scratch replay folder, restoring the globals it touches.
class RecordingTest : public ::testing::Test {
 protected:
  // The replay folder and the game phase are set before the tape exists, since opening puts the
  // recording file in that folder and saving looks at the phase: under kPhaseRestart a save keeps
  // nothing.
  void SetUp() override {
    char pattern[] = "/tmp/vortrek_rec_XXXXXX";
    // mkdtemp replaces the X's inside `pattern` and returns that same local array, so folder_ has
    // to take its own copy here.
    folder_ = mkdtemp(pattern);
    oldReplayDir_ = GetConfig().GetReplayDir();
    GetConfig().SetReplayDir((folder_ + "/").c_str());
    oldPhase_ = GetGame().GetPhase();
    GetGame().SetPhase(kPhaseFrame);
    // Counted before the tape is made, so TearDown can tell whether the tape gave back all the
    // pool records it took, whatever was in use beforehand.
    poolInUse_ = GetRecordPool().GetInUse();
    tape_ = std::make_unique<ReplayTape>();
    tape_->SetSamplingClock(clock_);
    tape_->SetSampleSource(&cars_);
  }
  // Runs after a failed ASSERT too, so it also clears a file fault that a test set and never got
  // to reset. The tape goes first: its records must be back in the pool before the count is
  // compared.
  void TearDown() override {
    tape_.reset();
    EXPECT_EQ(GetRecordPool().GetInUse(), poolInUse_);
    GetConfig().SetReplayDir(oldReplayDir_.c_str());
    GetGame().SetPhase(oldPhase_);
    SetLastingFileFault(LastingFileFault::kNone);
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string TempPath() const { return Path(ReplayTape::kTemporaryName); }
  bool Exists(const std::string& path) const { return std::ifstream(path).good(); }
  std::string Bytes(const std::string& path) const {
    return test_files::ReadText(path);
  }
  // Meant to be called once per test. cars_ holds pointers into fakes_, and a second resize could
  // move the elements and leave those pointers dangling. Tests may change fakes_[i] afterwards,
  // and the tape sees the change at its next Record.
  void AddCars(int count) {
    fakes_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      fakes_[static_cast<size_t>(i)].slot = i == 10 ? 10 : i;
      fakes_[static_cast<size_t>(i)].driver = "Driver " + std::to_string(i);
      cars_.cars.push_back(&fakes_[static_cast<size_t>(i)]);
    }
  }
  // Frame steps of `step` seconds (game time and stopwatch together) from `from` to `to`.
  void Run(double from, double to, double step, EventQueue* queue = nullptr, bool entries = true) {
    // The small margin absorbs the rounding that builds up in t. From 0 to 1 at 1/60 s it gives 60
    // steps, the last recorded at about 1.0, where a bare comparison could add a 61st.
    for (double t = from; t < to - 1e-9; t += step) {
      // The clock moves before Record, so the stopwatch already contains the step that ends at the
      // game time passed in.
      clock_.Advance(step);
      tape_->Record(queue, entries ? &cars_ : nullptr, t + step);
    }
  }
  // Every record of the saved replay, frame by frame.
  bool ReadBack(const std::string& path, ReplayTape* tape, std::vector<std::vector<EventRecord>>* frames) {
    if (!tape->OpenForPlayback(path.c_str(), nullptr)) return false;
    frames->clear();
    for (int i = 0; i < static_cast<int>(tape->GetFrames().size()); ++i) {
      std::vector<EventRecord> records;
      if (!tape->ReadFrame(i, &records)) return false;
      frames->push_back(records);
    }
    return true;
  }

  std::string folder_;
  std::string oldReplayDir_;
  int oldPhase_ = 0;
  size_t poolInUse_ = 0;
  TestClock clock_;
  FakeCars cars_;
  std::vector<FakeCar> fakes_;
  std::unique_ptr<ReplayTape> tape_;
};

// Staged samples by time, for one slot.
std::vector<float> StagedSampleTimes(const ReplayTape& tape, int slot) {
  std::vector<float> times;
  for (int k = 0; k < tape.GetStagingSize(); ++k) {
    for (const EventRecord* r : tape.GetStagingFrame(k).lists[0]) {
      if (r->GetClass() == 1 && r->GetType() == 0 && r->GetSubIndex() == slot) times.push_back(r->GetArgumentFloat());
    }
  }
  std::sort(times.begin(), times.end());
  return times;
}

TEST_F(RecordingTest, SamplesFallWhereTheGateAndTheAccumulatorsPutThem) {
  AddCars(2);
  const struct {
    int fidelity;
    double step;
  } cases[] = {{0, 1.0 / 60}, {1, 1.0 / 60}, {2, 0.03}, {3, 0.011}, {4, 1.0 / 60}, {4, 0.02}, {7, 1.0 / 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fidelity " << c.fidelity << " step " << c.step);
    // Every case passes through 4 and then 1 first, so the result for fidelity 7, which lies
    // outside 0 to 4 and is expected to give 1/8 s, cannot depend on the case before it.
    tape_->SetFidelity(4);
    tape_->SetFidelity(1);
    tape_->SetFidelity(c.fidelity);
    const double interval = c.fidelity <= 4 ? ReplayTape::SampleInterval(c.fidelity) : 1.0 / 8;
    EXPECT_DOUBLE_EQ(tape_->GetSampleInterval(), interval);
    ASSERT_TRUE(tape_->OpenForRecording(Path("s.Vcr").c_str()));
    // Thinning would remove samples from the straight-running cars and hide the schedule that is
    // being measured.
    tape_->SetThinningEnabled(false);
    // The model: the gate opens after more than 0.025 s on the stopwatch; each car's
    // accumulator gathers the stopwatch's time and is zeroed when it reaches the interval.
    std::vector<float> expected;
    // The model counts whole ticks like TestClock and converts to seconds only for the comparison,
    // so the two cannot drift apart by rounding near the gate's limit.
    const uint64_t stepTicks = static_cast<uint64_t>(std::llround(c.step * 1e9));
    uint64_t watch = 0;
    double accumulator = 0.0;
    const int steps = static_cast<int>(3.0 / c.step);
    for (int i = 1; i <= steps; ++i) {
      const double t = i * c.step;
      clock_.Advance(c.step);
      watch += stepTicks;
      if (static_cast<double>(watch) / 1e9 > 0.025) {
        accumulator += static_cast<double>(watch) / 1e9;
        watch = 0;
        if (accumulator >= interval) {
          accumulator = 0.0;
          expected.push_back(static_cast<float>(t));
        }
      }
      tape_->Record(nullptr, &cars_, t);
    }
    // Read before SavePending ends the recording. Three seconds is short enough for the samples
    // still to be in the staging ring.
    const std::vector<float> got = StagedSampleTimes(*tape_, 1);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
    tape_->SavePending(false);
  }
}

// Shows two separate conditions for sampling: recording must not be paused, and game time must
// have moved on since the last sampling step, however long the stopwatch has run.
TEST_F(RecordingTest, NothingIsSampledWhilePausedOrAtTheLastSamplingTime) {
  AddCars(1);
  ASSERT_TRUE(tape_->OpenForRecording(Path("p.Vcr").c_str()));
  tape_->SetThinningEnabled(false);
  tape_->SetRecordingPaused(true);
  Run(0.0, 2.0, 1.0 / 60);
  EXPECT_TRUE(StagedSampleTimes(*tape_, 0).empty());
  tape_->SetRecordingPaused(false);
  // The stopwatch runs but game time stands: no sampling step.
  tape_->Record(nullptr, &cars_, 5.0);
  // The count is taken after the record at 5.0, so the check below holds whether or not that call
  // took a sample. A full second on the stopwatch with only 0.0005 s of game time must add
  // nothing.
  const size_t first = StagedSampleTimes(*tape_, 0).size();
  clock_.Advance(1.0);
  tape_->Record(nullptr, &cars_, 5.0005);
  EXPECT_EQ(StagedSampleTimes(*tape_, 0).size(), first);
  tape_->SavePending(false);
}

// Feeds five types of each class from 0 to 7 through one Record call. Classes 2, 3, 4 and 6 are
// recorded whole and class 1 without types 0 and 7, which makes 3 + 4 x 5 = 23 of the 40 events.
// Type 0 of class 1 is the car sample, which the tape takes from the cars themselves.
TEST_F(RecordingTest, EventsOfTheRecordedClassesAreStagedInOrder) {
  ASSERT_TRUE(tape_->OpenForRecording(Path("e.Vcr").c_str()));
  EventQueue queue;
  std::vector<std::pair<int, int>> kept;
  float t = 1.0f;
  for (int c = 0; c <= 7; ++c) {
    for (int type : {0, 1, 5, 7, 9}) {
      EventRecord& r = queue.Append();
      r.SetHeader(c, type, 4, 3, t, 0);
      // The payload repeats class and type, for example 609 for class 6 and type 9, so a record
      // whose header and payload came from different events is noticed.
      r.SetU32(0, static_cast<uint32_t>(c * 100 + type));
      const bool recorded = (c == 1 && type != 0 && type != 7) || c == 2 || c == 3 || c == 4 || c == 6;
      if (recorded) kept.push_back({c, type});
      t += 0.001f;
    }
  }
  clock_.Advance(0.001);  // the gate stays shut: no samples
  tape_->Record(&queue, nullptr, 1.0);
  std::vector<std::pair<int, int>> staged;
  std::vector<float> times;
  for (int k = 0; k < tape_->GetStagingSize(); ++k) {
    for (const auto& list : tape_->GetStagingFrame(k).lists) {
      for (const EventRecord* r : list) {
        staged.push_back({r->GetClass(), r->GetType()});
        EXPECT_EQ(r->GetU32(0), static_cast<uint32_t>(r->GetClass() * 100 + r->GetType()));
        times.push_back(r->GetArgumentFloat());
      }
    }
  }
  // Staging groups records into lists, so arrival order is not kept across them. Sorting both
  // sides compares the contents alone, duplicates included.
  std::sort(staged.begin(), staged.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(staged, kept);
  // Saved, they come back in time order with their times.
  tape_->SavePending(true);
  ReplayTape back;
  std::vector<std::vector<EventRecord>> frames;
  ASSERT_TRUE(ReadBack(Path("e.Vcr"), &back, &frames));
  std::vector<std::pair<int, int>> read;
  // Times were handed out in class order, so one running value can check the order across the
  // class lists as well as inside them.
  float last = -1.0f;
  for (const auto& f : frames) {
    for (const EventRecord& r : f) {
      read.push_back({r.GetClass(), r.GetType()});
      EXPECT_GE(r.GetArgumentFloat(), last);
      last = r.GetArgumentFloat();
    }
  }
  EXPECT_EQ(read.size(), kept.size());
}

TEST_F(RecordingTest, TheStagingRingGrowsWithTheCompressionLevelAndFlushesItsOldestFrameFirst) {
  const int sizes[] = {16, 24, 32, 48, 96};
  for (int level = 0; level <= 4; ++level) {
    tape_->SetCompressionLevel(level);
    // The test sets a new level and then calls Reset before it looks at the ring. Both indices are
    // -1 on an empty ring, meaning that no frame has been started.
    tape_->Reset();
    EXPECT_EQ(tape_->GetStagingSize(), sizes[level]);
    EXPECT_EQ(tape_->GetWriteIndex(), -1);
    EXPECT_EQ(tape_->GetReadIndex(), -1);
  }
  tape_->SetCompressionLevel(0);
  ASSERT_TRUE(tape_->OpenForRecording(Path("r.Vcr").c_str()));
  EventRecord r;
  // Fills the ring exactly: 16 frames starting at 0, 0.5 and so on up to 7.5, each with one class
  // 4 record 0.1 s after its start. That record is why the list sizes checked below are 2 and not
  // 1.
  for (int k = 0; k < 16; ++k) {
    tape_->StartStagingFrame(0.5f * static_cast<float>(k));
    r.SetHeader(4, 1, 4, 0, 0.5f * static_cast<float>(k) + 0.1f, 0);
    ASSERT_TRUE(tape_->AddRecord(r));
  }
  EXPECT_EQ(tape_->GetStagingUsed(), 16);
  EXPECT_TRUE(tape_->GetFrames().empty());
  // The newest frame started at 7.5: a record 1.4 s after it goes in, one 1.6 s after it and
  // one before every frame's start are dropped; one between starts goes into the newer frame.
  r.SetHeader(4, 2, 4, 0, 7.5f + 1.4f, 0);
  EXPECT_TRUE(tape_->AddRecord(r));
  // Class 4 records are kept in list 2 of a staging frame.
  EXPECT_EQ(tape_->GetStagingFrame(tape_->GetWriteIndex()).lists[2].size(), 2u);
  r.SetHeader(4, 2, 4, 0, 7.5f + 1.6f, 0);
  EXPECT_FALSE(tape_->AddRecord(r));
  r.SetHeader(4, 2, 4, 0, -0.5f, 0);
  EXPECT_FALSE(tape_->AddRecord(r));
  r.SetHeader(4, 2, 4, 0, 6.1f, 0);  // 1.4 s before the newest start: the frame of 6.0
  EXPECT_TRUE(tape_->AddRecord(r));
  // The write index is 15 here, and the frame of 6.0 lies three places back: (15 + 16 - 3) % 16 =
  // 12, and 12 x 0.5 = 6.0. Adding the ring size first keeps the index from going negative when
  // the write index is small.
  EXPECT_EQ(tape_->GetStagingFrame((tape_->GetWriteIndex() + 16 - 3) % 16).lists[2].size(), 2u);
  // Full: the next frame flushes the oldest (start 0) to the file first.
  tape_->StartStagingFrame(8.0f);
  ASSERT_EQ(tape_->GetFrames().size(), 1u);
  // A file frame carries the time of its first record, 0.1, and not the 0.0 at which the staging
  // frame was started.
  EXPECT_FLOAT_EQ(tape_->GetFrames()[0].time, 0.1f);
  // Still 16: the flushed frame's place is taken at once by the new one.
  EXPECT_EQ(tape_->GetStagingUsed(), 16);
  tape_->SavePending(false);
}

TEST_F(RecordingTest, FramesAreInTimeOrderGroupedWithinTwoHundredthsOfASecond) {
  AddCars(3);
  ASSERT_TRUE(tape_->OpenForRecording(Path("g.Vcr").c_str()));
  EventQueue queue;
  // A fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 600; ++i) {
    const double t = (i + 1) / 60.0;
    queue.Clear();
    for (int e = 0; e < 3; ++e) {
      EventRecord& r = queue.Append();
      // Drawn in separate statements: the order of a call's arguments is the compiler's.
      const int eventClass = 2 + static_cast<int>(rng() % 3);
      // Puts each event between 0 and 0.027 s before the current frame. Events therefore arrive
      // out of order and can be older than those of the previous frame, which the tape has to sort
      // out.
      const float time = static_cast<float>(t - 0.03 * (rng() % 10) / 10.0);
      r.SetHeader(eventClass, 1, 8, 0, time, 0);
    }
    clock_.Advance(1.0 / 60);
    tape_->Record(&queue, &cars_, t);
  }
  tape_->SavePending(true);
  ReplayTape back;
  std::vector<std::vector<EventRecord>> frames;
  ASSERT_TRUE(ReadBack(Path("g.Vcr"), &back, &frames));
  ASSERT_GT(frames.size(), 10u);
  float previous = -1.0f;
  for (size_t i = 0; i < frames.size(); ++i) {
    const float ft = back.GetFrames()[i].time;
    EXPECT_GT(ft, previous);
    previous = ft;
    // A frame holds its records class list by class list, each list in time order.
    float last[16];
    // Every class starts at the frame's own time, so the first record of each list is also checked
    // not to lie before the frame. The 1e-4 allowances cover the rounding of stored times.
    std::fill(std::begin(last), std::end(last), ft);
    for (const EventRecord& r : frames[i]) {
      float& before = last[r.GetClass() & 15];
      EXPECT_GE(r.GetArgumentFloat() + 1e-4f, before);
      EXPECT_LT(r.GetArgumentFloat(), ft + 0.02f + 1e-4f);
      before = r.GetArgumentFloat();
    }
  }
}

// Race events may carry a coming time (a phase's end, a light's switch): staged in the newest
// frame, they lie past the start of frames begun after it, and the file must still come out in
// time order, or the game refuses its own replay. Every record is kept.
TEST_F(RecordingTest, EventsTimedAheadStillComeOutInTimeOrder) {
  AddCars(2);
  ASSERT_TRUE(tape_->OpenForRecording(Path("ahead.Vcr").c_str()));
  EventQueue queue;
  int events = 0;
  // 20 s at 60 frames a second; every 7th frame an event 0.1 .. 1.3 s ahead of the frame (the
  // newest staging frame, begun up to a sample interval before, takes it within 1.5 s).
  for (int i = 0; i < 1200; ++i) {
    const double t = (i + 1) / 60.0;
    queue.Clear();
    if (i % 7 == 0) {
      EventRecord& r = queue.Append();
      // i / 7 numbers the events and % 13 cycles the lead through 0.1 to 1.3 s: i = 84 is event 12
      // and lies 1.3 s ahead, and i = 91 starts again at 0.1 s.
      r.SetHeader(EventRecord::kClassRace, 1, 8, 0, static_cast<float>(t + 0.1 + 0.1 * (i / 7 % 13)), 0);
      ++events;
    }
    clock_.Advance(1.0 / 60);
    tape_->Record(&queue, &cars_, t);
  }
  tape_->SavePending(true);
  ReplayTape back;
  std::vector<std::vector<EventRecord>> frames;
  ASSERT_TRUE(ReadBack(Path("ahead.Vcr"), &back, &frames)) << "the game's own replay was refused";
  int read = 0;
  float previous = -1.0f;
  for (size_t i = 0; i < frames.size(); ++i) {
    // Equal frame times are accepted here; only a step backwards fails.
    EXPECT_GE(back.GetFrames()[i].time, previous) << "frame " << i;
    previous = back.GetFrames()[i].time;
    for (const EventRecord& r : frames[i]) read += r.GetClass() == EventRecord::kClassRace ? 1 : 0;
  }
  // The order could also be had by dropping the early-stamped records, so the count makes sure
  // that all 172 race events came through.
  EXPECT_EQ(read, events);
}

// Brackets each limit from both sides. The position rows fit a base near 0.007 below speed 2, then
// 0.005 x speed, which is 0.010 at 2 and 0.0375 at 7.5, and no further growth at 20. The row at
// speed 1.9 shows that the speed term does not count yet, since 0.005 x 1.9 = 0.0095 would let
// 0.0071 pass.
TEST(ThinningRules, TolerancesTable) {
  const ReplayTape::Tolerance t = ReplayTape::GetTolerance(4);
  const float pi = 3.14159265f;
  const struct {
    float error, speed;
    bool passes;
  } positions[] = {
      {0.0069f, 0.0f, true},   {0.0071f, 1.9f, false}, {0.0071f, 2.0f, true},  {0.0099f, 2.0f, true},
      {0.0101f, 2.0f, false},  {0.0374f, 7.5f, true},  {0.0374f, 20.0f, true}, {0.0376f, 7.5f, false},
      {0.0376f, 20.0f, false},
  };
  for (const auto& c : positions) {
    EXPECT_EQ(ReplayTape::PositionPasses(t, c.error, c.speed), c.passes) << c.error << " at " << c.speed;
  }
  const struct {
    float error, rate;
    bool passes;
  } angles[] = {
      {pi / 256 * 0.99f, 0.0f, true},
      {pi / 256 * 1.5f, 0.0f, false},
      {pi / 256 * 1.5f, 2.0f, true},   // 0.015 x 2 = 0.03 > 0.0184
      {pi / 256 * 2.01f, 100.0f, false},  // the bound stops at twice the base
      {pi / 256 * 1.99f, 100.0f, true},
  };
  for (const auto& c : angles) EXPECT_EQ(ReplayTape::AnglePasses(t, c.error, c.rate), c.passes) << c.error;
  EXPECT_FLOAT_EQ(ReplayTape::GetTolerance(0).positionBase, 0.066f);
  EXPECT_FLOAT_EQ(ReplayTape::GetTolerance(0).angleBase, pi / 32);
}

// A weaving path: heading and lateral position change at random from sample to sample.
Pose Weave(float t, int seed) {
  const float a = 1.3f + 0.4f * static_cast<float>(seed % 5);
  const float x = 15.0f * t;
  const float z = 2.0f * std::sin(a * 7.0f * t) + 0.7f * std::sin(a * 23.0f * t + static_cast<float>(seed));
  // The exact derivative of z, so the recorded velocity agrees with the movement and the yaw below
  // points along the direction of travel.
  const float vz = 2.0f * a * 7.0f * std::cos(a * 7.0f * t) + 0.7f * a * 23.0f * std::cos(a * 23.0f * t + static_cast<float>(seed));
  const float yaw = std::atan2(vz, 15.0f);
  return Pose{Vec3f(x, 0, z), Vec3f(0, yaw, 0.3f * std::sin(a * 11.0f * t)), Vec3f(15, 0, vz), Vec3f(0, 3.0f, 1.0f)};
}

// Records the same 20 s twice at each fidelity, first without thinning to learn the sample times
// and then with it. Car 0 drives straight and car 1 weaves, and both are sampled on the same
// schedule, so car 0's times serve for both.
TEST_F(RecordingTest, ThinningRemovesWhatTheNeighboursReproduce) {
  AddCars(2);
  fakes_[1].path = [](float t) { return Weave(t, 3); };
  for (int fidelity = 0; fidelity <= 4; ++fidelity) {
    SCOPED_TRACE(fidelity);
    tape_->SetFidelity(fidelity);
    ASSERT_TRUE(tape_->OpenForRecording(Path("t.Vcr").c_str()));
    // Every sample as captured, then what the replay keeps.
    tape_->SetThinningEnabled(false);
    Run(0.0, 20.0, 1.0 / 60, nullptr, true);
    // Taken while the samples are still staged; the SavePending(false) that follows discards this
    // recording.
    std::vector<float> all0 = StagedSampleTimes(*tape_, 0);
    tape_->SavePending(false);

    ASSERT_TRUE(tape_->OpenForRecording(Path("t.Vcr").c_str()));
    tape_->SetThinningEnabled(true);
    Run(0.0, 20.0, 1.0 / 60, nullptr, true);
    tape_->SavePending(true);
    ReplayTape back;
    std::vector<std::vector<EventRecord>> frames;
    ASSERT_TRUE(ReadBack(Path("t.Vcr"), &back, &frames));
    std::map<int, std::vector<EventRecord>> kept;
    for (const auto& f : frames) {
      for (const EventRecord& r : f) kept[r.GetSubIndex()].push_back(r);
    }
    // A straight loses most of its samples; a weaving car keeps most of them.
    EXPECT_LT(kept[0].size() * 3, all0.size());
    EXPECT_GT(kept[1].size() * 2, all0.size());
    // Every removed sample lies within tolerance of its kept neighbours.
    for (int slot = 0; slot < 2; ++slot) {
      const std::vector<EventRecord>& k = kept[slot];
      size_t j = 0;
      for (float t : all0) {
        while (j + 1 < k.size() && k[j + 1].GetArgumentFloat() <= t - 1e-4f) ++j;
        // Samples without a kept neighbour on both sides, and those that were themselves kept,
        // have nothing to be reproduced from and are passed over. The 1e-4 margin lets a rounded
        // stored time still count as the same sample.
        if (j + 1 >= k.size() || t <= k[j].GetArgumentFloat() + 1e-4f) continue;
        if (std::fabs(k[j + 1].GetArgumentFloat() - t) < 1e-4f) continue;
        EventRecord sample;
        // The removed sample is no longer in the replay, so it is captured again from the car's
        // path.
        fakes_[static_cast<size_t>(slot)].CaptureSample(t, sample);
        EXPECT_TRUE(ReplayTape::Reproduces(k[j], k[j + 1], sample, fidelity)) << "slot " << slot << " t " << t;
      }
    }
  }
}

// Calls ThinSlot by hand with automatic thinning off, to find the exact count at which it begins
// to act: eight staged samples stay as they are, and the ninth lets the run be thinned.
TEST_F(RecordingTest, EightPendingSamplesAreNotThinned) {
  AddCars(1);
  ASSERT_TRUE(tape_->OpenForRecording(Path("8.Vcr").c_str()));
  tape_->SetThinningEnabled(false);
  tape_->SetFidelity(4);
  EventRecord sample;
  for (int i = 0; i < 8; ++i) {
    const float t = static_cast<float>(i) / 24.0f;
    // AddRecord refuses a record that lies before every frame's start, so a frame must exist
    // first. The one begun at 0 takes all nine samples, the last at 0.333 s.
    if (i == 0) tape_->StartStagingFrame(t);
    fakes_[0].CaptureSample(t, sample);
    ASSERT_TRUE(tape_->AddRecord(sample));
  }
  tape_->ThinSlot(0);
  EXPECT_EQ(StagedSampleTimes(*tape_, 0).size(), 8u);
  fakes_[0].CaptureSample(8.0f / 24.0f, sample);
  ASSERT_TRUE(tape_->AddRecord(sample));
  tape_->ThinSlot(0);
  EXPECT_EQ(StagedSampleTimes(*tape_, 0).size(), 2u);  // a straight: only the two ends stay
  tape_->SavePending(false);
}

TEST_F(RecordingTest, EntriesFollowTheCarsInTheSlots) {
  AddCars(5);
  fakes_[2].player = true;
  fakes_[1].driver = std::string(70, 'd');
  ASSERT_TRUE(tape_->OpenForRecording(Path("n.Vcr").c_str()));
  // No Record has run yet, so the player's slot must already have been taken from the sample
  // source when the recording was opened.
  EXPECT_EQ(tape_->GetPlayerSlot(), 2);
  Run(0.0, 1.0, 1.0 / 60);
  // Slot 4 takes another car; slot 3's car leaves; the player moves to slot 0.
  fakes_[4].driver = "Replacement";
  fakes_[4].vehicle = "Vehicles\\Other\\OTHER.veh";
  // Index 3 is slot 3 only because AddCars adds the cars in slot order.
  cars_.cars.erase(cars_.cars.begin() + 3);
  fakes_[2].player = false;
  fakes_[0].player = true;
  clock_.Advance(0.1);
  tape_->Record(nullptr, &cars_, 1.5);
  Run(1.5, 2.0, 1.0 / 60);
  ASSERT_EQ(tape_->GetEntryCount(4), 2);
  // The old entry ends at the very time the new one begins, so no moment is without an entry in
  // slot 4. An entry still in use has kOpenTime as its end.
  EXPECT_FLOAT_EQ(tape_->GetEntry(4, 0)->toTime, 1.5f);
  EXPECT_FLOAT_EQ(tape_->GetEntry(4, 1)->fromTime, 1.5f);
  EXPECT_EQ(tape_->GetEntry(4, 1)->driverName, "Replacement");
  EXPECT_EQ(tape_->GetEntry(4, 1)->vehiclePrefix, "OTHER.veh");
  EXPECT_EQ(tape_->GetEntry(4, 1)->toTime, vcr::kOpenTime);
  ASSERT_EQ(tape_->GetEntryCount(3), 1);
  EXPECT_FLOAT_EQ(tape_->GetEntry(3, 0)->toTime, 1.5f);
  EXPECT_EQ(tape_->GetPlayerSlot(), 0);
  // A name longer than the field is kept cut, and the car still matches its entry.
  ASSERT_EQ(tape_->GetEntryCount(1), 1);
  EXPECT_EQ(tape_->GetEntry(1, 0)->driverName, std::string(63, 'd'));
  EXPECT_EQ(tape_->GetEntry(0, 0)->graphicsEntry, "CAR.tga");
  fakes_[0].hasGraphics = false;
  vcr::VehicleEntry e;
  ReplayTape::FillEntryFromCar(&e, fakes_[0]);
  EXPECT_EQ(e.graphicsEntry, "");
  EXPECT_TRUE(ReplayTape::EntryMatchesCar(e, fakes_[0]));
  fakes_[0].driver += "x";
  EXPECT_FALSE(ReplayTape::EntryMatchesCar(e, fakes_[0]));
  tape_->SavePending(false);
}

// Only the first case may leave a replay behind. The others each break one condition: the
// recording has no length, the caller does not want it, the game is restarting, or the destination
// folder does not exist. The recording file must be gone in all of them.
TEST_F(RecordingTest, SavesThatAreNotKeptWriteNothingAndRemoveTheRecordingFile) {
  AddCars(2);
  const struct {
    const char* name;
    bool keep;
    int phase;
    double length;
    std::string destination;
  } cases[] = {
      {"kept", true, kPhaseFrame, 1.0, "k.Vcr"},
      {"zero length", true, kPhaseFrame, 0.0, "z.Vcr"},
      {"not kept", false, kPhaseFrame, 1.0, "f.Vcr"},
      {"restart", true, kPhaseRestart, 1.0, "r.Vcr"},
      {"no folder", true, kPhaseFrame, 1.0, "missing/x.Vcr"},
  };
  ErrorCapture errors;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tape_->OpenForRecording(Path(c.destination).c_str()));
    EXPECT_TRUE(Exists(TempPath()));
    if (c.length > 0) {
      Run(0.0, c.length, 1.0 / 60);
    } else {
      // A single Record call gives the recording one moment in time and therefore no length.
      clock_.Advance(0.1);
      tape_->Record(nullptr, &cars_, 1.0);
    }
    GetGame().SetPhase(c.phase);
    tape_->SavePending(c.keep);
    // Put back at once, so the next case is opened in the normal phase.
    GetGame().SetPhase(kPhaseFrame);
    EXPECT_EQ(tape_->GetFileState(), ReplayTape::kFileNone);
    EXPECT_FALSE(Exists(TempPath()));
    EXPECT_EQ(Exists(Path(c.destination)), c.destination == "k.Vcr");
  }
}

TEST_F(RecordingTest, BookmarkEditsRewriteTheReplayWithTheSameFrames) {
  AddCars(3);
  ASSERT_TRUE(tape_->OpenForRecording(Path("b.Vcr").c_str()));
  Run(0.0, 5.0, 1.0 / 60);
  tape_->SavePending(true);
  const std::string original = Bytes(Path("b.Vcr"));
  ASSERT_FALSE(original.empty());
  // Played from a copy: unchanged bookmarks write nothing and keep the copy's.
  std::system(("cp '" + Path("b.Vcr") + "' '" + Path("copy.tmp") + "'").c_str());
  ReplayTape play;
  ASSERT_TRUE(play.OpenForPlayback(Path("copy.tmp").c_str(), Path("b.Vcr").c_str()));
  // Leaves the copy in place, which the next OpenForPlayback relies on. The saves further down
  // rewrite the replay and delete the copy, so a fresh one is made before the third round.
  play.SavePending(true);
  EXPECT_EQ(Bytes(Path("b.Vcr")), original);
  // A bookmark dropped and removed again: the rewrite gives the original bytes.
  ASSERT_TRUE(play.OpenForPlayback(Path("copy.tmp").c_str(), Path("b.Vcr").c_str()));
  play.SetTime(2.0f);
  ASSERT_TRUE(play.DropBookmark("Pass"));
  play.RemoveAllBookmarks();
  play.SavePending(true);
  EXPECT_EQ(Bytes(Path("b.Vcr")), original);
  EXPECT_FALSE(Exists(Path("copy.tmp")));
  // A kept bookmark: the same frames, the new bookmark, the copy deleted.
  std::system(("cp '" + Path("b.Vcr") + "' '" + Path("copy.tmp") + "'").c_str());
  ASSERT_TRUE(play.OpenForPlayback(Path("copy.tmp").c_str(), Path("b.Vcr").c_str()));
  // Read before the save, because the save deletes the file these frames come from.
  std::vector<std::vector<EventRecord>> before;
  for (int i = 0; i < static_cast<int>(play.GetFrames().size()); ++i) {
    before.emplace_back();
    ASSERT_TRUE(play.ReadFrame(i, &before.back()));
  }
  play.SetTime(2.0f);
  ASSERT_TRUE(play.DropBookmark("Pass"));
  play.SavePending(true);
  EXPECT_FALSE(Exists(Path("copy.tmp")));
  ReplayTape back;
  std::vector<std::vector<EventRecord>> after;
  ASSERT_TRUE(ReadBack(Path("b.Vcr"), &back, &after));
  ASSERT_EQ(back.GetBookmarkCount(), 1);
  EXPECT_EQ(back.GetBookmarks()[0].name, "Pass");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    ASSERT_EQ(after[i].size(), before[i].size());
    for (size_t j = 0; j < after[i].size(); ++j) {
      // Compares 8 bytes more than the payload length, starting at the record's first byte, so
      // more than the payload has to survive the rewrite.
      EXPECT_EQ(std::memcmp(after[i][j].Bytes(), before[i][j].Bytes(), 8 + after[i][j].PayloadSize()), 0);
    }
  }
}

TEST_F(RecordingTest, ATwoMinuteRecordingOfElevenCarsReadsBackAsRecorded) {
  AddCars(11);
  // Odd cars weave and even ones drive straight, so one file holds both lightly and heavily
  // thinned slots. Seeds 1, 3, 5, 7 and 9 leave five different remainders by 5, which gives every
  // weaving car its own rate.
  for (size_t i = 1; i < fakes_.size(); i += 2) {
    const int seed = static_cast<int>(i);
    fakes_[i].path = [seed](float t) { return Weave(t, seed); };
  }
  ASSERT_TRUE(tape_->OpenForRecording(Path("long.Vcr").c_str()));
  EventQueue queue;
  std::vector<EventRecord> events;
  const double step = 1.0 / 60;
  for (int i = 1; i <= 120 * 60; ++i) {
    const double t = i * step;
    queue.Clear();
    // One event every 0.75 s makes 7200 / 45 = 160 events. They are far enough apart for their
    // order in the file to be the order recorded, so the check below can compare them one after
    // another.
    if (i % 45 == 0) {
      EventRecord& r = queue.Append();
      r.SetHeader(4, 3, 12, i % 11, static_cast<float>(t), 0);
      // The bytes depend on the frame number and wrap at 256: frame 270 writes 14 to 25.
      for (int b = 0; b < 12; ++b) r.SetU8(b, static_cast<uint8_t>(i + b));
      // Keeps a copy, since the queue is cleared on the next frame.
      events.push_back(r);
    }
    clock_.Advance(step);
    tape_->Record(&queue, &cars_, t);
  }
  tape_->SavePending(true);
  ReplayTape back;
  std::vector<std::vector<EventRecord>> frames;
  ASSERT_TRUE(ReadBack(Path("long.Vcr"), &back, &frames));
  size_t eventCount = 0;
  size_t samples[11] = {};
  uint32_t records = 0;
  for (const auto& f : frames) {
    records += static_cast<uint32_t>(f.size());
    for (const EventRecord& r : f) {
      if (r.GetClass() == 1) {
        ++samples[r.GetSubIndex()];
      } else {
        // Asserted, not expected: a surplus event in the file would otherwise index past the end
        // of the list.
        ASSERT_LT(eventCount, events.size());
        const EventRecord& e = events[eventCount++];
        EXPECT_EQ(r.GetHeader(), e.GetHeader());
        EXPECT_EQ(std::memcmp(r.Payload(), e.Payload(), 12), 0);
        EXPECT_NEAR(r.GetArgumentFloat(), e.GetArgumentFloat(), 0.0000835);
      }
    }
  }
  EXPECT_EQ(eventCount, events.size());
  // At 60 frames a second the gate opens every other frame and a car's accumulator reaches
  // 1/24 s every second opening: 15 samples a second, fewer after thinning.
  for (int s = 0; s < 11; ++s) {
    EXPECT_GT(samples[s], 2u) << s;
    EXPECT_LE(samples[s], 120u * 15u + 1u) << s;
  }
  // The counts kept with the replay must agree with what was actually read, frame by frame and
  // record by record.
  EXPECT_EQ(back.GetFrameCount(), back.GetFrames().size());
  EXPECT_EQ(back.GetRecordCount(), records);
  EXPECT_NEAR(back.GetDuration(), 120.0, 0.2);
  for (int s = 0; s < 11; ++s) {
    ASSERT_EQ(back.GetEntryCount(s), 1);
    EXPECT_EQ(back.GetEntry(s, 0)->driverName, "Driver " + std::to_string(s));
  }
  // Samples: their payload whole, their time within half an offset step of the captured one.
  for (const auto& f : frames) {
    for (const EventRecord& r : f) {
      if (r.GetClass() != 1) continue;
      EventRecord again;
      const float t = r.GetArgumentFloat();
      // The capture time is on the 1/60 s grid.
      const double captured = std::round(t * 60.0) / 60.0;
      EXPECT_NEAR(t, captured, 0.0000835 + 1e-5);
      fakes_[static_cast<size_t>(r.GetSubIndex())].CaptureSample(static_cast<float>(captured), again);
      // Byte for byte, not within a tolerance: thinning may drop a sample, but one that is kept
      // has to be stored unchanged.
      EXPECT_EQ(std::memcmp(r.Payload(), again.Payload(), vcr::kSampleSize), 0);
    }
  }
}

TEST_F(RecordingTest, FailedSavesLeaveTheOldReplayWhole) {
  AddCars(2);
  ASSERT_TRUE(tape_->OpenForRecording(Path("old.Vcr").c_str()));
  Run(0.0, 2.0, 1.0 / 60);
  tape_->SavePending(true);
  const std::string old = Bytes(Path("old.Vcr"));
  ASSERT_FALSE(old.empty());
  ErrorCapture errors;
  // Fails the save at the write, the sync and the rename in turn. Each attempt records 3 s against
  // the old 2 s, so a save that went through in spite of the fault would show as changed bytes.
  for (LastingFileFault fault : {LastingFileFault::kWrite, LastingFileFault::kSync, LastingFileFault::kRename}) {
    ASSERT_TRUE(tape_->OpenForRecording(Path("old.Vcr").c_str()));
    Run(0.0, 3.0, 1.0 / 60);
    // Set only after Run, so the recording itself goes normally and the fault meets the save
    // alone. It is lifted again before the files are examined.
    SetLastingFileFault(fault);
    tape_->SavePending(true);
    SetLastingFileFault(LastingFileFault::kNone);
    EXPECT_EQ(Bytes(Path("old.Vcr")), old);
    EXPECT_FALSE(Exists(Path("old.TMP")));
    EXPECT_FALSE(Exists(TempPath()));
  }
  // A replay named as the recording file is refused and the recording file left alone.
  ASSERT_TRUE(tape_->OpenForRecording(Path("__VCR.Vcr").c_str()));
  Run(0.0, 1.0, 1.0 / 60);
  tape_->SavePending(true);
  EXPECT_FALSE(Exists(Path("__VCR.Vcr")));
  EXPECT_FALSE(Exists(Path("__VCR.TMP")));
}

TEST_F(RecordingTest, AFrameCutShortByAFullDiskEndsTheReplayAtTheLastWholeFrame) {
  AddCars(3);
  // The 16-frame ring is the smallest, so it fills soonest and frames go out to the recording file
  // during the run, while the byte limit is in force.
  tape_->SetCompressionLevel(0);
  tape_->Reset();
  ASSERT_TRUE(tape_->OpenForRecording(Path("full.Vcr").c_str()));
  ErrorCapture errors;
  tape_->SetTemporaryByteLimit(20000 + 37);
  Run(0.0, 20.0, 1.0 / 60);
  // Lifted before the save, so only what was written to the recording file during the run could
  // meet the limit.
  tape_->SetTemporaryByteLimit(-1);
  tape_->SavePending(true);
  ReplayTape back;
  std::vector<std::vector<EventRecord>> frames;
  ASSERT_TRUE(ReadBack(Path("full.Vcr"), &back, &frames));
  EXPECT_GT(frames.size(), 10u);
}

TEST_F(RecordingTest, AKilledSaveLeavesOneWholeReplay) {
  AddCars(11);
  const std::string name = Path("kill.Vcr");
  // Two long recordings, A and B, saved once each to know their bytes.
  auto record = [&](double length) {
    ASSERT_TRUE(tape_->OpenForRecording(name.c_str()));
    Run(0.0, length, 1.0 / 60);
  };
  record(30.0);
  tape_->SavePending(true);
  const std::string a = Bytes(name);
  record(40.0);
  tape_->SavePending(true);
  const std::string b = Bytes(name);
  // The two replays must differ, or the check in each round could not fail for a mixture of them.
  // It also relies on equal lengths giving equal bytes, which holds because cars, clock steps and
  // game times repeat exactly.
  ASSERT_NE(a, b);
  KillWhileSaving(
      12,
      [&] {
        // Has no exit of its own and saves the two lengths in turn until the process is killed, so
        // the replay under this name keeps being replaced by a different one.
        for (int i = 0;; ++i) {
          record(i % 2 == 0 ? 30.0 : 40.0);
          tape_->SavePending(true);
        }
      },
      [&](int round) {
        const std::string now = Bytes(name);
        // Whichever save was cut off, the name must hold all of A or all of B. Reading it back
        // then shows that the file also opens and that each of its frames can be read.
        EXPECT_TRUE(now == a || now == b) << "round " << round;
        ReplayTape back;
        std::vector<std::vector<EventRecord>> frames;
        EXPECT_TRUE(ReadBack(name, &back, &frames)) << "round " << round;
      });
  // A save killed midway may leave its temporary file behind, so it is removed here; a missing
  // file does no harm, as the result is ignored.
  std::remove(Path("kill.TMP").c_str());
}

}  // namespace
