// Traffic on the demo oval in the headless harness, on the simplified car model: a faster
// car catches a slower one and passes it without contact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "ai/ai_db.h"
#include "tests/harness/ai_race.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::AIStepFrames;
using harness::RaceHarness;

TEST(AITrafficHarness, AFasterCarCatchesAndPassesASlowerOneWithinThreeLaps) {
  RaceHarness h(AIStepFrames(21));
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(harness::GreenRace(2)));
  harness::StartRaceWithoutRaceControl();
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetVehicleCount(), 2);
  VehicleSlot& fast = *dyn.GetSlot(0);
  VehicleSlot& slow = *dyn.GetSlot(1);
  const float lap = GetAIDatabase().GetLapLength();
  // The slow car 80 m ahead on the front straight, both under way.
  harness::PlaceCar(slow, *harness::MainWaypointAt(200.0f), 0.0f, 40.0f);
  harness::PlaceCar(fast, *harness::MainWaypointAt(120.0f), 0.0f, 40.0f);
  const auto hold = [&] {
    fast.referenceFactor[0] = 1.05f;
    slow.referenceFactor[0] = 0.95f;
  };
  hold();
  // The fast car's progress less the slow car's, from 80 m behind.
  float ahead = -80.0f, last = fast.track.lapDistance - slow.track.lapDistance;
  // A car-to-car contact stamps each driver's last contact time.
  int contacts = 0;
  float lastContact[2] = {fast.traffic.lastContactTime, slow.traffic.lastContactTime};
  float closest = 1e9f;
  std::map<int, int> relations;
  const double seconds = 3.0 * 28.0;
  for (double t = 0.0; t < seconds && ahead < 10.0f; t += h.GetFrameStep()) {
    h.RunFrames(1);
    hold();
    float d = fast.track.lapDistance - slow.track.lapDistance;
    float step = d - last;
    if (step > 0.5f * lap) step -= lap;
    if (step < -0.5f * lap) step += lap;
    ahead += step;
    last = d;
    const float apart = Length(fast.GetVehicle().GetPosition() - slow.GetVehicle().GetPosition());
    closest = std::min(closest, apart);
    for (VehicleSlot* car : {&fast, &slow}) {
      float& seen = lastContact[car == &fast ? 0 : 1];
      if (car->traffic.lastContactTime != seen) ++contacts;
      seen = car->traffic.lastContactTime;
    }
    ++relations[fast.traffic.rivals[slow.GetSlotId()].state];
  }
  std::printf("[ figures ] closest %.1f m; relations:", closest);
  for (const auto& [state, frames] : relations) std::printf(" %d:%d", state, frames);
  std::printf("\n");
  EXPECT_GE(ahead, 10.0f) << "the faster car never got by";
  EXPECT_EQ(contacts, 0);
  h.EndSession();
  h.Finish();
}

}  // namespace
