// The game's replay tape recording a harness race: the race-control race of ten computer
// cars behind the pace car, recorded at fidelity 4 from both race queues and DynMan's cars.
// The tape's stopwatch runs on the frame clock, so one seed records one replay byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "race/event_queue.h"
#include "race/tests/race_control_plan.h"
#include "replay/recorded_car.h"
#include "replay/replay.h"
#include "replay/replay_tape.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;

constexpr int kFidelity = 4;
// Long enough for the field to roll off behind the pace car and for the staging ring (96
// frames of 1/24 s) to stream frames to the file before the save.
constexpr double kSeconds = 6.0;

struct Recording {
  std::string bytes;
  bool opened = false;
};

// One harness race recorded into `name` in the harness's folder; the saved file's bytes.
Recording RecordRace() {
  Recording out;
  HarnessOptions o;
  // A frame step below the fidelity's interval: the accumulators, not the frames, space the
  // samples.
  o.frameStep = 1.0 / 30.0;
  o.seed = 7;
  RaceHarness h(o);
  if (!h.Start() || !h.BeginSession(race_control_plan::TenCarRace(5))) return out;
  const std::string destination = h.GetDataFolder() + "/Race.Vcr";
  ReplayTape& tape = GetReplay().GetTape();
  tape.SetFidelity(kFidelity);
  h.RunSeconds(kSeconds, [&](RaceHarness&) {
    const double now = GetVidMan().GetGameTime();
    if (!out.opened) {
      // The recording's temporary file in the harness's own folder (the harness renews
      // Config when it ends).
      GetConfig().SetReplayDir((h.GetDataFolder() + "/").c_str());
      out.opened = tape.OpenForRecording(destination.c_str());
    }
    tape.Record(&GetFirstRaceEventQueue(), &GetSessionCars(), now);
    tape.Record(&GetSecondRaceEventQueue(), nullptr, now);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(1, [&](RaceHarness&) {
    tape.SavePending(true);
    return RaceHarness::kGoOn;
  });
  std::ifstream in(destination, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  out.bytes = s.str();
  return out;
}

TEST(HarnessReplayRecording, ATenCarRaceRecordsTheSameReplayTwice) {
  const Recording first = RecordRace();
  ASSERT_TRUE(first.opened);
  ASSERT_FALSE(first.bytes.empty());

  char pattern[] = "/tmp/vortrek_harness_vcr_XXXXXX";
  const int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(pattern, std::ios::binary) << first.bytes;
  ReplayTape back;
  const bool readable = back.OpenForPlayback(pattern, pattern);
  std::map<int, std::vector<float>> samples;
  std::vector<EventRecord> records;
  for (int i = 0; readable && i < static_cast<int>(back.GetFrames().size()); ++i) {
    ASSERT_TRUE(back.ReadFrame(i, &records)) << i;
    for (const EventRecord& r : records) {
      if (r.GetClass() == EventRecord::kClassState && r.GetType() == 0) samples[r.GetSubIndex()].push_back(r.GetArgumentFloat());
    }
  }
  const uint32_t frameCount = back.GetFrameCount();
  int entries[11] = {};
  for (int slot = 0; slot < 11; ++slot) entries[slot] = back.GetEntryCount(slot);
  back.Close();
  std::remove(pattern);
  ASSERT_TRUE(readable);
  EXPECT_GT(frameCount, 0u);

  // Every slot, the ten race cars and the pace car, has its entry and its samples, never
  // two within the fidelity's interval (less the half offset step a stored time may move).
  const double interval = ReplayTape::SampleInterval(kFidelity);
  for (int slot = 0; slot < 11; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(entries[slot], 1);
    ASSERT_GE(samples[slot].size(), 2u);
    for (size_t i = 1; i < samples[slot].size(); ++i) {
      EXPECT_GE(samples[slot][i] - samples[slot][i - 1], interval - 1e-4) << samples[slot][i];
    }
  }

  const Recording second = RecordRace();
  EXPECT_TRUE(second.bytes == first.bytes) << first.bytes.size() << " and " << second.bytes.size() << " bytes";
}

}  // namespace
