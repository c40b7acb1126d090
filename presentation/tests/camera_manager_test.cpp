// CameraManager against a recording context: the group keys, the cockpit rule, cycling
// the viewed car, the trackside switch, free look, look angles, the views and the LOD
// bias, the listener, the mirror and the pass-by shake.
#include "presentation/camera_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "player/plrfile.h"
#include "presentation/camera_context.h"
#include "presentation/tests/recording_camera_context.h"
#include "shell/controls.h"

namespace {


using camtest::FakeCar;
using camtest::RecordingContext;

// The fixture list: two "Onboard" cameras, "Cockpit" and "NoseCam" in "Drivable", three
// "Trackside" cameras and "Swingman".
class CameraManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScene_ = GetPlayerFile().scene.sceneFile.Get();
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().scene.sceneFile.Set("");  // no track camera file
    View::SetScreenSize(800, 600);
    ctx.scene = &scene;
    View* main = nullptr;
    scene.CreateView(&main, CameraManager::kMainViewName);
    scene.AddView(main);
    main->SetViewport(0.0f, 0.0f, 1.0f, 1.0f, false);
    View* rear = nullptr;
    scene.CreateView(&rear, CameraManager::kRearViewName);
    scene.AddView(rear);
    cams.SetContext(&ctx);
    ctx.AddCar(1, {0, 0, 0});
    ctx.AddCar(2, {0, 0, 30});
    ctx.AddCar(3, {0, 0, 60});
    Add("Onboard1", "Onboard", CameraDef::kLocal);
    Add("Onboard2", "Onboard", CameraDef::kLocal);
    Add("Cockpit", "Drivable", CameraDef::kLocal);
    Add("NoseCam", "Drivable", CameraDef::kLocal);
    Add("T1", "Trackside", CameraDef::kWorld)->SetActivation({0, 0, 0}, 50.0f);
    Add("T2", "Trackside", CameraDef::kWorld)->SetActivation({60, 0, 0}, 10.0f);
    CameraDef* t3 = Add("T3", "Trackside", CameraDef::kWorld);
    t3->SetActivation({200, 0, 0}, 10.0f);
    t3->SetFlags1(CameraDef::kNoActivation);
    Add("Swingman", "Swingman", CameraDef::kSwingman);
    GetPlayerFile().graphics.startingView.Set(9);  // no preferred camera: tests choose
    cams.Init();
  }
  void TearDown() override {
    cams.Post();
    cams.SetContext(nullptr);
    GetPlayerFile().ResetToDefaults();
    GetPlayerFile().scene.sceneFile.Set(savedScene_.c_str());
  }
  CameraDef* Add(const char* name, const char* group, int kind) {
    auto c = std::make_unique<CameraDef>();
    c->SetName(name);
    c->SetGroup(group);
    c->SetKind(kind);
    CameraDef* raw = c.get();
    cams.AddCamera(std::move(c));
    return raw;
  }
  std::string Current() const { return cams.GetCurrentCamera() ? cams.GetCurrentCamera()->GetName() : "(none)"; }
  // One frame with these keys in the queue.
  void Frame(std::vector<int> keys = {}) {
    ctx.keys = std::move(keys);
    cams.Update();
    ctx.keys.clear();
  }

  std::string savedScene_;
  Scene scene;
  RecordingContext ctx;
  CameraManager cams;
};

TEST_F(CameraManagerTest, InitAndRestartSetTheStage) {
  EXPECT_TRUE(cams.GetMainView()->IsActive());
  EXPECT_TRUE(cams.IsResetPending());
  EXPECT_EQ(cams.GetCurrentCamera(), nullptr);
  // The "Drivable" cameras take the main view's far plane.
  EXPECT_EQ(cams.FindCamera("Cockpit")->GetClipPlanes().y, cams.GetMainView()->FarClip());
  cams.Restart();
  for (int key : {72, 80, 75, 77, 76}) EXPECT_EQ(ctx.keyModes[key], 2) << key;
  EXPECT_EQ(cams.GetMode(), CameraManager::kModePlayer);

  struct Case {
    int startingView;
    const char* camera;
  };
  for (const Case c : {Case{0, "Cockpit"}, Case{2, "Swingman"}, Case{3, "NoseCam"}, Case{4, "NoseCam"}, Case{9, "NoseCam"}}) {
    GetPlayerFile().graphics.startingView.Set(c.startingView);
    cams.SelectPreferredOnboardCamera();
    EXPECT_EQ(Current(), c.camera) << c.startingView;
  }
}

TEST_F(CameraManagerTest, GroupKeysStepThroughTheGroupsAsTheTableSays) {
  ASSERT_TRUE(cams.SelectCameraByName("Onboard1"));
  struct Step {
    std::vector<int> keys;
    const char* camera;
    int mode;
  };
  const Step steps[] = {
      {{CameraManager::kKeyHome}, "Onboard2", 0},
      {{CameraManager::kKeyHome}, "Onboard1", 0},  // wraps
      {{CameraManager::kKeyEnd}, "Onboard2", 0},   // backwards, wrapping
      {{CameraManager::kKeyEnd}, "Onboard1", 0},
      {{CameraManager::kKeyInsert}, "Cockpit", 0},
      {{CameraManager::kKeyInsert}, "NoseCam", 0},
      {{CameraManager::kKeyDelete}, "Cockpit", 0},
      {{CameraManager::kKeyPageUp}, "T1", 1},
      {{CameraManager::kKeyPageDown}, "Swingman", 0},
      {{CameraManager::kKeyInsert}, "Cockpit", 0},  // the remembered "Drivable" camera
      {{CameraManager::kKeyHome | 0x1000}, "Cockpit", 0},  // Ctrl, Alt or Shift: nothing
      {{CameraManager::kKeyHome | 0x2000, CameraManager::kKeyHome | 0x8000}, "Cockpit", 0},
  };
  for (const Step& s : steps) {
    Frame(s.keys);
    EXPECT_EQ(Current(), s.camera) << s.keys[0];
    EXPECT_EQ(cams.GetMode(), s.mode) << s.keys[0];
  }
  EXPECT_EQ(cams.GetRememberedDrivableName(), "Cockpit");

  // The only camera of its group stays current; the call is true.
  ASSERT_TRUE(cams.SelectCameraByName("Swingman"));
  EXPECT_TRUE(cams.SelectCameraGroup("swingman", 0));
  EXPECT_EQ(Current(), "Swingman");
  EXPECT_FALSE(cams.SelectCameraGroup("NoSuchGroup", 0));

  // No key acts in mode 2; none without the keyboard.
  cams.SetMode(true);
  Frame({CameraManager::kKeyHome});
  EXPECT_EQ(Current(), "Swingman");
  cams.SetMode(false);
  ctx.keyboard = false;
  Frame({CameraManager::kKeyHome});
  EXPECT_EQ(Current(), "Swingman");
  ctx.keyboard = true;
  Frame({CameraManager::kKeyHome});
  EXPECT_EQ(Current(), "Onboard1");
}

TEST_F(CameraManagerTest, TheCockpitRule) {
  ctx.viewed = 1;  // another car than the player's
  EXPECT_FALSE(cams.SelectCameraByName("cockpit"));
  EXPECT_EQ(cams.GetCurrentCamera(), nullptr);
  ctx.hasPlayer = false;  // a race without a player
  EXPECT_TRUE(cams.SelectCameraByName("Cockpit"));
  ctx.hasPlayer = true;
  ctx.viewed = 0;
  EXPECT_TRUE(cams.SetCamera(cams.FindCamera("Cockpit")));  // current already
  // Keypad minus away from the player while in "Cockpit": "Swingman".
  Frame({CameraManager::kKeyPadMinus});
  EXPECT_EQ(ctx.viewed, 1);
  EXPECT_EQ(Current(), "Swingman");
  EXPECT_EQ(cams.GetInCarViewKind(), 0);
  Frame({CameraManager::kKeyPadEnter});
  EXPECT_EQ(ctx.viewed, 0);
}

TEST_F(CameraManagerTest, CycleTargetVehicle) {
  ASSERT_TRUE(cams.SelectCameraByName("T1"));
  // Places 1, 2, 3 at indices 0, 1, 2; the car in place 2 has no graphics.
  ctx.cars[1]->drawn = false;
  struct Case {
    int direction;
    int viewed;
  };
  const Case cases[] = {{1, 2}, {1, 0}, {0, 2}, {0, 0}, {2, 0}};
  for (const Case& c : cases) {
    for (auto& car : ctx.cars) car->viewModeSets = 0;
    const int before = ctx.viewed;
    EXPECT_TRUE(cams.CycleTargetVehicle(c.direction)) << c.direction;
    EXPECT_EQ(ctx.viewed, c.viewed) << c.direction;
    EXPECT_EQ(ctx.cars[size_t(before)]->viewMode, 0);
    EXPECT_EQ(ctx.cars[size_t(c.viewed)]->viewMode, 0);
  }
  // Before the running order exists the list order stands in for the places.
  for (auto& car : ctx.cars) car->place = 0;
  EXPECT_TRUE(cams.CycleTargetVehicle(1));
  EXPECT_EQ(ctx.viewed, 2);  // index 1 has no graphics
  // One car: nothing to cycle to.
  ctx.cars.resize(1);
  EXPECT_FALSE(cams.CycleTargetVehicle(1));
  EXPECT_FALSE(cams.CycleTargetVehicle(0));
  EXPECT_EQ(ctx.viewed, 0);
  // Without a player there is no player's car.
  ctx.hasPlayer = false;
  EXPECT_FALSE(cams.CycleTargetVehicle(2));
  ctx.cars.clear();
  EXPECT_FALSE(cams.CycleTargetVehicle(1));
}

TEST_F(CameraManagerTest, TheTracksideSwitchKeepsItsCameraWhileTheCarIsInsideItsRadius) {
  Frame({CameraManager::kKeyPageUp});
  ASSERT_EQ(Current(), "T1");
  struct Case {
    float x;
    const char* camera;
  };
  const Case cases[] = {
      {40, "T1"},   // inside T1's 50 m although T2 is nearer
      {55, "T2"},   // outside: the nearest
      {200, "T2"},  // T3 takes no part
      {30, "T1"},   // a tie of 30 m each: the first in the list
  };
  for (const Case& c : cases) {
    ctx.cars[0]->position = {c.x, 0, 0};
    Frame();
    EXPECT_EQ(Current(), c.camera) << c.x;
  }
}

TEST_F(CameraManagerTest, FreeLookLimitsRatesAndResets) {
  GetPlayerFile().game.fidelityUnilateralNeutralizer.Set(1);
  ASSERT_TRUE(cams.SelectCameraByName("Onboard1"));
  Frame({CameraManager::kKeyPadDivide});
  ASSERT_TRUE(cams.GetFreeLook());
  EXPECT_EQ(g_freeLookActive, 1);

  // Pitch stops at its bounds with the rate zeroed.
  cams.SetFreeLookAngles(0.9f, 0.0f);
  ctx.held = {CameraManager::kKeyPad2};
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(cams.GetFreeLookPitch(), CameraManager::kPitchUp);
  EXPECT_EQ(cams.GetFreeLookPitchRate(), 0.0f);
  cams.SetFreeLookAngles(-1.5f, 0.0f);
  ctx.held = {CameraManager::kKeyPad8};
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(cams.GetFreeLookPitch(), -kPi / 2.0f);
  EXPECT_EQ(cams.GetFreeLookPitchRate(), 0.0f);

  // Yaw 2 pi + e wraps to e.
  ctx.held.clear();
  cams.SetFreeLookAngles(0.0f, 2.0f * kPi + 0.01f);
  Frame();
  EXPECT_NEAR(cams.GetFreeLookYaw(), 0.01f, 1e-5f);

  // Keypad rates: accel 4, decel 8, speed 1, dt 0.1.
  struct Step {
    std::set<int> held;
    float rate, yaw;
  };
  cams.SetFreeLookAngles(0.0f, 0.0f);
  const Step steps[] = {
      {{CameraManager::kKeyPad6}, 0.4f, 0.04f},
      {{CameraManager::kKeyPad6}, 0.8f, 0.12f},
      {{CameraManager::kKeyPad6}, 1.0f, 0.22f},  // held at the speed
      {{}, 0.2f, 0.24f},                         // decays by 0.8
      {{}, 0.0f, 0.24f},                         // stops at 0
  };
  for (const Step& s : steps) {
    ctx.held = s.held;
    Frame();
    EXPECT_NEAR(cams.GetFreeLookYawRate(), s.rate, 1e-5f);
    EXPECT_NEAR(cams.GetFreeLookYaw(), s.yaw, 1e-5f);
  }
  // The mouse: the first FOV value x 0.013333334 x the speed key.
  ctx.held.clear();
  ctx.mouseX += 1;
  Frame();
  EXPECT_NEAR(cams.GetFreeLookYaw(), 0.24f + 60.0f * CameraManager::kMouseScale, 1e-4f);
  // Keypad 5, and keypad multiply held, zero everything.
  for (int key : {CameraManager::kKeyPad5, CameraManager::kKeyPadMultiply}) {
    cams.SetFreeLookAngles(0.3f, 0.3f);
    ctx.held = {key, CameraManager::kKeyPad6};
    Frame();
    EXPECT_EQ(cams.GetFreeLookPitch(), 0.0f) << key;
    EXPECT_EQ(cams.GetFreeLookYaw(), 0.0f) << key;
    EXPECT_EQ(cams.GetFreeLookYawRate(), 0.0f) << key;
  }
  ctx.held.clear();
  Frame({CameraManager::kKeyPadDivide});
  EXPECT_FALSE(cams.GetFreeLook());
  EXPECT_EQ(g_freeLookActive, 0);
}

TEST_F(CameraManagerTest, LookAnglesFromTheHeadTrackerAndTheGlanceRate) {
  auto& g = GetPlayerFile().graphics;
  auto& c = GetPlayerFile().controls;
  g.glanceAngle.Set(1.0f);
  g.lookUpDownAngle.Set(1.0f);
  g.lookRollAngle.Set(1.0f);
  g.lookaheadAngle.Set(0.0f);
  g.glanceRate.Set(0.0f);
  c.vfx3DHeadTracking.Set(1);
  ctx.tracker = true;
  ASSERT_TRUE(cams.SelectCameraByName("Cockpit"));
  const float k = CameraManager::kTrackerToRadians;
  auto shaped = [](float a, float e) {
    float r = std::fabs(a);
    while (r > kPi) r -= kPi;
    return (a < 0 ? -1.0f : 1.0f) * kPi * std::pow(r / kPi, e);
  };
  struct Case {
    int raw[3];
    float exponent;
    Vec3f angles;  // pitch, yaw, roll
  };
  const Case cases[] = {
      {{1000, 2000, -3000}, 1.0f, {1000 * k, -2000 * k, -3000 * k}},  // yaw negated
      {{10000, 0, 0}, 2.0f, {shaped(10000 * k, 2.0f), 0, 0}},
      {{40000, 0, 0}, 2.0f, {shaped(40000 * k, 2.0f), 0, 0}},  // beyond pi
  };
  for (const Case& cs : cases) {
    c.hmdPitchExponent.Set(cs.exponent);
    for (int i = 0; i < 3; ++i) ctx.raw[i] = cs.raw[i];
    Frame();
    EXPECT_NEAR(cams.GetLookAngles().x, cs.angles.x, 1e-5f);
    EXPECT_NEAR(cams.GetLookAngles().y, cs.angles.y, 1e-5f);
    EXPECT_NEAR(cams.GetLookAngles().z, cs.angles.z, 1e-5f);
  }
  // A limited rate moves at most dt x rate per frame toward the target.
  ctx.tracker = false;
  Frame();
  g.glanceRate.Set(2.0f);
  ctx.controls[kControlLookRight] = 1.0f;
  Frame();
  EXPECT_NEAR(cams.GetLookAngles().y, 0.2f, 1e-5f);
  Frame();
  EXPECT_NEAR(cams.GetLookAngles().y, 0.4f, 1e-5f);
  // Another camera without the switch: no look angles; paused: none.
  ASSERT_TRUE(cams.SelectCameraByName("Onboard1"));
  Frame();
  EXPECT_EQ(cams.GetLookAngles(), Vec3f());
}

TEST_F(CameraManagerTest, ViewsTakeTheCamerasLensAndTheLodBias) {
  CameraDef* cam = cams.FindCamera("T1");
  cam->SetPosition({5, 4, -20});
  cam->SetFOV({60.0f, 45.0f});
  cam->SetClipPlanes({0.25f, 900.0f});
  cam->SetLODMultiplier(2.5f);
  cam->SetMipmapBias(0.5f);
  ASSERT_TRUE(cams.SelectCameraByName("T1"));
  ctx.cars[0]->velocity = {20, 0, 0};
  Frame();
  View* main = cams.GetMainView();
  float h = 0, v = 0;
  main->GetFieldOfView(&h, &v);
  EXPECT_FLOAT_EQ(h, 60.0f * 0.01745433f);  // not pi / 180
  EXPECT_EQ(main->NearClip(), 0.25f);
  EXPECT_EQ(main->FarClip(), 900.0f);
  EXPECT_EQ(main->ScaleFactor(), 2.5f);
  const Vec3f eye = main->EyePosition();
  EXPECT_NEAR(eye.x, cam->GetCurrentPosition().x, 1e-4f);
  EXPECT_NEAR(eye.z, cam->GetCurrentPosition().z, 1e-4f);
  // The World camera looks at the car: the car lies ahead in the view.
  const Mat4f& m = main->ViewMatrix();
  const Vec3f forward{m(0, 2), m(1, 2), m(2, 2)};
  EXPECT_GT(Dot(forward, Normalized(ctx.cars[0]->position - eye)), 0.99f);

  // The LOD bias: the camera's bias plus the speed term.
  auto& g = GetPlayerFile().graphics;
  g.mipmapLODSpeed.Set(100.0f);  // 44.704 m/s
  struct Case {
    const char* camera;
    bool paused;
    float keyBias;
    float expected;
  };
  const Case cases[] = {
      {"T1", false, 1.5f, 0.5f},  // a World camera: zero velocity
      {"Onboard1", false, 1.5f, 20.0f / 44.704f * 1.5f},
      {"Onboard1", true, 1.5f, 0.0f},
      {"Onboard1", false, -1.0f, -1.0f},  // clamped between the key's minimum and its value
  };
  cams.FindCamera("Onboard1")->SetMipmapBias(0.0f);
  for (const Case& c : cases) {
    cams.SelectCameraByName(c.camera);
    g.mipmapLODBias.Set(c.keyBias);
    ctx.paused = c.paused;
    Frame();
    EXPECT_NEAR(ctx.lodBias, c.expected, 1e-5f) << c.camera << c.paused << c.keyBias;
  }
  // Without a speed key there is no speed term (never a division by zero).
  ctx.paused = false;
  g.mipmapLODSpeed.Set(0.0f);
  Frame();
  EXPECT_EQ(ctx.lodBias, 0.0f);
}

TEST_F(CameraManagerTest, TheListenerFollowsTheMainView) {
  CameraDef* local = cams.FindCamera("T2");
  local->SetKind(CameraDef::kLocal);
  ctx.cars[0]->velocity = {3, 0, 4};
  struct Case {
    const char* camera;
    bool changed;
    bool hasVelocity;
    Vec3f velocity;
    bool cameraVelocity = false;  // the camera's own, as it is after the frame
  };
  ASSERT_TRUE(cams.SelectCameraByName("Onboard1"));
  Frame();
  const Case cases[] = {
      {"Onboard1", false, true, {3, 0, 4}},  // the viewed car's velocity
      {"T1", true, false, {}},               // a change: position and angles only
      {"T1", false, true, {}},               // Trackside and World: zero
      {"T2", true, false, {}},
      {"T2", false, true, {}, true},  // Trackside: the camera's own
  };
  for (const Case& c : cases) {
    cams.SelectCameraByName(c.camera);
    ctx.listeners.clear();
    Frame();
    ASSERT_EQ(ctx.listeners.size(), 1u) << c.camera;
    const auto& l = ctx.listeners[0];
    EXPECT_EQ(l.hasVelocity, c.hasVelocity) << c.camera;
    if (c.hasVelocity) {
      EXPECT_EQ(l.velocity, c.cameraVelocity ? local->GetVelocity() : c.velocity) << c.camera;
    }
    const View* main = cams.GetMainView();
    const Mat4f& m = main->ViewMatrix();
    EXPECT_EQ(l.position, main->EyePosition());
    EXPECT_EQ(l.forward, (Vec3f{-m(0, 2), -m(1, 2), -m(2, 2)}));
    EXPECT_EQ(l.right, (Vec3f{m(0, 0), m(1, 0), m(2, 0)}));
  }
}

// A cockpit instance whose last mesh is the 4-vertex mirror quad.
Mesh* QuadMesh(int vertices) {
  auto* mesh = new Mesh();
  mesh->sections.emplace_back();
  for (int i = 0; i < vertices; ++i) {
    MeshVertex v;
    // Corners 0 and 3 are opposite: the mirror's rectangle lies between them.
    v.position = {i < 2 ? -0.2f : 0.2f, (i == 0 || i == 2) ? 1.4f : 1.3f, -2.0f};
    mesh->sections.back().vertices.push_back(v);
  }
  return mesh;
}

TEST_F(CameraManagerTest, TheMirrorIsMadeLazilyAndFollowsItsCases) {
  auto& g = GetPlayerFile().graphics;
  g.rearview.Set(1);
  ASSERT_TRUE(cams.SelectCameraByName("Swingman"));
  Frame();
  EXPECT_EQ(cams.GetMirrorView(), nullptr);  // no cockpit yet: tried again
  Instance cockpit;
  cockpit.AppendMesh(QuadMesh(3));
  cockpit.AppendMesh(QuadMesh(4));
  ctx.cockpit = &cockpit;
  Frame();
  View* rear = cams.GetMirrorView();
  ASSERT_NE(rear, nullptr);
  EXPECT_EQ(cams.GetMirrorQuad(), cockpit.GetMesh(1));
  EXPECT_EQ(rear->ScaleFactor(), 0.5f);
  // Swingman: the screen rectangle, mirrored and active.
  EXPECT_TRUE(rear->IsActive());
  EXPECT_TRUE(rear->IsMirrored());
  float x, y, w, h;
  rear->GetViewportFractions(&x, &y, &w, &h);
  EXPECT_NEAR(x, g.rearviewX.Get(), 1e-3f);
  EXPECT_NEAR(w, g.rearviewW.Get(), 1e-3f);

  struct Case {
    const char* name;
    bool paused;
    double overlay;
    bool rearview;
    bool active;
    bool quadDrawn;  // a mirror switched off is not drawn
  };
  const Case cases[] = {
      {"paused", true, 0.0, true, false, true},
      {"front-end overlay", false, 2.0, true, false, true},
      {"mirror off", false, 0.0, false, false, false},
      {"on again", false, 0.0, true, true, true},
  };
  Mesh* quad = cockpit.GetMesh(1);
  const float lodOut = quad->lodOut;
  for (const Case& c : cases) {
    ctx.paused = c.paused;
    ctx.overlayTime = c.overlay;
    g.rearview.Set(c.rearview);
    Frame();
    EXPECT_EQ(rear->IsActive() != 0, c.active) << c.name;
    EXPECT_EQ(!cams.IsMirrorQuadHidden(), c.quadDrawn) << c.name;
    // Hidden: out of its level-of-detail range at any distance; shown: its own range again.
    if (c.quadDrawn) EXPECT_EQ(quad->lodOut, lodOut) << c.name;
    else EXPECT_EQ(quad->lodOut, 0.0f) << c.name;
  }
  // F1 toggles the mirror.
  Frame({CameraManager::kKeyF1});
  EXPECT_EQ(g.rearview.Get(), 0);
  Frame({CameraManager::kKeyF1});
  EXPECT_EQ(g.rearview.Get(), 1);

  // "Cockpit" on the player's car: the quad's projected rectangle.
  ASSERT_TRUE(cams.SelectCameraByName("Cockpit"));
  Frame();
  EXPECT_TRUE(rear->IsActive());
  EXPECT_TRUE(rear->IsMirrored());
  int l, t, pw, ph;
  rear->GetViewport(&l, &t, &pw, &ph);
  EXPECT_GT(pw, 0);

  // The pre-render step: every car shown to the mirror; with "Self In Rearview" off the
  // viewed car is hidden and the widened rectangle cleared when it is the mirror's.
  ASSERT_TRUE(cams.SelectCameraByName("Swingman"));
  Frame();
  g.selfInRearview.Set(0);
  ctx.cars[2]->instance.SetFlags(instance_flags::kHiddenFromMirrors, 0, false);
  cams.PrepareRearView();
  EXPECT_EQ(ctx.cars[2]->instance.Flags() & instance_flags::kHiddenFromMirrors, 0u);
  EXPECT_NE(ctx.cars[0]->instance.Flags() & instance_flags::kHiddenFromMirrors, 0u);
  EXPECT_NE(scene.flags & scene_flags::kDrawingMirror, 0u);
  ASSERT_EQ(ctx.clears.size(), 1u);
  rear->GetViewport(&l, &t, &pw, &ph);
  EXPECT_EQ(ctx.clears[0], (std::vector<int>{std::max(0, l - 2), std::max(0, t - 2), l + pw + 2, t + ph + 2}));
  cams.PrepareMainView();
  EXPECT_EQ(scene.flags & scene_flags::kDrawingMirror, 0u);
  g.selfInRearview.Set(1);
  cams.PrepareRearView();
  EXPECT_EQ(ctx.cars[0]->instance.Flags() & instance_flags::kHiddenFromMirrors, 0u);
  EXPECT_EQ(ctx.clears.size(), 1u);
  cams.Post();  // the rear view goes with the session
  EXPECT_EQ(cams.GetMirrorView(), nullptr);
}

TEST_F(CameraManagerTest, PassingCarsShakeAFlaggedCamera) {
  struct Case {
    float distance;
    float speed;
    bool shakes;
  };
  const Case cases[] = {{10.0f, 40.0f, true}, {16.0f, 40.0f, false}, {10.0f, 30.0f, false}};
  for (const Case& c : cases) {
    CameraDef* cam = cams.FindCamera("T1");
    cam->SetPosition({0, 0, 0});
    cam->SetOrientation({0, 0, 0}, true);
    cam->SetFlags1(CameraDef::kPassingCarsShake);
    cams.SelectCameraByName("T1");
    ctx.cars.resize(1);
    ctx.cars[0]->position = {c.distance, 0, 0};
    ctx.cars[0]->velocity = {0, 0, c.speed};
    Frame();
    const EulerAngles shaken = cam->GetCurrentOrientation();
    cam->SetFlags1(0);
    Frame();
    EXPECT_EQ(shaken != cam->GetCurrentOrientation(), c.shakes) << c.distance << " " << c.speed;
    cams.SelectCameraByName("Onboard1");
  }
}

}  // namespace
