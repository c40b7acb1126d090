// The demo race on screen: the race harness with the OpenGL device in a window (llvmpipe
// under the offscreen driver), on its fixed clock and seed, the game drawing every frame
// through its own presentation managers. At fixed moments the test presses F12, reads the
// screenshot the game saved back from its file and compares it with a golden picture:
//  - ten computer cars: the grid walk with the grid board, a Swingman chase of the leader
//    on lap 2, a trackside view with name tags and the icon strip, the checkered flag;
//  - a car driven into the outer wall: smoke and sparks at the contact.
// The long race draws only the stretches before its pictures: the rest runs undrawn, as a
// headless race does, which the pictures must not be able to tell.
// Over each run the trace (level 1 only) stays empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dynamics/hdvehicle.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/view/view.h"
#include "platform/gpu/gl/tests/golden_image.h"
#include "platform/gpu/image/image.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/grid_walk.h"
#include "presentation/tests/harness_wall_aim.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/race_control_plan.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tests/harness/scripted_field.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;
using race_control_plan::RunUntil;

const char* kGolden = "presentation/tests/golden";
constexpr int kScanSpace = 57;
constexpr int kScanTab = 15;
constexpr int kLaps = 3;  // the least race the season's length scaling gives
constexpr int kGameMode = 3;

HarnessOptions WindowFrames(uint32_t seed) {
  HarnessOptions o;
  o.frameStep = 1.0 / 20.0;
  o.seed = seed;
  o.openGlWindow = true;
  // Only level-1 lines reach the trace: a run that draws without a fault leaves it empty.
  o.commandLine = "trace=1";
  return o;
}

std::string CurrentCamera() {
  const CameraDef* c = GetCameraManager().GetCurrentCamera();
  return c != nullptr ? c->GetName() : std::string();
}

// F12 pressed on the next frame: the game saves that frame into the per-user data folder
// as the next GRAB_nnn.BMP. The file is read back through the image decoder; false (with
// a failure) when it is missing or unreadable.
class Screenshots {
 public:
  explicit Screenshots(RaceHarness& h) : h_(h) {}

  bool Take(gltest::Image* out) {
    h_.RunFrames(1, [](RaceHarness& g) {
      g.PressKey(VidMan::kScreenshotKey);
      return RaceHarness::kGoOn;
    });
    h_.RunFrames(1);
    char name[32];
    std::snprintf(name, sizeof(name), "GRAB_%03d.BMP", taken_++);
    const std::string path = std::string(GetConfig().GetUserDataDir()) + name;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gpu::PixelImage decoded;
    if (file.empty() || gpu::DecodeImage(file.data(), file.size(), 0, &decoded) != gpu::kOk) {
      ADD_FAILURE() << "no readable screenshot " << path;
      return false;
    }
    if (decoded.format != gpu::Format::kX8R8G8B8 && decoded.format != gpu::Format::kA8R8G8B8) {
      ADD_FAILURE() << path << ": not decoded to 32-bit pixels";
      return false;
    }
    out->width = decoded.width;
    out->height = decoded.height;
    out->pixels.assign(size_t(decoded.width) * decoded.height, 0);
    for (uint32_t y = 0; y < decoded.height; ++y) {
      const uint8_t* row = decoded.bytes.data() + size_t(y) * decoded.pitch;
      for (uint32_t x = 0; x < decoded.width; ++x) {
        const uint8_t* p = row + size_t(x) * 4;  // blue, green, red, unused
        out->pixels[size_t(y) * decoded.width + x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
    }
    return true;
  }

  // A screenshot of the next frame compared with the golden picture `golden`.
  void Expect(const char* golden) {
    SCOPED_TRACE(golden);
    gltest::Image shot;
    if (!Take(&shot)) return;
    EXPECT_EQ(shot.width, 640u);
    EXPECT_EQ(shot.height, 480u);
    gltest::ExpectMatchesGoldenIn(kGolden, golden, shot);
  }

 private:
  RaceHarness& h_;
  int taken_ = 0;
};

void PressKey(RaceHarness& h, int key) {
  h.RunFrames(1, [key](RaceHarness& g) {
    g.PressKey(key);
    return RaceHarness::kGoOn;
  });
  h.RunFrames(1);
}

void ExpectNoTraceLines(const RaceHarness& h) {
  const std::string trace = h.ReadSessionTrace();
  EXPECT_TRUE(trace.empty()) << trace;
}

TEST(HarnessRaceOnScreen, TheDemoRaceDrawnInAWindowMatchesItsPictures) {
  RaceHarness h(WindowFrames(11));
  ASSERT_TRUE(h.Start());
  SessionPlan plan = race_control_plan::TenCarRace(kLaps);
  plan.beforeInit = [base = plan.beforeInit] {
    // The HUD's pages exist in game mode 3. The session takes the mode's own race settings
    // again as it starts, so each is set for the mode and as the current value.
    PlayerFile& p = GetPlayerFile();
    p.game.settingsType.Set(kGameMode);
    base();
    for (int m : {0, kGameMode}) {
      // In this mode the season's race laps scaled by "Race Length" decide the length.
      p.game.raceLength[m].Set(0.001f);
      p.game.raceLaps[m].Set(kLaps);
      p.raceConditions.reconnaissance[m].Set(0);
      p.raceConditions.gridWalkthrough[m].Set(1);
      p.raceConditions.formationLap[m].Set(1);
      // The script drives on through a caution; no yellow holds the field.
      p.raceConditions.flagRules[m].Set(1);
    }
    p.game.showRaceStatusTabs.Set(1);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  Screenshots shots(h);
  Game& game = GetGame();
  CameraManager& cams = GetCameraManager();
  DynMan& dyn = GetDynMan();
  Steward& steward = GetSteward();

  // The grid walk, well under way: the walk's camera among the cars and the grid board.
  h.SetWindowDrawing(false);
  ASSERT_TRUE([&] {
    RunUntil(h, 10.0, [] { return CurrentCamera() == GridWalk::kCameraName; });
    return CurrentCamera() == GridWalk::kCameraName;
  }());
  h.SetWindowDrawing(true);
  h.RunFrames(60);
  shots.Expect("race_grid_walk");

  // The walk skipped, the formation lap, the green.
  h.SetWindowDrawing(false);
  PressKey(h, kScanSpace);
  RunUntil(h, 10.0, [&] { return game.GetSessionPhase() == race::kPhaseFormation; });
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseFormation);
  h.RunFrames(2);
  PressKey(h, kScanSpace);
  h.RunFrames(1);
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseGreen);

  const track::TrackDescription track;
  harness::ScriptedField field(track, race_control_plan::kCars);
  const auto drive = [&](RaceHarness& g) {
    field.Drive(g.GetFrameStep());
    return RaceHarness::kGoOn;
  };
  const auto leaderLaps = [&] {
    VehicleSlot* leader = dyn.GetSlotById(steward.GetVehicleAtPlace(0));
    return leader != nullptr ? leader->GetStatus().laps : 0;
  };

  // Lap 2: the Swingman chase camera behind the leader.
  RunUntil(h, 120.0, [&] { return leaderLaps() >= 1; }, drive);
  ASSERT_GE(leaderLaps(), 1);
  h.SetWindowDrawing(true);
  h.RunFrames(1, [&](RaceHarness& g) {
    g.PressKey(CameraManager::kKeyPageDown);
    return drive(g);
  });
  h.RunFrames(1, [&](RaceHarness& g) {
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      if (dyn.GetSlot(i)->GetSlotId() == steward.GetVehicleAtPlace(0)) dyn.SetViewedVehicleByIndex(i);
    }
    return drive(g);
  });
  h.RunFrames(40, drive);
  EXPECT_EQ(CurrentCamera(), "Swingman");
  EXPECT_EQ(dyn.GetViewedSlot()->GetSlotId(), steward.GetVehicleAtPlace(0));
  shots.Expect("race_swingman_leader");

  // The trackside cameras, with the name tags (Tab) over the cars and the icon strip.
  h.RunFrames(1, [&](RaceHarness& g) {
    g.PressKey(CameraManager::kKeyPageUp);
    return drive(g);
  });
  h.RunFrames(1, [&](RaceHarness& g) {
    g.PressKey(kScanTab);
    return drive(g);
  });
  h.RunFrames(60, drive);
  EXPECT_EQ(cams.GetMode(), CameraManager::kModeTrackside);
  shots.Expect("race_trackside");

  // The finish: the checkered flag.
  h.SetWindowDrawing(false);
  RunUntil(h, 240.0, [&] { return steward.AllCarsFinished(); }, drive);
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseCheckered);
  h.SetWindowDrawing(true);
  h.RunFrames(20);
  shots.Expect("race_checkered");
  ExpectNoTraceLines(h);
  h.EndSession();
  h.Finish();
}

// A car driven head-on into the outer wall at 30 m/s under the green flag, watched from the
// Swingman camera behind it: the sparks and the smoke of the contact.
TEST(HarnessRaceOnScreen, AWallContactShowsSmokeAndSparks) {
  HarnessOptions options = WindowFrames(3);
  options.frameStep = 1.0 / 40.0;
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{kModeSimplified, kModeSimplified}};
  plan.sessionPhase = race::kPhaseGreen;
  ASSERT_TRUE(h.BeginSession(plan));
  Screenshots shots(h);
  Vehicle& car = GetDynMan().GetSlot(0)->GetVehicle();
  h.RunFrames(2);
  PressKey(h, CameraManager::kKeyPageDown);
  ASSERT_EQ(CurrentCamera(), "Swingman");
  ASSERT_EQ(GetDynMan().GetViewedIndex(), 0);
  bool placed = false;
  h.RunFrames(1, [&](RaceHarness&) {
    GetPlayerFile().drivingAids.invulnerability.Set(false);
    wall_aim::AimAtOuterWall(car, 30.0f);
    car.SetControls(0.0f, 0.0f, 0.0f);
    placed = true;
    return RaceHarness::kGoOn;
  });
  ASSERT_TRUE(placed);
  // 5 m at 30 m/s: the contact a sixth of a second on; the sparks a few frames after it.
  h.RunFrames(12);
  shots.Expect("race_wall_contact");
  ExpectNoTraceLines(h);
  h.EndSession();
  h.Finish();
}


// The player's own car on the full model, moving off its grid spot in first gear behind
// three computer cars: the cockpit camera shows the dashboard with its live
// gauges, the read-out and the timing LCD, and the mirror shows the track behind (the rear
// view draws into the cockpit's mirror texture).
TEST(HarnessRaceOnScreen, ThePlayersCockpitShowsItsGaugesAndTheMirror) {
  RaceHarness h(WindowFrames(5));
  ASSERT_TRUE(h.Start());
  SessionPlan plan{{0, kModeSimplified, kModeSimplified, kModeSimplified}};
  plan.definitions = {"CAR03", "CAR08", "CAR11", "CAR17"};
  plan.sessionPhase = race::kPhaseGreen;
  plan.beforeInit = [] { GetPlayerFile().graphics.rearview.Set(true); };
  ASSERT_TRUE(h.BeginSession(plan));
  Screenshots shots(h);
  HDVehicle& model = GetHDVehicle();
  ASSERT_TRUE(model.IsBuilt());
  Vehicle& car = GetDynMan().GetSlotById(0)->GetVehicle();
  EXPECT_EQ(CurrentCamera(), CameraManager::kCockpit);
  // A gentle start: no wheelspin, so no tyre smoke in the picture.
  model.StartEngine(true);
  HDVehicle::DriverInputs in;
  in.gear = 1;
  in.throttle = 0.35;
  h.RunSeconds(1.5, [&](RaceHarness&) {
    model.SetDriverInputs(in);
    return RaceHarness::kGoOn;
  });
  model.ClearScriptedInputs();
  EXPECT_EQ(model.GetGear(), 1);
  EXPECT_GT(Length(car.GetVelocity()), 1.0f);
  // The mirror: the rear view draws into the cockpit's mirror texture.
  View* mirror = GetCameraManager().GetMirrorView();
  ASSERT_NE(mirror, nullptr);
  EXPECT_TRUE(mirror->IsActive());
  EXPECT_NE(mirror->RenderTarget(), nullptr);
  shots.Expect("race_player_cockpit");
  ExpectNoTraceLines(h);
  h.EndSession();
  h.Finish();
}

}  // namespace
