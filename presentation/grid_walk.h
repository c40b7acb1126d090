// GridWalk: the camera that walks down the starting grid before a race while the field is
// announced. It builds "GRIDWALK_CAM" on a spline through the grid, shows the grid board
// HUD page and moves it on as the camera passes each pair of cars.
#pragma once

#include <memory>

#include "engine/math/math_types.h"

class CameraDef;
class CinematicContext;
class SplinePath;

class GridWalk {
 public:
  static constexpr const char* kCameraName = "GRIDWALK_CAM";
  // The spline: midpoints of grid spots i and i + 1 for i = 0..8, three points extended
  // straight on at each end.
  static constexpr int kGridMidpoints = 9;
  static constexpr int kExtendedPoints = 3;
  static constexpr int kPathPoints = kGridMidpoints + 2 * kExtendedPoints;
  static constexpr float kWalkRate = 3.0f;         // m/s along the path
  static constexpr float kCameraHeight = 1.6f;     // above the grid
  static constexpr float kPitchDown = 0.15f;       // radians below the horizon
  static constexpr float kPassDistance = 3.75f;    // a car this near counts as passed
  static constexpr float kIntroTime = 3.5f;        // the grid board before the walk
  static constexpr float kOutroTime = 2.0f;        // the last view after the walk
  static constexpr float kLastCarClock = 100.0f;   // the path clock once the last car passed
  static constexpr float kEndClock = 102.0f;       // the walk ends here
  static constexpr float kLodMultiplier = 1.25f;
  static constexpr float kFovX = 55.0f, kFovY = 41.25f;
  static constexpr float kNearClip = 0.3f, kFarClip = 800.0f;
  // HUD pages: the grid board while the field is announced, the first page on the walk.
  static constexpr int kGridBoardPage = 1;
  static constexpr int kWalkPage = 0;

  enum Phase : int { kIntro = 0, kIntroWait = 1, kWalkStart = 2, kWalking = 4, kOutro = 5 };

  GridWalk();
  ~GridWalk();
  GridWalk(const GridWalk&) = delete;
  GridWalk& operator=(const GridWalk&) = delete;

  // Builds the camera on the grid's path and adds it to the camera manager; false when the
  // grid gives no path.
  bool Start(CinematicContext& context);
  // One frame; true once the walk is over (at once when its camera cannot be made).
  bool Step(CinematicContext& context);
  // Removes the camera; the next Step starts afresh.
  void Stop(CinematicContext& context);

  // Fills the 15 control points from the grid spots; false when a spot is missing.
  static bool BuildPath(CinematicContext& context, std::unique_ptr<SplinePath>* path);

  bool IsStarted() const { return started_; }
  int GetPhase() const { return phase_; }
  float GetPathClock() const { return pathClock_; }
  int GetNextPlace() const { return nextPlace_; }
  CameraDef* GetCamera() const { return camera_.get(); }

 private:
  std::unique_ptr<CameraDef> camera_;
  bool started_ = false;
  bool added_ = false;
  int phase_ = kIntro;
  float timer_ = 0.0f;
  float pathClock_ = 0.0f;
  float rate_ = kWalkRate;
  int nextPlace_ = 1;
};
