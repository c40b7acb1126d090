// AudioListener: where the game hears from, set by the camera each frame.
// Least form: the two forms of the call and the last pose and velocity they gave; the
// audio device puts the real 3D listener here.
#pragma once

#include "engine/math/math_types.h"

class AudioListener {
 public:
  struct State {
    Vec3f position;
    Vec3f forward;
    Vec3f up;
    Vec3f right;
    Vec3f velocity;  // zero after the position-and-angles form
  };

  // Position and orientation alone: the velocity becomes zero.
  void SetListener(const Vec3f& position, const Vec3f& forward, const Vec3f& up, const Vec3f& right) {
    state_ = {position, forward, up, right, Vec3f{}};
    ++calls_;
  }
  // Position, orientation and velocity.
  void SetListener(const Vec3f& position, const Vec3f& forward, const Vec3f& up, const Vec3f& right,
                   const Vec3f& velocity) {
    state_ = {position, forward, up, right, velocity};
    ++calls_;
    ++velocityCalls_;
  }
  const State& GetState() const { return state_; }
  int GetCallCount() const { return calls_; }
  int GetVelocityCallCount() const { return velocityCalls_; }

 private:
  State state_;
  int calls_ = 0;
  int velocityCalls_ = 0;
};

AudioListener& GetAudioListener();
