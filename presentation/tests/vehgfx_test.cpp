// The demo car's graphics in the track scene on the recording device: loading in every
// slot, a car without its root, view modes, wheels, the steering wheel, level of detail,
// lights, parts, Restart and Unload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/vehicle_sounds.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/scene/scene.h"
#include "engine/util/tests/temp_folder.h"
#include "player/plrfile.h"
#include "presentation/tests/error_capture.h"
#include "presentation/render.h"
#include "presentation/tests/vehgfx_fixture.h"
#include "presentation/vehgfx.h"
#include "replay/replay.h"
#include "presentation/vehgfx_damage.h"
#include "presentation/weather.h"
#include "race/event_queue.h"
#include "shell/call_log.h"
#include "shell/vidman.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

double& TestClock() {
  static double clock = 0.0;
  return clock;
}
double ReadTestClock() { return TestClock(); }

class VehicleGraphicsDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(demo_.ok);
    scene_ = demo_.scene;
    TestClock() = 0.0;
  }

  static VehicleSlot& Slot(int id) { return VehicleGraphicsDemoScene::Slot(id); }
  static VehicleGraphics& Graphics(int id) { return VehicleGraphicsDemoScene::Graphics(id); }
  static VehicleGraphics& LoadCar(int id) { return VehicleGraphicsDemoScene::LoadCar(id, ReadTestClock); }
  static bool Drawn(const Instance* i) { return i != nullptr && (i->Flags() & instance_flags::kNotDrawn) == 0; }
  static bool Updated(const Instance* i) { return i != nullptr && (i->Flags() & instance_flags::kNotUpdated) == 0; }
  static int FrameOf(const Instance* i) {
    for (const MeshSection& s : i->GetMesh(0)->sections) {
      if (s.material != nullptr && s.material->Stages()[0].frameCount > 1) return s.textureFrame;
    }
    return -2;
  }

  VehicleGraphicsDemoScene demo_;
  Scene* scene_ = nullptr;
};

TEST_F(VehicleGraphicsDemo, TheDemoCarLoadsInEverySlotAndLeavesOnUnload) {
  const int bindsBefore = GetDynObjectManager().GetPartBindCount();
  for (int id = 0; id <= VehicleSlot::kPaceCarSlot; ++id) {
    SCOPED_TRACE(id);
    VehicleGraphics& g = LoadCar(id);
    Instance* root = g.GetRootInstance();
    ASSERT_NE(root, nullptr);
    char name[16];
    std::snprintf(name, sizeof(name), "SLOT%03d", id);
    EXPECT_EQ(root->Name(), name);
    EXPECT_TRUE(Drawn(root) && Updated(root));
    uint32_t special = 0;
    root->GetSpecial(&special, instance_flags::kSpecial1);
    EXPECT_EQ(special, static_cast<uint32_t>(id) | VehicleGraphics::kRootSpecialFlag);
    for (int n = 0; n < VehicleGraphics::kWheels; ++n) {
      const VehicleGraphics::WheelRecord& w = g.GetWheelRecord(n);
      ASSERT_NE(w.tire.instance, nullptr);
      ASSERT_NE(w.spindle.instance, nullptr);
      EXPECT_EQ(w.tire.instance->Parent(), root);
      EXPECT_NE(w.glow[0], nullptr);  // the spindle's disc
      EXPECT_GT(w.size, 0.0f);
      EXPECT_TRUE(g.HasWheelCentres());
      EXPECT_EQ(g.GetWheelCentre(n).x, w.tire.position.x);
    }
    // Left wheels on the left (+x), front wheels in front (-z).
    EXPECT_GT(g.GetWheelCentre(0).x, 0.0f);
    EXPECT_LT(g.GetWheelCentre(1).x, 0.0f);
    EXPECT_LT(g.GetWheelCentre(0).z, g.GetWheelCentre(2).z);
    for (int n : {VehicleGraphics::kSuspension, VehicleGraphics::kHelmet, VehicleGraphics::kLeftArm,
                  VehicleGraphics::kRightArm, VehicleGraphics::kWheel, VehicleGraphics::kBrakeLight,
                  VehicleGraphics::kRainLight, VehicleGraphics::kBackfire}) {
      EXPECT_NE(g.GetNamedInstance(n), nullptr) << VehicleGraphics::kNamedInstances[n];
    }
    EXPECT_EQ(g.GetCockpitInstance() != nullptr, id == 0);  // the car driven here only
    EXPECT_NE(g.GetPartRecord(6)->instance, nullptr);       // DEBRIS0
    EXPECT_EQ(g.GetPartRecord(4)->instance, nullptr);       // no front wing
    EXPECT_TRUE(g.GetPart(VehicleGraphics::kPartBody).present);
    EXPECT_LT(g.GetFloorHeight(), g.GetBoxHigh().y);
    EXPECT_GE(g.GetDeformablePartCount(), 1);
  }
  EXPECT_EQ(GetDynObjectManager().GetPartBindCount(), bindsBefore + 11);
  for (int id = 0; id <= VehicleSlot::kPaceCarSlot; ++id) {
    Graphics(id).Unload();
    char name[16];
    std::snprintf(name, sizeof(name), "SLOT%03d", id);
    EXPECT_EQ(scene_->FindInstance(name), nullptr) << name;
    EXPECT_EQ(Graphics(id).GetRootInstance(), nullptr);
  }
}

// Loads slot `id` with the first stock car's entry whose template is replaced by `text`.
VehicleGraphics& LoadWithTemplate(int id, const std::string& templatePath, const char* text) {
  FILE* f = std::fopen(templatePath.c_str(), "w");
  std::fputs(text, f);
  std::fclose(f);
  VehicleGraphicsDemoScene::Slot(id).SetDefinition(0);
  const_cast<VehicleDefinition*>(GetVehicleList().GetDefinition(0))->graphicsFile = templatePath;
  VehicleGraphics& g = VehicleGraphicsDemoScene::Graphics(id);
  g.Load(true);
  return g;
}

// Every call a race makes, on a car however little of it was found.
void RunEverything(VehicleGraphics& g) {
  for (int mode = 0; mode <= 4; ++mode) g.SetViewMode(mode, true);
  for (int part = -1; part <= VehicleGraphics::kPartNumbers; ++part) g.SetPartDetached(part, true);
  g.UpdateWheelBlur(0, 100.0f);
  g.SetWheelPose(1, Vec3f(1, 0, 0), 0.5f, 0.1f, 0.0f);
  g.SetSteering(0.5f);
  g.UpdateFlaps(30.0f);
  g.SetHelmetTilt(0.1f);
  g.StartBackfire();
  g.Update();
  g.AddImpact(1.0f, Vec3f(), Vec3f(0.1f, 0, 0));
  g.ReplayDamage(0.0f);
  g.Restart(false);
  g.Restart(true);
  uint8_t packed[VehicleGraphics::kPackedStateSize];
  g.PackState(packed);
}

TEST_F(VehicleGraphicsDemo, ACarWithoutItsRootTracesAndRunsOn) {
  ErrorCapture errors;
  VehicleGraphics& g = LoadWithTemplate(3, demo_.save / "NOROOT.GEN",
                                        "INSTANCE=OTHER<ID>\n{\n  MOVEABLE=TRUE\n  MESHFILE=<VEHDIR>STOCKHULL.MTS\n}\n");
  EXPECT_NE(errors.Text().find("Could not find instance \"SLOT003\""), std::string::npos) << errors.Text();
  EXPECT_EQ(g.GetRootInstance(), nullptr);
  RunEverything(g);
  g.Unload();
  // A slot without a vehicle entry has nothing to load and says nothing.
  ErrorCapture quiet;
  Slot(4).ResetIdentity();
  Graphics(4).Load(true);
  EXPECT_EQ(Graphics(4).GetRootInstance(), nullptr);
  EXPECT_EQ(quiet.Text(), "");
  RunEverything(Graphics(4));
}

TEST_F(VehicleGraphicsDemo, ACarWithOnlyItsRootLoadsAndRuns) {
  ErrorCapture errors;
  VehicleGraphics& g = LoadWithTemplate(5, demo_.save / "BARE.GEN",
                                        "INSTANCE=SLOT<ID>\n{\n  MOVEABLE=TRUE\n  MESHFILE=<VEHDIR>STOCKHULL.MTS\n}\n");
  ASSERT_NE(g.GetRootInstance(), nullptr);
  EXPECT_EQ(g.GetWheelRecord(0).tire.instance, nullptr);
  EXPECT_EQ(g.GetNamedInstance(VehicleGraphics::kLeftArm), nullptr);
  RunEverything(g);
  EXPECT_EQ(g.GetViewMode(), 4);
  // Only the paint has nothing to go on (no paint materials in this template).
  EXPECT_EQ(errors.Text().find("Could not find"), std::string::npos) << errors.Text();
  EXPECT_EQ(errors.Text().find("Unable to read"), std::string::npos) << errors.Text();
}

TEST_F(VehicleGraphicsDemo, ViewModesShowHideAndSwitchTheSound) {
  VehicleGraphics& g = LoadCar(0);
  PlayerFile& profile = GetPlayerFile();
  Instance* root = g.GetRootInstance();
  Instance* cockpit = g.GetCockpitInstance();
  Instance* frontTire = g.GetWheelRecord(0).tire.instance;
  Instance* rearTire = g.GetWheelRecord(2).tire.instance;
  Instance* wheel = g.GetNamedInstance(VehicleGraphics::kWheel);
  Instance* arm = g.GetNamedInstance(VehicleGraphics::kLeftArm);
  Instance* suspension = g.GetNamedInstance(VehicleGraphics::kSuspension);
  Instance* intact = scene_->FindInstance("INTACT", root);
  Instance* partOff = scene_->FindInstance("PARTOFF", root);
  ASSERT_NE(intact, nullptr);
  ASSERT_NE(partOff, nullptr);
  const struct Case {
    const char* name;
    int mode, dash, arms;
    bool wheelsShown, driverShown, partOff;
    bool rootUpdated, cockpit, front, rear, steering, arm, suspension, intact, partOffShown, inside;
  } cases[] = {
      {"outside", 0, 0, 0, true, true, false, true, false, true, true, true, true, true, true, false, false},
      {"outside, no wheels, no driver", 0, 0, 0, false, false, false, true, false, false, false, true, false, true, true, false, false},
      {"outside, a part off", 0, 0, 0, true, true, true, true, false, true, true, true, true, true, false, true, false},
      {"in car, plain", 1, 0, 0, true, true, false, false, true, false, false, false, false, false, false, false, true},
      {"in car, dash and arms", 1, 1, 2, true, true, false, false, true, true, false, true, true, true, false, false, true},
      {"in car, wheel only", 1, 0, 1, true, true, false, false, true, false, false, true, false, false, false, false, true},
      {"in car, every front part", 2, 0, 0, true, true, false, false, true, true, false, true, true, true, true, false, true},
      {"in car, every front part, a part off", 2, 0, 0, true, true, true, false, true, true, false, true, true, true, false, true, true},
      {"simple", 3, 0, 0, true, true, false, true, false, false, false, false, true, false, false, false, true},
  };
  for (const Case& c : cases) {
    profile.graphics.inCarDash.Set(c.dash);
    profile.graphics.cockpitArms.Set(c.arms);
    g.SetWheelsShown(c.wheelsShown);
    g.SetDriverShown(c.driverShown);
    g.SetPartDetached(6, c.partOff);
    g.SetViewMode(c.mode, true);
    EXPECT_TRUE(Drawn(root)) << c.name;
    EXPECT_EQ(Updated(root), c.rootUpdated) << c.name;
    EXPECT_EQ(Drawn(cockpit), c.cockpit) << c.name;
    EXPECT_EQ(Drawn(frontTire), c.front) << c.name;
    EXPECT_EQ(Drawn(rearTire), c.rear) << c.name;
    EXPECT_EQ(Drawn(wheel), c.steering) << c.name;
    EXPECT_EQ(Drawn(arm), c.arm) << c.name;
    EXPECT_EQ(Drawn(suspension), c.suspension) << c.name;
    EXPECT_EQ(Drawn(intact), c.intact) << c.name;
    EXPECT_EQ(Drawn(partOff), c.partOffShown) << c.name;
    EXPECT_EQ(Slot(0).GetVehicle().GetSounds().IsInside(), c.inside) << c.name;
  }
  g.SetPartDetached(6, false);
  g.SetWheelsShown(true);
  g.SetDriverShown(true);
  // Unchanged without force does nothing; mode 4 is stored and changes nothing.
  g.SetViewMode(0, true);
  frontTire->SetVisible(0, 0, 0, 0);
  g.SetViewMode(0, false);
  EXPECT_FALSE(Drawn(frontTire));
  g.SetViewMode(4, false);
  EXPECT_EQ(g.GetViewMode(), 4);
  EXPECT_FALSE(Drawn(frontTire));
  g.SetViewMode(0, false);
  EXPECT_TRUE(Drawn(frontTire));
  // A car that is not driven is always the simple shell.
  Slot(0).SetInputControl(false);
  EXPECT_EQ(g.GetViewMode(), 3);
  g.SetViewMode(0, true);
  EXPECT_EQ(g.GetViewMode(), 3);
  Slot(0).SetInputControl(true);  // the slot outlives the test
}

TEST_F(VehicleGraphicsDemo, WheelBlurPosesAndTheSteeringWheel) {
  VehicleGraphics& g = LoadCar(1);
  Instance* tire = g.GetWheelRecord(0).tire.instance;
  const struct {
    float speed;
    int state;
  } blur[] = {{0.0f, 0}, {15.99f, 0}, {16.0f, 1}, {-63.9f, 1}, {64.0f, 2}, {-500.0f, 2}, {1.0f, 0}};
  for (const auto& b : blur) {
    g.UpdateWheelBlur(0, b.speed);
    EXPECT_EQ(g.GetWheelRecord(0).blur, b.state) << b.speed;
  }
  // Frames are set on a change only: an unchanged state leaves what the tire shows.
  for (MeshSection& s : tire->GetMesh(0)->sections) s.textureFrame = 5;
  g.UpdateWheelBlur(0, 2.0f);
  EXPECT_EQ(FrameOf(tire), 5);
  g.SetWheelMaterialSet(2);  // every state unknown: the next call sets the frames
  g.UpdateWheelBlur(0, 2.0f);
  EXPECT_EQ(FrameOf(tire), 2);  // the tread shows the material set

  // Matrix to angles, with the |m5| = 1 rule.
  Mat3f general;
  EulerToMatrix(EulerAngles{0.3f, 0.2f, 0.1f}, general);
  const Vec3f back = VehicleGraphics::MatrixAngles(general);
  EXPECT_NEAR(back.x, 0.3f, 1e-5f);
  EXPECT_NEAR(back.y, 0.2f, 1e-5f);
  EXPECT_NEAR(back.z, 0.1f, 1e-5f);
  Mat3f lock = Mat3f::Zero();
  lock.m[5] = 1.0f;
  lock.m[0] = 0.0f;
  lock.m[6] = -1.0f;
  const Vec3f locked = VehicleGraphics::MatrixAngles(lock);
  EXPECT_NEAR(locked.x, -1.5707964f, 1e-6f);
  EXPECT_NEAR(locked.y, std::atan2(1.0f, 0.0f), 1e-6f);
  EXPECT_EQ(locked.z, 0.0f);
  g.SetWheelMatrices(1, Vec3f(0.8f, 0.3f, -1.4f), general, Mat3f());
  EXPECT_NEAR(g.GetWheelRecord(1).tireAngles.x, 0.3f, 1e-5f);
  EXPECT_EQ(g.GetWheelRecord(1).spindleAngles.x, 0.0f);

  // A wheel posed with a spin turns its tire about the spindle's first axis.
  g.SetWheelPose(2, Vec3f(0.8f, 0.3f, 1.4f), 0.7f, 0.0f, 0.0f);
  EXPECT_NEAR(g.GetWheelRecord(2).tireAngles.x, 0.7f, 1e-5f);
  EXPECT_EQ(g.GetWheelRecord(2).tire.position.z, 1.4f);

  // The steering wheel: a car's filtered steer settles at the input, 120 degrees at 1.
  g.SetSteering(1.0f);
  for (int i = 0; i < 600; ++i) g.Update();
  const Vec3f turn = g.GetNamedInstance(VehicleGraphics::kWheel)->Orientation();
  const float angle = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z);
  EXPECT_NEAR(angle, 2.0943952f, 1e-3f);
}

TEST_F(VehicleGraphicsDemo, LevelOfDetailScalesOnceAndRestartUndoesTheFactor) {
  VehicleGraphics& g = LoadCar(2);
  Mesh* body = g.GetNamedInstance(VehicleGraphics::kBody)->GetMesh(0);
  const float base = body->lodOut;
  g.SetLODMultiplier(2.0f);
  g.SetLODMultiplier(2.0f);
  EXPECT_FLOAT_EQ(body->lodOut, base * 2.0f);
  g.Restart(true);
  EXPECT_FLOAT_EQ(body->lodOut, base);
  g.SetLODMultiplier(0.5f);  // a retired car
  EXPECT_FLOAT_EQ(body->lodOut, base * 0.5f);
  g.Restart(true);
  EXPECT_FLOAT_EQ(body->lodOut, base);
}

// Render's car detail on the demo cars: a car whose flag drops takes the reduced form (its
// tree held at the coarsest level of detail, no shadow); a view mode applied meanwhile
// lifts it until the next frame's detail reduces the car again; a flag back to full
// re-applies the view mode; flags that stay change nothing; a Restart leaves the form.
TEST_F(VehicleGraphicsDemo, RenderPutsFarCarsInTheReducedForm) {
  GetPlayerFile().graphics.shadows.Set(3);
  VehicleGraphics& g = LoadCar(1);
  LoadCar(0);
  Instance* root = g.GetRootInstance();
  Instance* tire = g.GetWheelRecord(0).tire.instance;
  ASSERT_NE(root, nullptr);
  // The demo car casts no shadow of its own: the root is given one to watch.
  if (root->ShadowObject() == nullptr) {
    ASSERT_EQ(root->AddShadowObject(root->FirstMesh(), nullptr), 0);
  }
  ASSERT_NE(root->ShadowObject(), nullptr);
  auto held = [&] { return root->IsLodHeld() && tire->IsLodHeld(); };
  auto shadow = [&] { return root->ShadowObject()->IsEnabled(); };
  g.SetViewMode(0, true);
  ASSERT_FALSE(held());
  ASSERT_TRUE(shadow());

  Render& render = GetRender();
  render.Restart();
  const uint8_t reduceOne[2] = {1, 0}, bothFull[2] = {1, 1};
  render.ApplyCarDetail(reduceOne, 2);
  EXPECT_FALSE(render.IsFullDetail(1));
  EXPECT_TRUE(held());
  EXPECT_FALSE(shadow());
  EXPECT_FALSE(Graphics(0).GetRootInstance()->IsLodHeld());
  g.SetPartDetached(6, true);  // applies the view mode, forced
  g.SetPartDetached(6, false);
  EXPECT_FALSE(held());
  render.ApplyCarDetail(reduceOne, 2);
  EXPECT_TRUE(held());
  EXPECT_FALSE(shadow());

  render.ApplyCarDetail(bothFull, 2);
  EXPECT_TRUE(render.IsFullDetail(1));
  EXPECT_FALSE(held());
  EXPECT_TRUE(shadow());
  // Unchanged flags leave a full car as it is.
  root->SetShadowEnabled(false, 0, 0);
  render.ApplyCarDetail(bothFull, 2);
  EXPECT_FALSE(shadow());

  render.ApplyCarDetail(reduceOne, 2);
  g.Restart(true);
  EXPECT_FALSE(held());
  EXPECT_TRUE(shadow());
  render.Restart();
  GetPlayerFile().ResetKeys();
}

TEST_F(VehicleGraphicsDemo, LightsFollowBrakesLightLevelBlinkAndBackfire) {
  VehicleGraphics& g = LoadCar(1);
  g.Restart(true);
  Instance* brake = g.GetNamedInstance(VehicleGraphics::kBrakeLight);
  Instance* rain = g.GetNamedInstance(VehicleGraphics::kRainLight);
  Instance* flare = g.GetNamedInstance(VehicleGraphics::kBackfire);
  g.Update();
  EXPECT_EQ(FrameOf(brake), 0);
  g.SetBrakeWanted(true);
  g.Update();
  EXPECT_EQ(FrameOf(brake), 1);
  for (MeshSection& s : brake->GetMesh(0)->sections) s.textureFrame = 7;
  g.Update();
  EXPECT_EQ(FrameOf(brake), 7);  // no change of the flag: untouched
  // Daylight: off; dark: on; blinking by the game time.
  EXPECT_FALSE(g.IsRainLightOn());
  GetWeather().SetSunLight(0.0f);
  g.Update();
  EXPECT_TRUE(g.IsRainLightOn());
  EXPECT_EQ(FrameOf(rain), 1);
  GetWeather().SetSunLight(1.0f);
  g.SetRainLightBlink(true);
  TestClock() = 10.2;
  g.Update();
  EXPECT_FALSE(g.IsRainLightOn());
  TestClock() = 10.5;
  g.Update();
  EXPECT_TRUE(g.IsRainLightOn());
  // Backfire frames with the elapsed time up to 32, then back to 0.
  GetPlayerFile().graphics.backfireAnimSpeed.Set(16.0f);
  g.Restart(true);
  TestClock() = 20.0;
  g.StartBackfire();
  const struct {
    double t;
    int frame;
  } frames[] = {{20.0, 0}, {20.1, 2}, {21.0, 16}, {21.99, 32}, {22.0, 0}, {25.0, 0}};
  for (const auto& f : frames) {
    TestClock() = f.t;
    g.Update();
    EXPECT_EQ(g.GetBackfireFrame(), f.frame) << f.t;
    EXPECT_EQ(FrameOf(flare), f.frame) << f.t;
  }
  // Each car's headlight threshold lies within [0.01, 0.15].
  for (int i = 0; i < 50; ++i) {
    g.Restart(true);
    EXPECT_GE(g.GetHeadlightThreshold(), 0.01f);
    EXPECT_LE(g.GetHeadlightThreshold(), 0.15f);
  }
}

// A brake disc's glow is its vertices' alpha, which must reach the device's draw copy (the
// rebuild of the copy would otherwise put the material's alpha back).
TEST_F(VehicleGraphicsDemo, BrakeDiscGlowReachesTheDrawCopy) {
  VehicleGraphics& g = LoadCar(1);
  Mesh* disc = g.GetWheelRecord(0).glow[0];
  ASSERT_NE(disc, nullptr);
  for (float level : {0.5f, 0.0f, 1.0f}) {
    SCOPED_TRACE(level);
    g.SetWheelGlow(0, level);
    g.Update();
    const uint32_t alpha = static_cast<uint32_t>(level * 254.0f + 0.5f);
    int checked = 0;
    for (const MeshSection& s : disc->sections) {
      ASSERT_NE(s.buffers, nullptr);
      for (const DeviceVertex& d : s.buffers->vertices) {
        EXPECT_EQ(d.diffuse >> 24, alpha);
        ++checked;
      }
      for (const MeshVertex& v : s.vertices) EXPECT_EQ(v.colour >> 24, alpha);
    }
    EXPECT_GT(checked, 0);
  }
}

TEST_F(VehicleGraphicsDemo, PartsDetachReattachAndRestartPutsThemBack) {
  VehicleGraphics& g = LoadCar(1);
  Instance* root = g.GetRootInstance();
  const VehicleGraphics::WheelRecord& w = g.GetWheelRecord(1);
  Instance* tire = w.tire.instance;
  Instance* spindle = w.spindle.instance;
  const Vec3f place = tire->Position();
  const int releases = GetDynObjectManager().GetPartReleaseCount();
  g.UpdateWheelBlur(1, 100.0f);
  EXPECT_EQ(g.DetachedParts(), 0u);
  g.SetPartDetached(1, true);
  EXPECT_TRUE(g.IsPartDetached(1));
  EXPECT_EQ(g.DetachedParts(), 1u << 1);
  EXPECT_TRUE(g.IsAnyPartOff());
  EXPECT_NE(tire->Parent(), root);
  EXPECT_NE(spindle->Parent(), root);
  EXPECT_TRUE(Drawn(tire));
  EXPECT_FALSE(Drawn(spindle));
  EXPECT_EQ(tire->Position().y, -FLT_MAX);
  EXPECT_EQ(w.blur, 0);
  g.SetPartDetached(1, false);
  EXPECT_FALSE(g.IsPartDetached(1));
  EXPECT_EQ(g.DetachedParts(), 0u);
  EXPECT_EQ(tire->Parent(), root);
  EXPECT_EQ(spindle->Parent(), root);
  EXPECT_TRUE(Drawn(spindle));
  EXPECT_EQ(tire->Position().y, place.y);
  EXPECT_EQ(GetDynObjectManager().GetPartReleaseCount(), releases + 2);
  g.SetPartDetached(1, false);  // attached already: nothing
  EXPECT_EQ(GetDynObjectManager().GetPartReleaseCount(), releases + 2);
  // Debris likewise; numbers outside the table do nothing.
  g.SetPartDetached(7, true);
  g.SetPartDetached(-1, true);
  g.SetPartDetached(18, true);
  g.SetPartDetached(4, true);  // no front wing on the demo car
  int detached = 0;
  for (int p = 0; p < VehicleGraphics::kPartNumbers; ++p) detached += g.IsPartDetached(p) ? 1 : 0;
  EXPECT_EQ(detached, 1);
  EXPECT_EQ(g.DetachedParts(), 1u << 7);
  // Restart puts everything back; without keepDamage cars in update modes 0 and 1 post the
  // damage-reset event, a networked car does not.
  EventQueue& queue = GetSecondRaceEventQueue();
  queue.Clear();
  g.Restart(false);
  EXPECT_FALSE(g.IsPartDetached(7));
  EXPECT_EQ(g.DetachedParts(), 0u);
  ASSERT_EQ(queue.GetCount(), 1);
  EXPECT_EQ(queue.GetSlot(queue.GetFirstIndex()).GetClass(), 2);
  EXPECT_EQ(queue.GetSlot(queue.GetFirstIndex()).GetType(), 8);
  Slot(1).GetVehicle().SetControlMode(2, 0);
  g.Restart(false);
  EXPECT_EQ(queue.GetCount(), 1);
  queue.Clear();
}

// The dynamic-object manager's frame update hands every registered car to its graphics: the
// root at the car's pose, each wheel from the simplified model's record (spin, steer, blur),
// the brake request and the steering input.
TEST_F(VehicleGraphicsDemo, TheFrameUpdateDrawsEveryRegisteredCar) {
  VehicleGraphics& g = LoadCar(1);
  Vehicle& car = Slot(1).GetVehicle();
  Mat3f orientation;
  EulerToMatrix(EulerAngles{0.0f, 0.5f, 0.0f}, orientation);
  const Vec3f position(12.0f, 1.5f, -40.0f);
  car.SetMotion(position, orientation, Vec3f(0.0f, 0.0f, 30.0f));
  car.SetControls(0.0f, 0.6f, 0.4f);
  SimpleWheel& front = car.GetWheelRecord(0);
  front.spinAngle = 0.7f;
  front.steerAngle = 0.2f;
  front.spin = -70.0f;
  car.GetWheelRecord(3).spin = -20.0f;
  DynObjectManager& objects = GetDynObjectManager();
  objects.RegisterCar(&Slot(1));
  // Drawn at the car's own step time, the pose is not moved on by its velocity.
  objects.UpdateFrame(static_cast<float>(car.GetLastStepTime()));
  objects.UnregisterCar(&Slot(1));

  const Vec3f expected = position + orientation * car.GetGraphicsOffset();
  const Vec3f& placed = g.GetRootInstance()->Position();
  EXPECT_NEAR(placed.x, expected.x, 1e-4f);
  EXPECT_NEAR(placed.y, expected.y, 1e-4f);
  EXPECT_NEAR(placed.z, expected.z, 1e-4f);
  const VehicleGraphics::WheelRecord& w = g.GetWheelRecord(0);
  EXPECT_FLOAT_EQ(w.spin, 0.7f);
  EXPECT_FLOAT_EQ(w.lastSteer, 0.2f);
  EXPECT_EQ(w.blur, 2);
  EXPECT_EQ(g.GetWheelRecord(3).blur, 1);
  EXPECT_EQ(g.GetWheelRecord(1).blur, 0);
  const Vec3f tire = w.tire.instance->Position();
  const Vec3f wanted = front.attachment - car.GetGraphicsOffset();
  EXPECT_NEAR(tire.x, wanted.x, 1e-5f);
  EXPECT_NEAR(tire.z, wanted.z, 1e-5f);
  EXPECT_TRUE(g.IsBrakeLightOn());
  EXPECT_FLOAT_EQ(g.GetFilteredSteering(), 0.05f * 0.4f);
}

// The turn of the left arm's first drawn vertex about the steering column, from its rest place.
float ArmAngle(VehicleGraphics& g) {
  Mesh* arm = g.GetNamedInstance(VehicleGraphics::kLeftArm)->GetMesh(0);
  EXPECT_NE(arm->FindAnimation("L_ARM_STEER"), nullptr);
  EXPECT_NE(g.GetNamedInstance(VehicleGraphics::kRightArm)->GetMesh(0)->FindAnimation("R_ARM_STEER"), nullptr);
  const MeshSection& s = arm->sections[0];
  if (s.buffers == nullptr || s.buffers->vertices.empty()) return std::nanf("");
  const Vec3f pivot = arm->nodes[0].position;
  const Vec3f rest = s.vertices[0].position - pivot, drawn = s.buffers->vertices[0].position - pivot;
  EXPECT_NEAR(rest.z, drawn.z, 1e-4f);
  return std::atan2(rest.x * drawn.y - rest.y * drawn.x, rest.x * drawn.x + rest.y * drawn.y);
}

// The demo car's arms carry their steering animations: the player's car turns them with the
// raw steering input (animation time steer + 1 - 0.025, the wheel straight at 1 s), another
// car's stay at the straight-ahead pose.
TEST_F(VehicleGraphicsDemo, TheArmsTurnWithThePlayersSteering) {
  const auto armAngle = ArmAngle;
  VehicleGraphics& player = LoadCar(0);
  ASSERT_TRUE(Slot(0).IsPlayer());
  player.SetSteering(0.5f);
  player.Update();
  // Keys 0.1 s apart, interpolated: within a few milliradians of the exact turn.
  EXPECT_NEAR(std::fabs(armAngle(player)), (0.5f - 0.025f) * VehicleGraphics::kSteeringWheelTurn, 5e-3f);
  const float right = armAngle(player);
  player.SetSteering(-0.5f);
  player.Update();
  const float left = armAngle(player);
  EXPECT_NEAR(std::fabs(left), (0.5f + 0.025f) * VehicleGraphics::kSteeringWheelTurn, 5e-3f);
  EXPECT_LT(left * right, 0.0f);  // the other way

  VehicleGraphics& other = LoadCar(1);
  ASSERT_FALSE(Slot(1).IsPlayer());
  other.SetSteering(1.0f);
  other.Update();
  EXPECT_NEAR(armAngle(other), 0.0f, 1e-4f);
}

// Unseen frames leave the arms where they are; the first seen frame poses them as a frame
// that is always seen would: the player's arms with the steering of that frame, another
// car's (whose unseen frames came first) straight ahead.
// Puts the graphics device's drawing-seen switch back as the test found it.
struct DrawingSeenKept {
  GraphicsDevice& device = GraphicsDevice::Global();
  bool seen = device.IsDrawingSeen();
  ~DrawingSeenKept() { device.SetDrawingSeen(seen); }
};

TEST_F(VehicleGraphicsDemo, UnseenFramesLeaveTheArmsAndTheNextSeenFramePosesThem) {
  DrawingSeenKept kept;
  GraphicsDevice& device = kept.device;
  device.SetDrawingSeen(true);
  VehicleGraphics& player = LoadCar(0);
  ASSERT_TRUE(Slot(0).IsPlayer());
  player.SetSteering(0.5f);
  player.Update();
  const float right = ArmAngle(player);
  player.SetSteering(-0.5f);
  player.Update();
  const float left = ArmAngle(player);
  player.SetSteering(0.5f);
  player.Update();
  device.SetDrawingSeen(false);
  player.SetSteering(-0.5f);
  player.Update();
  EXPECT_EQ(ArmAngle(player), right);  // unseen: not posed
  device.SetDrawingSeen(true);
  player.Update();
  EXPECT_EQ(ArmAngle(player), left);

  VehicleGraphics& other = LoadCar(1);
  ASSERT_FALSE(Slot(1).IsPlayer());
  other.SetSteering(1.0f);
  device.SetDrawingSeen(false);
  other.Update();
  device.SetDrawingSeen(true);
  other.Update();
  EXPECT_NEAR(ArmAngle(other), 0.0f, 1e-4f);
}

// The root's position follows the pose every frame; its angles (worked out from the pose's
// matrix) only on a seen frame, which places it whole again.
TEST_F(VehicleGraphicsDemo, AnUnseenFrameMovesTheRootButLeavesItsAngles) {
  DrawingSeenKept kept;
  GraphicsDevice& device = kept.device;
  VehicleGraphics& g = LoadCar(1);
  Instance* root = g.GetRootInstance();
  ASSERT_NE(root, nullptr);
  Mat3f first, second;
  EulerToMatrix(EulerAngles(0.1f, 0.7f, -0.2f), first);
  EulerToMatrix(EulerAngles(-0.3f, 2.5f, 0.1f), second);
  const auto same = [](const Vec3f& a, const Vec3f& b) { return std::memcmp(&a, &b, sizeof a) == 0; };

  device.SetDrawingSeen(true);
  g.SetPose(Vec3f(1, 2, 3), first);
  g.Update();
  const Vec3f firstAngles = root->Orientation();
  EXPECT_TRUE(same(firstAngles, g.GetAngles()));
  device.SetDrawingSeen(false);
  g.SetPose(Vec3f(7, 8, 9), second);
  g.Update();
  EXPECT_TRUE(same(root->Position(), g.GetInstancePosition()));
  EXPECT_TRUE(same(root->Orientation(), firstAngles));
  device.SetDrawingSeen(true);
  g.Update();
  EXPECT_TRUE(same(root->Orientation(), g.GetAngles()));
  EXPECT_FALSE(same(root->Orientation(), firstAngles));
}

// A dent reaches the drawn vertices; a replay moved back before the hit shows the body at
// rest, and moved forward again shows the same dent.
TEST_F(VehicleGraphicsDemo, DentsAreDrawnAndAReplaySeekRewindsAndRepeatsThem) {
  VehicleGraphics& g = LoadCar(1);
  DynMan& dyn = GetDynMan();
  const int count = dyn.GetVehicleCount();
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  ASSERT_GT(g.GetDeformablePartCount(), 0);
  const DeformablePart& body = *g.GetDeformablePart(0);
  ASSERT_FALSE(body.meshes.empty());
  ASSERT_FALSE(body.meshes[0].vertices.empty());
  const Vec3f hit = body.meshes[0].vertices[0].rest;
  g.AddImpact(2.0f, hit + g.GetGraphicalOffset(), Vec3f(0.0f, 0.0f, 0.1f));
  const auto offsets = [&body] {
    std::vector<float> out;
    for (const auto& table : body.meshes) {
      for (const auto& v : table.vertices) out.push_back(std::sqrt(DistanceSquared(v.current, v.rest)));
    }
    return out;
  };
  const std::vector<float> dented = offsets();
  EXPECT_GT(*std::max_element(dented.begin(), dented.end()), 0.05f);
  // What is drawn follows: the dented mesh's device copies, and those of the parts recentred
  // at load after their buffers were made, hold the vertices as they are now.
  const auto drawnAsStored = [](const Mesh& mesh) {
    for (const MeshSection& section : mesh.sections) {
      if (section.buffers == nullptr) continue;
      for (size_t i = 0; i < section.vertices.size(); ++i) {
        if (!(section.buffers->vertices[i].position == section.vertices[i].position)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(drawnAsStored(*body.meshes[0].mesh));
  const VehicleGraphics::PartRecord* debris = g.GetPartRecord(6);
  ASSERT_NE(debris->instance, nullptr);
  EXPECT_TRUE(drawnAsStored(*debris->instance->GetMesh(0)));
  GetReplay().SeekTo(1.0);
  const std::vector<float> rest = offsets();
  EXPECT_EQ(*std::max_element(rest.begin(), rest.end()), 0.0f);
  GetReplay().SeekTo(3.0);
  EXPECT_EQ(offsets(), dented);
  dyn.SetVehicleCount(count);
}

}  // namespace

namespace {

// The cockpit eye and the mirror point are points of the car model: they count from the
// instance's origin (the car's position moved by the graphical offset), turned with the car.
TEST(VehicleGraphicsPose, TheEyeAndMirrorPointsCountFromTheModelsOrigin) {
  struct Case {
    float yaw;
    Vec3f graphicalOffset;
  };
  const Case cases[] = {{0.0f, {0.0f, 0.0f, 0.0f}}, {0.0f, {0.0f, -0.46f, 0.0f}}, {-1.5707964f, {0.1f, -0.46f, 0.3f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    VehicleGraphics g;
    g.SetEyeOffset({0.37f, 1.10f, 0.25f});
    g.SetMirrorOffset({0.0f, 1.02f, -0.4f});
    g.SetGraphicalOffset(c.graphicalOffset);
    const EulerAngles angles(0.0f, c.yaw, 0.0f);
    Mat3f m;
    EulerToMatrix(angles, m);
    const Vec3f position(-122.5f, 0.52f, -96.7f);
    g.SetPose(position, angles, m);
    const Vec3f origin = position + m * c.graphicalOffset;
    EXPECT_LT(Length(g.GetInstancePosition() - origin), 1e-5f);
    EXPECT_LT(Length(g.GetEyePosition() - (origin + m * Vec3f(0.37f, 1.10f, 0.25f))), 1e-5f);
    EXPECT_LT(Length(g.GetMirrorPosition() - (origin + m * Vec3f(0.0f, 1.02f, -0.4f))), 1e-5f);
  }
}

// A pose handed over by its matrix alone reads the Euler angles of that matrix; a transform
// set before they were read keeps the angles of the pose it replaces, and a pose with angles
// replaces owed ones unread.
TEST(VehicleGraphicsPose, AnglesOwedByAMatrixPoseAreThoseOfItsMatrix) {
  Mat3f first, second;
  EulerToMatrix(EulerAngles(0.1f, -2.0f, 0.3f), first);
  EulerToMatrix(EulerAngles(-0.2f, 1.0f, 0.05f), second);
  EulerAngles firstAngles, secondAngles;
  MatrixToEuler(first, firstAngles);
  MatrixToEuler(second, secondAngles);
  const auto same = [](const EulerAngles& a, const EulerAngles& b) { return std::memcmp(&a, &b, sizeof a) == 0; };

  VehicleGraphics g;
  g.SetPose(Vec3f(1, 2, 3), first);
  EXPECT_TRUE(same(g.GetAngles(), firstAngles));
  g.SetPose(Vec3f(1, 2, 3), second);
  g.SetTransform(Vec3f(4, 5, 6), Vec3f(), first);
  EXPECT_TRUE(same(g.GetAngles(), secondAngles));  // the owed angles, of the replaced matrix
  const EulerAngles given(0.5f, 0.25f, 0.125f);
  g.SetPose(Vec3f(1, 2, 3), second);
  g.SetPose(Vec3f(1, 2, 3), given, first);
  EXPECT_TRUE(same(g.GetAngles(), given));
}

}  // namespace
