// The animations a scene has loaded; instances' controllers point into this list.
#include <algorithm>

#include "engine/core/engine_core.h"
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/scene/scene.h"

int Scene::LoadAnimation(Animation** out, const char* fileName, uint32_t /*flags*/) {
  // Cleared first, so a failed load leaves the caller with null.
  if (out != nullptr) *out = nullptr;
  std::unique_ptr<Animation> animation;
  if (LoadAnimationFile(fileName, &animation) != 0) return EngineCore::kError;
  animations_.push_back(std::move(animation));
  // The list keeps ownership; this raw pointer survives later loads because growth moves only the
  // unique_ptrs.
  if (out != nullptr) *out = animations_.back().get();
  return 0;
}

int Scene::UnloadAnimation(Animation* animation) {
  auto it = std::find_if(animations_.begin(), animations_.end(),
                         [animation](const std::unique_ptr<Animation>& a) { return a.get() == animation; });
  // Erasing destroys the animation; a pointer that is not in the list changes nothing and still
  // gives 0.
  if (it != animations_.end()) animations_.erase(it);
  return 0;
}
