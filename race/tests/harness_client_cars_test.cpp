// A client's remote cars stand where the server's cars stand at the same time: a server's
// race is played again on a client, fed its records one server frame per client frame, and
// each car's place on the client is compared with the server's at the same game time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "race/tests/client_run.h"
#include "race/tests/race_control_plan.h"
#include "tests/harness/race_harness.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kCars = race_control_plan::kCars;
constexpr int kFrames = 1200;  // thirty seconds at 40 frames a second

// Each computer car's place, frame by frame.
using Places = std::vector<std::vector<Vec3f>>;

Vec3f PlaceOf(const harness::Snapshot& s, int slot) {
  for (const harness::CarSnapshot& c : s.cars) {
    if (c.slotId == slot) return c.position;
  }
  return Vec3f();
}

double Distance(const Vec3f& a, const Vec3f& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TEST(HarnessClientCars, ARemoteCarStandsWhereTheServersCarStoodAtThatTime) {
  for (const double frameStep : {1.0 / 40.0, 1.0 / 60.0}) {
    SCOPED_TRACE("frame " + std::to_string(frameStep));
    harness::HarnessOptions options;
    options.virtualController = false;
    options.frameStep = frameStep;
    RaceHarness h(options);
    ASSERT_TRUE(h.Start());
    const SessionPlan plan = race_control_plan::TenCarRace(2);
    ASSERT_TRUE(h.BeginSession(plan));
    client_run::SentRecords sent;
    Places server;
    const int frames = static_cast<int>(std::lround(kFrames * (1.0 / 40.0) / frameStep));
    h.RunFrames(frames, [&](RaceHarness& run) {
      sent.Capture();
      std::vector<Vec3f> places;
      const harness::Snapshot s = run.TakeSnapshot();
      for (int car = 0; car < kCars; ++car) places.push_back(PlaceOf(s, car));
      server.push_back(places);
      return RaceHarness::kGoOn;
    });
    h.EndSession();

    ASSERT_TRUE(h.BeginSession(client_run::ClientPlan(plan)));
    Places client;
    for (size_t k = 0; k <= sent.GetFrameCount(); ++k) {
      h.RunFrames(1, [&](RaceHarness& run) {
        std::vector<Vec3f> places;
        const harness::Snapshot s = run.TakeSnapshot();
        for (int car = 0; car < kCars; ++car) places.push_back(PlaceOf(s, car));
        client.push_back(places);
        sent.Hand(k);
        return RaceHarness::kGoOn;
      });
    }
    h.EndSession();
    client_run::LeaveClientRole();
    h.Finish();

    // The client's frame k + 1 runs at the server's frame k + 1's time with the server's
    // records up to frame k: from the second second on, each car stands where the server's
    // stood in that frame, within what a frame's extrapolation misses.
    std::vector<double> gaps, lagTimes;
    for (size_t k = static_cast<size_t>(1.0 / frameStep); k + 1 < server.size() && k + 1 < client.size(); ++k) {
      for (int car = 0; car < kCars; ++car) {
        // Cars that move at 20 m/s or more.
        const double speed = Distance(server[k + 1][car], server[k][car]) / frameStep;
        if (speed < 20.0) continue;
        gaps.push_back(Distance(client[k + 1][car], server[k + 1][car]));
        lagTimes.push_back(gaps.back() / speed);
      }
    }
    ASSERT_FALSE(gaps.empty());
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    const double worst = gaps.back();
    EXPECT_LT(worst, 0.5);
    std::sort(lagTimes.begin(), lagTimes.end());
    // Seven ticks behind (the field step's start) was 0.75 m at 40 frames a second.
    EXPECT_LT(median, 0.25) << gaps.size() << " samples, worst " << worst << " m, median lag "
                            << lagTimes[lagTimes.size() / 2] << " s";
  }
}

}  // namespace
