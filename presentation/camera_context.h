// CameraContext: what the camera manager reads of the rest of the game and tells it, in
// one place: the frame clock, pause and replay, the keyboard, controls, mouse and head
// tracker, the cars (the in-use vehicle list by index) and their drawn poses, the audio
// listener, the effects and the device. The running game's context wires these to
// VidMan, HWInput, DynMan, the audio layer and SpecialFX; tests give a recording one.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class Instance;
class Scene;
class Texture;

// A car's pose as a camera follows it: position and the engine's Euler angles.
struct CarPose {
  Vec3f position;
  EulerAngles angles;
};

class CameraContext {
 public:
  // Poses of a car (its graphics' transforms).
  static constexpr int kPoseBody = 0;
  static constexpr int kPoseCockpitEye = 1;
  static constexpr int kPoseMirror = 2;

  virtual ~CameraContext() = default;

  // ---------------------------------------------------------------- time and state
  virtual Scene* TrackScene() = 0;
  virtual double FrameTime() = 0;
  virtual bool IsPaused() = 0;
  virtual bool IsReplayPlayback() = 0;
  // The replay's time step (signed: playing backwards is negative).
  virtual double ReplayTimeStep() = 0;
  // The game is in its frame loop (not the front end's 3D view).
  virtual bool InFrameLoop() = 0;
  // The remaining time of the front end's overlay (positive: it covers the picture).
  virtual double FrontEndOverlayTime() = 0;

  // ---------------------------------------------------------------- input
  virtual bool KeyboardAvailable() = 0;
  virtual int KeyCount() = 0;
  // Key i of this frame's queue: scan code with the modifier bits.
  virtual int Key(int i) = 0;
  virtual bool KeyHeld(int scanCode) = 0;
  virtual void SetKeyMode(int scanCode, int mode) = 0;
  // Analog value (0..1) and held state of a control (shell/controls.h numbering).
  virtual float ControlValue(int control) = 0;
  virtual bool ControlHeld(int control) = 0;
  virtual void MousePosition(int* x, int* y) = 0;
  virtual void CaptureMouse(bool on) = 0;
  // The head tracker's raw pitch, yaw and roll (16-bit units about 0); false without one.
  virtual bool HeadTrackerAngles(int raw[3]) = 0;

  // ---------------------------------------------------------------- cars
  // False in the "NoPlayer" state (no player, or a dedicated server).
  virtual bool HasPlayer() = 0;
  virtual int CarCount() = 0;
  // Indices into the in-use list; -1 for none.
  virtual int ViewedCar() = 0;
  virtual void SetViewedCar(int index) = 0;
  virtual int PlayerCar() = 0;
  virtual int CarPlace(int index) = 0;
  virtual bool CarDrawn(int index) = 0;
  virtual Vec3f CarVelocity(int index) = 0;
  virtual float CarSteering(int index) = 0;
  virtual bool GetCarPose(int index, int kind, CarPose* out) = 0;
  virtual void SetCarViewMode(int index, int mode, bool force) = 0;
  // The car's root instance in the scene (null without graphics) and its cockpit instance.
  virtual Instance* CarInstance(int index) = 0;
  virtual Instance* CockpitInstance(int index) = 0;

  // ---------------------------------------------------------------- outputs
  // The listener at the main view: position, forward (already negated as the listener
  // takes it), up and right; a null velocity: the position-and-angles form.
  virtual void SetListener(const Vec3f& position, const Vec3f& forward, const Vec3f& up, const Vec3f& right,
                           const Vec3f* velocity) = 0;
  virtual bool EffectsRunning() = 0;
  virtual void ShiftRain(const Vec3f& motion) = 0;
  virtual void SetTextureLodBias(float bias) = 0;
  // The scene's render texture "MIRROR.BMP" with its size, or null.
  virtual Texture* FindMirrorTexture(int* width, int* height) = 0;
  // Clears a rectangle of the back buffer (pixels).
  virtual void ClearScreenRect(int left, int top, int right, int bottom) = 0;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
};

// The running game's context.
CameraContext& DefaultCameraContext();
