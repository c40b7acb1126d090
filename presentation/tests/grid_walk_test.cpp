// The grid walk: its path through the grid, its HUD pages, the cars it passes and its end.
#include "presentation/grid_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/math/math_routines.h"
#include "presentation/camera_cinematic.h"
#include "presentation/camera_def.h"
#include "presentation/spline_path.h"

namespace {

// A staggered grid of ten spots down the -z axis: the odd places on the left (x -2), the even
// places on the right, 4 m apart. The car in place p stands on spot p - 1 (slot p - 1).
class GridContext : public CinematicContext {
 public:
  static Vec3f Spot(int i) { return Vec3f(i % 2 == 0 ? -2.0f : 2.0f, 0.0f, -4.0f * static_cast<float>(i)); }

  bool HasCameraManager() override { return true; }
  void SetScriptedCameras(bool scripted) override { log.push_back(scripted ? "scripted" : "player"); }
  bool HasCamera(const std::string& name) override { return name == "TV1" || (walkCamera && name == GridWalk::kCameraName); }
  bool SelectCamera(const std::string& name) override {
    if (!HasCamera(name)) return false;
    current = name;
    return true;
  }
  std::string CurrentCamera() override { return current; }
  bool SelectPreferredOnboardCamera() override {
    current = "Cockpit";
    return true;
  }
  int CarCount() override { return cars; }
  int CarAtPlace(int place) override { return place >= 1 && place <= cars ? place - 1 : -1; }
  int PlayerSlot() override { return 0; }
  int ViewedSlot() override { return 0; }
  void ViewCar(int) override {}
  void PlayTrackIntro() override {}
  void StopSpeech() override { speechUntil = clock; }
  float FrameTime() override { return frame; }
  int Random15() override { return 0; }
  std::string SceneFile() override { return "none.scn"; }

  bool GridSpot(int slot, Vec3f* position) override {
    if (slot < 0 || slot >= spots) return false;
    *position = Spot(slot);
    return true;
  }
  void AddWalkCamera(CameraDef* camera) override {
    walkCamera = camera;
    log.push_back("add camera");
  }
  void RemoveWalkCamera(CameraDef* camera) override {
    if (camera == walkCamera) walkCamera = nullptr;
    if (current == GridWalk::kCameraName) current = "TV1";
    log.push_back("remove camera");
  }
  bool CarPosition(int slot, Vec3f* position) override {
    if (slot < 0 || slot >= cars) return false;
    *position = Spot(slot);
    return true;
  }
  void RequestHudPage(int page) override { log.push_back("page " + std::to_string(page)); }
  void AdvanceHudPage() override { ++advances; }
  // The speech stand-in: a cue plays for `speechLength` seconds.
  void PlayGridWalkSpeech() override {
    speechUntil = clock + speechLength;
    log.push_back("speech");
  }
  bool IsSpeechPlaying() override { return clock < speechUntil; }

  // One frame as the game runs it: the clock, the step, then the camera manager moving the
  // current camera.
  void MoveCamera() {
    if (walkCamera == nullptr || current != GridWalk::kCameraName) return;
    const Vec3f zero;
    const EulerAngles angles;
    walkCamera->Move(&zero, &angles, &zero, frame);
  }

  int cars = 10;
  int spots = 10;
  float frame = 0.05f;
  float clock = 0.0f;
  float speechLength = 5.0f;
  float speechUntil = 0.0f;
  std::string current = "TV1";
  CameraDef* walkCamera = nullptr;
  int advances = 0;
  std::vector<std::string> log;
};

TEST(GridWalkPath, FifteenPointsThroughTheGridMidpointsWithStraightEnds) {
  GridContext context;
  std::unique_ptr<SplinePath> path;
  ASSERT_TRUE(GridWalk::BuildPath(context, &path));
  ASSERT_EQ(path->GetPointCount(), GridWalk::kPathPoints);
  ASSERT_EQ(GridWalk::kPathPoints, 15);
  // Midpoints stand on the grid's middle line 1.6 m up, 2 m behind each spot; the ends run on
  // 4 m a point: three points ahead of the pole (z 14, 10, 6) and three behind the last.
  for (int i = 0; i < 15; ++i) {
    const Vec3f p = path->GetPoint(i).position;
    const float z = -2.0f - 4.0f * static_cast<float>(i - 3);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f) << i;
    EXPECT_NEAR(p.y, 1.6f, 1e-4f) << i;
    EXPECT_NEAR(p.z, z, 1e-4f) << i;
  }
  // On a straight grid every point looks the same way: across, toward the pole's column.
  const EulerAngles first = path->GetPoint(0).orientation;
  for (int i = 1; i < 15; ++i) {
    EXPECT_NEAR(path->GetPoint(i).orientation.x, first.x, 1e-4f);
    EXPECT_NEAR(path->GetPoint(i).orientation.y, first.y, 1e-4f);
    EXPECT_NEAR(path->GetPoint(i).orientation.z, first.z, 1e-4f);
  }
  Vec3f forward;
  EulerToVectors(first, &forward, nullptr, nullptr);
  EXPECT_LT(forward.x, -0.9f);  // toward the odd places' column at x -2
  EXPECT_LT(forward.y, 0.0f);   // slightly down
  EXPECT_GT(forward.y, -0.3f);
  EXPECT_NEAR(forward.z, 0.0f, 1e-4f);
}

TEST(GridWalkPath, NoPathWithoutTenSpotsOrOnCoincidentSpots) {
  GridContext shortGrid;
  shortGrid.spots = 9;
  std::unique_ptr<SplinePath> path;
  EXPECT_FALSE(GridWalk::BuildPath(shortGrid, &path));

  // No camera: the walk is over at its first step and adds nothing.
  GridWalk walk;
  EXPECT_TRUE(walk.Step(shortGrid));
  EXPECT_EQ(shortGrid.walkCamera, nullptr);

  class FlatGrid : public GridContext {
    bool GridSpot(int slot, Vec3f* position) override {
      *position = Vec3f();
      return slot >= 0 && slot < 10;
    }
  } flat;
  EXPECT_FALSE(GridWalk::BuildPath(flat, &path));
}

// Runs a walk frame by frame until it reports finished; the frames' clock at each page,
// advance and phase change is recorded.
struct WalkRun {
  std::vector<std::pair<int, float>> phases;  // phase, clock
  std::vector<int> placesPassed;
  float end = -1.0f;
  float clockAtEnd = 0.0f;
};

WalkRun RunWalk(GridContext& context, GridWalk& walk, float limit) {
  WalkRun run;
  walk.Start(context);
  int phase = -1;
  int next = 1;
  while (context.clock < limit) {
    context.clock += context.frame;
    const bool finished = walk.Step(context);
    context.MoveCamera();
    if (walk.GetPhase() != phase) {
      phase = walk.GetPhase();
      run.phases.emplace_back(phase, context.clock);
    }
    if (walk.GetNextPlace() != next) {
      run.placesPassed.push_back(next);
      next = walk.GetNextPlace();
    }
    if (finished) {
      run.end = context.clock;
      run.clockAtEnd = walk.GetPathClock();
      break;
    }
  }
  return run;
}

TEST(GridWalkRun, GridBoardThenTheWalkPastEveryPairOfCarsToItsEnd) {
  GridContext context;
  GridWalk walk;
  const WalkRun run = RunWalk(context, walk, 200.0f);
  ASSERT_GT(run.end, 0.0f);
  ASSERT_NE(context.walkCamera, nullptr);
  EXPECT_EQ(context.current, GridWalk::kCameraName);
  EXPECT_EQ(context.walkCamera->GetKind(), CameraDef::kWorld);
  EXPECT_FLOAT_EQ(context.walkCamera->GetLODMultiplier(), 1.25f);
  EXPECT_FLOAT_EQ(context.walkCamera->GetTrackingRate(), 0.0f);

  // The speech (5 s) outlasts the 3.5 s of the grid board: the walk starts once it ends.
  const std::vector<std::string> expected = {"add camera", "speech", "page 1", "page 0"};
  EXPECT_EQ(context.log, expected);
  ASSERT_GE(run.phases.size(), 4u);
  EXPECT_EQ(run.phases[0].first, GridWalk::kIntroWait);
  EXPECT_EQ(run.phases[1].first, GridWalk::kWalkStart);
  EXPECT_GE(run.phases[1].second, 5.0f);
  EXPECT_LT(run.phases[1].second, 5.0f + 2 * context.frame);
  EXPECT_EQ(run.phases[2].first, GridWalk::kWalking);
  EXPECT_EQ(run.phases[3].first, GridWalk::kOutro);

  // The odd places pass, each advancing the board by two; the last takes the clock to 100
  // and the walk ends two seconds on, after the last view's two seconds.
  EXPECT_EQ(run.placesPassed, (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(context.advances, 10);
  EXPECT_GE(run.clockAtEnd, GridWalk::kEndClock);
  EXPECT_LT(run.clockAtEnd, GridWalk::kEndClock + 2 * context.frame);
  EXPECT_NEAR(run.end - run.phases[3].second, GridWalk::kOutroTime, 2 * context.frame);

  walk.Stop(context);
  EXPECT_EQ(context.walkCamera, nullptr);
  EXPECT_EQ(walk.GetCamera(), nullptr);
  EXPECT_EQ(context.log.back(), "remove camera");
  walk.Stop(context);  // a second stop does nothing
  EXPECT_EQ(std::count(context.log.begin(), context.log.end(), "remove camera"), 1);
}

TEST(GridWalkRun, AFieldOfOddSizeEndsAtItsLastPlaceAndAnUnreachedFieldAtTheClock) {
  GridContext nine;
  nine.cars = 9;
  nine.speechLength = 0.0f;
  GridWalk walk;
  const WalkRun run = RunWalk(nine, walk, 200.0f);
  EXPECT_EQ(run.placesPassed, (std::vector<int>{1, 3, 5, 7}));
  EXPECT_EQ(walk.GetNextPlace(), 9);
  EXPECT_GE(run.clockAtEnd, GridWalk::kEndClock);
  EXPECT_LT(run.end, 40.0f);

  // Cars nowhere near the path: nothing passes, the clock alone ends the walk.
  class FarCars : public GridContext {
    bool CarPosition(int, Vec3f* position) override {
      *position = Vec3f(500.0f, 0.0f, 0.0f);
      return true;
    }
  } far;
  far.speechLength = 0.0f;
  far.frame = 0.25f;
  GridWalk lonely;
  const WalkRun none = RunWalk(far, lonely, 200.0f);
  EXPECT_TRUE(none.placesPassed.empty());
  EXPECT_EQ(far.advances, 0);
  EXPECT_GT(none.end, GridWalk::kEndClock);
}

TEST(GridWalkRun, APlayerScriptRunsTheWalkAndRemovesItsCameraAtItsEnd) {
  GridContext context;
  context.speechLength = 1.0f;
  CinematicPlayer player;
  player.SetContext(&context);
  ASSERT_TRUE(player.LoadScriptText(
      "S\n{\n CinematicEvent\n {\n  Type=CAMERA_ACQUIRE_CONTROL\n }\n CinematicEvent\n {\n  Type=GRIDWALK\n }\n"
      " CinematicEvent\n {\n  Type=CAMERA_RELEASE_CONTROL\n }\n CinematicEvent\n {\n  Type=SCRIPT_END\n }\n}\n"));
  ASSERT_TRUE(player.SelectScript("S"));
  ASSERT_TRUE(player.Start());
  bool sawWalkCamera = false;
  while (player.IsRunning() && context.clock < 200.0f) {
    context.clock += context.frame;
    player.Update();
    context.MoveCamera();
    sawWalkCamera = sawWalkCamera || context.current == GridWalk::kCameraName;
  }
  EXPECT_EQ(player.GetState(), CinematicPlayer::kEnded);
  EXPECT_TRUE(sawWalkCamera);
  EXPECT_EQ(context.advances, 10);
  EXPECT_EQ(context.walkCamera, nullptr);
  const std::vector<std::string> expected = {"scripted", "add camera", "speech", "page 1", "page 0", "remove camera",
                                             "player"};
  EXPECT_EQ(context.log, expected);

  // Finish during a walk stops it and takes its camera away.
  GridContext again;
  CinematicPlayer second;
  second.SetContext(&again);
  ASSERT_TRUE(second.LoadScriptText("S\n{\n CinematicEvent\n {\n  Type=GRIDWALK\n }\n}\n"));
  ASSERT_TRUE(second.SelectScript("S"));
  ASSERT_TRUE(second.Start());
  for (int i = 0; i < 20; ++i) second.Update();
  ASSERT_NE(again.walkCamera, nullptr);
  EXPECT_TRUE(second.Finish());
  EXPECT_EQ(again.walkCamera, nullptr);
}

}  // namespace

namespace {

TEST(GridWalkRun, TheDemoOvalsShowTakesTheCamerasWalksTheGridAndHandsThemBack) {
  class DemoContext : public GridContext {
    std::string SceneFile() override { return std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/Oval.scn"; }
    bool HasCamera(const std::string& name) override { return name == "FrontStretch" || GridContext::HasCamera(name); }
    void PlayTrackIntro() override { log.push_back("intro"); }
    void ViewCar(int slot) override { log.push_back("view " + std::to_string(slot)); }
  } context;
  context.speechLength = 1.0f;
  CinematicPlayer player;
  player.SetContext(&context);
  ASSERT_TRUE(player.LoadScripts());
  ASSERT_TRUE(player.SelectScript("PreRacePresentation"));
  ASSERT_TRUE(player.Start());
  std::vector<std::string> cameras;
  while (player.IsRunning() && context.clock < 200.0f) {
    context.clock += context.frame;
    player.Update();
    context.MoveCamera();
    if (cameras.empty() || cameras.back() != context.current) cameras.push_back(context.current);
  }
  EXPECT_EQ(player.GetState(), CinematicPlayer::kEnded);
  EXPECT_EQ(context.advances, 10);
  const std::vector<std::string> expected = {"scripted", "intro",         "view 0",        "add camera", "speech",
                                             "page 1",   "page 0",        "remove camera", "player"};
  EXPECT_EQ(context.log, expected);
  EXPECT_EQ(cameras, (std::vector<std::string>{"FrontStretch", GridWalk::kCameraName, "TV1"}));
  EXPECT_TRUE(player.Finish());
  EXPECT_EQ(context.current, "TV1");
}

}  // namespace
