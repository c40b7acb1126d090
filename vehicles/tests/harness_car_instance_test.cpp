// Each car of a session stands in the loaded track scene as an instance tree of its own,
// read from its graphics template: the simplified model's set-up reads the body's box, its
// floor and the wheel centres from these meshes and hands the root its probe segments; the
// session's end takes the trees out again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/probe/probe_table.h"
#include "engine/gfx/scene/scene.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/demo_car.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

Instance* Child(Instance* root, const char* name) {
  for (Instance* c = root->FirstChild(); c != nullptr; c = c->NextSibling()) {
    if (c->Name() == name) return c;
  }
  return nullptr;
}

bool InTopLevel(const Scene& scene, const Instance* instance) {
  for (Instance* i = scene.InstanceLists().firstTopLevel; i != nullptr; i = i->NextSibling()) {
    if (i == instance) return true;
  }
  return false;
}

TEST(HarnessCarInstance, EveryCarHasItsTreeInTheTrackSceneForTheSession) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  // The player's car on the full model, two computer cars.
  SessionPlan plan{{kModeFullModel, kModeSimplified, kModeSimplified}};
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session);
    ASSERT_TRUE(h.BeginSession(plan));
    Scene* scene = GetVidMan().GetTrackScene();
    ASSERT_NE(scene, nullptr);
    DynMan& dyn = GetDynMan();
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      SCOPED_TRACE(i);
      VehicleSlot* slot = dyn.GetListEntry(i);
      Vehicle& car = slot->GetVehicle();
      const VehicleGraphics& g = car.GetGraphics();
      Instance* root = g.GetRootInstance();
      ASSERT_NE(root, nullptr);
      char name[16];
      std::snprintf(name, sizeof name, "SLOT%03d", slot->GetSlotId());
      EXPECT_EQ(root->Name(), name);
      EXPECT_TRUE(InTopLevel(*scene, root));
      // The body's box and floor from its mesh.
      ASSERT_TRUE(g.GetPart(VehicleGraphics::kPartBody).present);
      EXPECT_NEAR(g.GetBoxHigh().z - g.GetBoxLow().z, demo_car::kLength, 1e-4);
      EXPECT_NEAR(g.GetBoxHigh().x - g.GetBoxLow().x, demo_car::kWidth, 1e-4);
      EXPECT_NEAR(g.GetBoxHigh().y, demo_car::kRoofHeight, 1e-4);
      EXPECT_NEAR(g.GetFloorHeight(), demo_car::kBodyBottom, 1e-4);
      // Each wheel its own child at its hub; the set-up keeps the described track and base.
      const char* tires[4] = {"LFTIRE", "RFTIRE", "LRTIRE", "RRTIRE"};
      for (int w = 0; w < 4; ++w) {
        Instance* tire = Child(root, tires[w]);
        ASSERT_NE(tire, nullptr) << w;
        const Vec3d hub = demo_car::Wheels()[size_t(w)].hub;
        EXPECT_NEAR(tire->Position().x, hub.x, 1e-5) << w;
        EXPECT_NEAR(tire->Position().y, hub.y, 1e-5) << w;
        EXPECT_NEAR(tire->Position().z, hub.z, 1e-5) << w;
        EXPECT_NEAR(g.GetWheelCentre(w).x, hub.x, 1e-4) << w;
        EXPECT_NEAR(g.GetWheelCentre(w).z, hub.z, 1e-4) << w;
      }
      // The 13 probes run from the body origin to the probe points.
      ASSERT_NE(root->probes, nullptr);
      ASSERT_EQ(root->probes->Count(), Vehicle::kProbes);
      for (int p = 0; p < Vehicle::kProbes; ++p) {
        const Probe& probe = root->probes->probes[size_t(p)];
        const Vec3f b = car.GetProbe(p) - car.GetGraphicsOffset();
        EXPECT_NEAR(Length(probe.a + car.GetGraphicsOffset()), 0.0f, 1e-5f) << p;
        EXPECT_NEAR(Length(probe.b - b), 0.0f, 1e-5f) << p;
      }
    }
    h.EndSession();
    for (int s = 0; s < 3; ++s) EXPECT_EQ(dyn.GetSlotById(s)->GetVehicle().GetGraphics().GetRootInstance(), nullptr);
  }
  h.Finish();
}

}  // namespace
