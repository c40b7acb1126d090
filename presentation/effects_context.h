// What the effects emitters and the particle animation ask of the running game: the
// profile's effect options, the clocks (game or replay tape), the physics tick, the rain,
// the camera, the cars' flow points and the ground. The default answers come from the game;
// tests give their own.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

struct HatPoly;

struct EffectsSettings {
  int specialFx = 1;            // "Special FX" 0..4
  bool tireEmitterFlow = false; // "Tire Emitter Flow"
  bool engineEmitterFlow = true;// "Engine Emitter Flow"
  bool smokeFlow = true;        // "Smoke Flow"
  int rainsprayFlow = 0;        // "Rainspray Flow": 1 the current car, 2 the others
  int sparkFlow = 1;            // "Spark Flow": the same bits
  float vehicleFlowRadius = 4.0f;
  float vehicleFlowOffset = 3.1f;
};

// What the ground search found under a point.
struct EffectsGround {
  const HatPoly* polygon = nullptr;  // null when nothing lies under the point
  float height = 0.0f;
  Vec3f normal{0.0f, 1.0f, 0.0f};
};

class EffectsContext {
 public:
  virtual ~EffectsContext() = default;
  virtual EffectsSettings Settings();
  // The time particles live by: the game time, or the tape's during replay playback.
  virtual double Now();
  // This frame's step: the game's (0 while paused), the tape's during playback (0 while the
  // tape's command is 5).
  virtual float FrameStep();
  // A replay is being played back (replay mode 2).
  virtual bool IsPlayingBack();
  // The replay time's direction over the last frame: 1 forward, 0 still, -1 backwards.
  // Outside playback the time runs forward.
  virtual int ReplayDirection();
  virtual bool IsPaused();
  // The tape is clamped at one of its ends (the paused game re-runs only the smokes while
  // it is not).
  virtual bool IsTapeClamped();
  virtual long PhysicsTick();
  virtual float RainAmount();
  // The current camera's position and velocity; false without a camera.
  virtual bool Camera(Vec3f* position, Vec3f* velocity);
  // The viewed car's slot number ("current" for the flow options), -1 when none.
  virtual int ViewedSlot();
  virtual int CarCount();
  // Car i's flow point (its orientation applied to its flow offset, plus its position) and
  // slot number; false when there is no such car.
  virtual bool CarFlowPoint(int i, Vec3f* point, int* slot);
  // The track polygon under `point` searched downwards from `above` metres over it.
  virtual EffectsGround FindGround(const Vec3f& point, float above, const HatPoly* hint);
  // Called once per SpecialFX::Update before anything else (the game's context reads the
  // tape's direction here).
  virtual void BeginFrame() {}
};

// The game's context.
EffectsContext& GetGameEffectsContext();
