// The demo race drawn headless on the harness's recording device: ten computer cars and the
// pace car racing, every presentation manager real. Each frame draws meshes (the track and
// the cars) and the 2D polygons of the display; two runs with one seed (the first game of a
// fresh process, and a second game after it) send the same sequence of draws with the same
// counts, so what is drawn depends on nothing but the script and the seed.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "engine/gfx/device/graphics_device.h"
#include "platform/gpu/recording_device.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"

namespace {

using harness::RaceHarness;

// One draw as compared across runs: the operation and its counts (resource calls and
// handles are left out: they follow what was loaded, not what is drawn).
struct Call {
  gpu::Op op;
  uint32_t args[4];
  bool operator==(const Call& o) const {
    return op == o.op && args[0] == o.args[0] && args[1] == o.args[1] && args[2] == o.args[2] && args[3] == o.args[3];
  }
};

bool IsDraw(gpu::Op op) { return op == gpu::Op::kDrawPrimitive || op == gpu::Op::kDrawIndexedPrimitive; }

struct Recorded {
  std::vector<Call> calls;
  int framesWithoutMeshes = 0;
  int framesWithoutPolygons = 0;
};

Recorded RecordRace(RaceHarness& h) {
  Recorded r;
  if (!h.BeginSession(harness::GreenRace(10))) return r;
  harness::StartRaceWithoutRaceControl();
  h.RunSeconds(3.0);
  auto* recording = dynamic_cast<gpu::RecordingSystem*>(GraphicsDevice::Global().System());
  if (recording == nullptr) return r;
  recording->Log().Clear();
  recording->Log().SetKeeping(true);
  // The callback runs where a frame decides its next state, before that frame draws: each
  // call sees what the frame before drew.
  h.RunFrames(1);
  recording->Log().Clear();
  bool first = true;
  h.RunFrames(31, [&](RaceHarness&) {
    if (first) {
      first = false;
      return RaceHarness::kGoOn;
    }
    size_t meshes = 0, polygons = 0;
    for (const gpu::RecordedCall& c : recording->Log().Calls()) {
      if (!IsDraw(c.op)) continue;
      meshes += c.op == gpu::Op::kDrawIndexedPrimitive;
      polygons += c.op == gpu::Op::kDrawPrimitive;
      Call call{c.op, {}};
      std::copy(std::begin(c.args), std::end(c.args), call.args);
      r.calls.push_back(call);
    }
    r.framesWithoutMeshes += meshes == 0;
    r.framesWithoutPolygons += polygons == 0;
    recording->Log().Clear();
    return RaceHarness::kGoOn;
  });
  recording->Log().SetKeeping(false);
  recording->Log().Clear();
  h.EndSession();
  return r;
}

// Records the race in a process of its own, a copy of this one before any game ran in it,
// and hands the draws back through a file.
std::vector<Call> RecordInChild(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    RaceHarness h;
    Recorded r;
    if (h.Start()) r = RecordRace(h);
    h.Finish();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      if (!r.calls.empty()) std::fwrite(r.calls.data(), sizeof(Call), r.calls.size(), f);
      std::fclose(f);
    }
    ::_exit(0);
  }
  std::vector<Call> calls;
  if (child < 0) return calls;
  ::waitpid(child, nullptr, 0);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    Call c;
    while (std::fread(&c, sizeof c, 1, f) == 1) calls.push_back(c);
    std::fclose(f);
  }
  std::remove(path.c_str());
  return calls;
}

// Own process: the child's race is the first game of a process, which the race run here
// after it must match.
TEST(HarnessRaceCalls, EveryFrameDrawsAndTwoRunsWithOneSeedRecordTheSameCalls) {
  char path[] = "/tmp/vortrek_race_calls_XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::vector<Call> other = RecordInChild(path);
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  const Recorded run = RecordRace(h);
  h.Finish();
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(run.framesWithoutMeshes, 0);
  EXPECT_EQ(run.framesWithoutPolygons, 0);
  ASSERT_EQ(other.size(), run.calls.size());
  size_t firstDifference = run.calls.size();
  for (size_t i = 0; i < run.calls.size() && firstDifference == run.calls.size(); ++i) {
    if (!(run.calls[i] == other[i])) firstDifference = i;
  }
  EXPECT_EQ(firstDifference, run.calls.size()) << "the runs differ from draw " << firstDifference;
}

}  // namespace
