// The cars' graphics through whole sessions of the headless race harness: ten cars and the
// pace car load their graphics into the track scene, race with their trees following them and
// unload, twice in one process. Built with the sanitizers, this run shows that nothing of a
// session's cars is used after it ends or left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/scene/scene.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

int CountCarTrees(const Scene& scene) {
  int n = 0;
  for (Instance* i = scene.InstanceLists().firstTopLevel; i != nullptr; i = i->NextSibling()) {
    n += i->Name().rfind("SLOT", 0) == 0;
  }
  return n;
}

std::vector<VehicleSlot*> FieldAndPaceCar() {
  DynMan& dyn = GetDynMan();
  std::vector<VehicleSlot*> slots;
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) slots.push_back(dyn.GetListEntry(i));
  if (VehicleSlot* pace = dyn.GetPaceCar(0)) slots.push_back(pace);
  return slots;
}

TEST(HarnessVehicleGraphics, TenCarsAndThePaceCarLoadRaceAndUnloadTwice) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  // Ten computer cars in a green race.
  const SessionPlan plan = harness::GreenRace(10);
  int sceneInstances = -1;
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    ASSERT_TRUE(h.BeginSession(plan));
    harness::StartRaceWithoutRaceControl();
    Scene* scene = GetVidMan().GetTrackScene();
    ASSERT_NE(scene, nullptr);
    const std::vector<VehicleSlot*> cars = FieldAndPaceCar();
    ASSERT_EQ(cars.size(), 11u);
    // Every car's tree stands in the scene once; the second session holds no more than the
    // first did.
    EXPECT_EQ(CountCarTrees(*scene), 11);
    if (sceneInstances < 0) sceneInstances = scene->GetInstanceCount();
    EXPECT_EQ(scene->GetInstanceCount(), sceneInstances);
    std::vector<Vec3f> start;
    for (VehicleSlot* slot : cars) start.push_back(slot->GetVehicle().GetPosition());

    h.RunSeconds(3.0);

    // The field has left the grid, and each car's root stands where its graphics put it.
    int moved = 0;
    for (size_t c = 0; c < cars.size(); ++c) {
      SCOPED_TRACE(c);
      Vehicle& car = cars[c]->GetVehicle();
      const VehicleGraphics& g = car.GetGraphics();
      Instance* root = g.GetRootInstance();
      ASSERT_NE(root, nullptr);
      moved += Length(car.GetPosition() - start[c]) > 5.0f;
      EXPECT_LT(Length(root->Position() - g.GetInstancePosition()), 1e-4f);
    }
    EXPECT_EQ(moved, 10);
    h.EndSession();
    for (int id = 0; id < DynMan::kSlots; ++id) {
      EXPECT_EQ(GetDynMan().GetSlotById(id)->GetVehicle().GetGraphics().GetRootInstance(), nullptr) << id;
    }
    if (Scene* after = GetVidMan().GetTrackScene()) {
      EXPECT_EQ(CountCarTrees(*after), 0);
    }
  }
  h.Finish();
}

}  // namespace
