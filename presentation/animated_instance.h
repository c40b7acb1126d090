// AnimatedInstance: a mesh added to the track scene with a one-shot node animation that
// plays while it is shown (the front end's and the pit crew's props). Show starts the
// animation and poses the meshes each frame; a finished animation hides the instance.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/math_types.h"

class AnimController;
class Instance;
class TickClock;

class AnimatedInstance {
 public:
  AnimatedInstance() = default;
  AnimatedInstance(const AnimatedInstance&) = delete;
  AnimatedInstance& operator=(const AnimatedInstance&) = delete;

  // Adds the instance `instanceName` made from the mesh file `source` to the track scene,
  // loads `animationFile` and binds it to each of the instance's meshes; `archive` is
  // open for the load when named. True on failure (traced; the record stays clear), false
  // when loaded.
  bool Load(const char* source, const char* instanceName, const char* animationFile, const char* archive);
  // Draws the instance: starts the animation the first time, hides the instance once
  // the animation has finished, else poses the meshes for this frame.
  void Show();
  // Hides the instance and stops and rewinds the animation.
  void Hide();
  void SetTransform(const Vec3f& position, const Vec3f& orientation);

  bool IsLoaded() const { return instance_ != nullptr; }
  bool IsPlaying() const { return playing_ != 0; }
  Instance* GetInstance() const { return instance_; }
  AnimController* GetAnimation() const { return animation_; }
  // The clock the animation runs on (the system clock unless set before Load).
  void SetClock(const TickClock* clock) { clock_ = clock; }

 private:
  void Clear();
  // Every mesh's controller of this animation.
  template <class Fn>
  void ForEachController(Fn&& fn);

  Instance* instance_ = nullptr;
  AnimController* animation_ = nullptr;
  unsigned char playing_ = 0;
  std::string animationName_;
  const TickClock* clock_ = nullptr;
};
