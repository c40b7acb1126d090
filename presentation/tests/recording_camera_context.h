// A recording CameraContext for the camera manager's tests and benchmark: cars with
// places, poses and velocities, the keys of one frame, held keys and controls, and every
// listener, view mode, LOD bias and screen clear the manager gives.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "presentation/camera_context.h"

namespace camtest {

// Plays the game's part for a camera manager under test: the test fills plain fields, the
// overrides hand them to the manager, and what the manager gives back lands in other fields and
// lists to be checked. Cars are added through AddCar and addressed by the order they were added,
// starting at 0. SetViewedCar writes the field that ViewedCar reads, so a switch made by the
// manager shows in its next query. Nothing here empties the recorded lists, so they grow over a
// test until the test clears them.
struct FakeCar {
  int place = 1;
  bool drawn = true;
  Vec3f position;
  EulerAngles angles;
  Vec3f velocity;
  float steering = 0.0f;
  // Stays -1 until the first SetCarViewMode; viewModeSets also counts calls that repeat the same
  // mode, which the mode alone would not show.
  int viewMode = -1;
  int viewModeSets = 0;
  Instance instance;
};

class RecordingContext : public CameraContext {
 public:
  Scene* scene = nullptr;
  double frameTime = 0.1;
  bool paused = false;
  bool replay = false;
  double replayStep = -0.05;
  bool frameLoop = true;
  double overlayTime = 0.0;
  bool keyboard = true;
  std::vector<int> keys;
  std::set<int> held;
  std::map<int, int> keyModes;
  std::map<int, float> controls;
  std::set<int> controlsHeld;
  int mouseX = 0, mouseY = 0;
  bool captured = false;
  bool tracker = false;
  int raw[3] = {0, 0, 0};
  bool hasPlayer = true;
  // Each car has its own allocation, so references from AddCar and pointers from CarInstance stay
  // valid while the vector grows.
  std::vector<std::unique_ptr<FakeCar>> cars;
  int viewed = 0;
  int player = 0;
  Instance* cockpit = nullptr;
  struct Listener {
    Vec3f position, forward, up, right;
    // Tells a listener given without a velocity from one given a velocity of zero; the vector is
    // zero in both cases.
    bool hasVelocity;
    Vec3f velocity;
  };
  std::vector<Listener> listeners;
  bool effects = false;
  std::vector<Vec3f> rainShifts;
  // Starts far from 0 so that a bias of 0 set by the manager can be told from no call at all.
  float lodBias = -99.0f;
  std::vector<std::vector<int>> clears;

  FakeCar& AddCar(int place, Vec3f position = {}, bool drawn = true) {
    cars.push_back(std::make_unique<FakeCar>());
    cars.back()->place = place;
    cars.back()->position = position;
    cars.back()->drawn = drawn;
    return *cars.back();
  }

  Scene* TrackScene() override { return scene; }
  double FrameTime() override { return frameTime; }
  bool IsPaused() override { return paused; }
  bool IsReplayPlayback() override { return replay; }
  double ReplayTimeStep() override { return replayStep; }
  bool InFrameLoop() override { return frameLoop; }
  double FrontEndOverlayTime() override { return overlayTime; }
  bool KeyboardAvailable() override { return keyboard; }
  int KeyCount() override { return static_cast<int>(keys.size()); }
  int Key(int i) override { return keys[static_cast<size_t>(i)]; }
  bool KeyHeld(int scanCode) override { return held.count(scanCode) != 0; }
  void SetKeyMode(int scanCode, int mode) override { keyModes[scanCode] = mode; }
  // The count test comes first because operator[] alone would add an entry for each control asked
  // about.
  float ControlValue(int control) override { return controls.count(control) ? controls[control] : 0.0f; }
  bool ControlHeld(int control) override { return controlsHeld.count(control) != 0; }
  void MousePosition(int* x, int* y) override {
    *x = mouseX;
    *y = mouseY;
  }
  void CaptureMouse(bool on) override { captured = on; }
  // The angles are copied even when the result is false, so a caller that ignores the result still
  // sees raw.
  bool HeadTrackerAngles(int out[3]) override {
    for (int i = 0; i < 3; ++i) out[i] = raw[i];
    return tracker;
  }
  bool HasPlayer() override { return hasPlayer; }
  int CarCount() override { return static_cast<int>(cars.size()); }
  int ViewedCar() override { return viewed; }
  void SetViewedCar(int index) override { viewed = index; }
  int PlayerCar() override { return hasPlayer ? player : -1; }
  // The car accessors use at(), so an index outside the list throws instead of reading past the
  // end; only GetCarPose answers a bad index with false.
  int CarPlace(int index) override { return cars.at(size_t(index))->place; }
  bool CarDrawn(int index) override { return cars.at(size_t(index))->drawn; }
  Vec3f CarVelocity(int index) override { return cars.at(size_t(index))->velocity; }
  float CarSteering(int index) override { return cars.at(size_t(index))->steering; }
  bool GetCarPose(int index, int kind, CarPose* out) override {
    if (index < 0 || index >= CarCount()) return false;
    const FakeCar& c = *cars[size_t(index)];
    out->angles = c.angles;
    // The offsets are added along the world axes and ignore the car's angles. A car at (0, 0, 10)
    // gives an eye at (0, 1, 10), a mirror at (0, 1.2, 9.5), and its own position for other kinds.
    out->position = c.position + (kind == kPoseCockpitEye ? Vec3f{0, 1, 0} : kind == kPoseMirror ? Vec3f{0, 1.2f, -0.5f} : Vec3f{});
    return true;
  }
  void SetCarViewMode(int index, int mode, bool) override {
    cars.at(size_t(index))->viewMode = mode;
    ++cars.at(size_t(index))->viewModeSets;
  }
  Instance* CarInstance(int index) override { return &cars.at(size_t(index))->instance; }
  Instance* CockpitInstance(int index) override { return index == player ? cockpit : nullptr; }
  void SetListener(const Vec3f& position, const Vec3f& forward, const Vec3f& up, const Vec3f& right,
                   const Vec3f* velocity) override {
    // The velocity is copied during the call, so the manager may pass a pointer to a temporary of
    // its own.
    listeners.push_back({position, forward, up, right, velocity != nullptr, velocity ? *velocity : Vec3f{}});
  }
  bool EffectsRunning() override { return effects; }
  void ShiftRain(const Vec3f& motion) override { rainShifts.push_back(motion); }
  void SetTextureLodBias(float bias) override { lodBias = bias; }
  Texture* FindMirrorTexture(int*, int*) override { return nullptr; }
  void ClearScreenRect(int l, int t, int r, int b) override { clears.push_back({l, t, r, b}); }
  int ScreenWidth() override { return 800; }
  int ScreenHeight() override { return 600; }
};

}  // namespace camtest
