// Animations, actors and responses that scene files attach to instances.
#include "engine/gfx/actor/instance_attachments.h"

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"

namespace {

// The two marks ACTOR and HATACTOR give.
constexpr int kGroundActor = 0;
constexpr int kHeightAboveTrackActor = 1;

}  // namespace

int AttachAnimationFile(Scene& scene, Instance& instance, const char* fileName, bool autostart) {
  Animation* animation = nullptr;
  // Returns before any controller is made, so a failed load leaves the instance unchanged.
  if (scene.LoadAnimation(&animation, fileName, 0) != 0) return EngineCore::kError;
  // Only the meshes present now are considered. An animation applied before the first mesh goes to
  // the instance itself, and this call does not pass it on to meshes added later, so the order of
  // steps matters.
  if (instance.FirstMesh() == nullptr) {
    AnimController* c = instance.animations.Register(animation, {});
    if (autostart) c->RequestStart();
    return 0;
  }
  for (Mesh* mesh = instance.FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    // Every mesh gets its own controller for the one loaded animation.
    AnimController* c = mesh->RegisterAnimation(animation);
    if (autostart) c->RequestStart();
  }
  return 0;
}

// Only a failed animation load gives a result other than 0.
int ApplyInstanceAttachment(Scene& scene, Instance& instance, const SceneInstanceStep& step) {
  switch (step.kind) {
    case SceneInstanceStep::kAnimFile:
      return AttachAnimationFile(scene, instance, step.text.c_str(), step.flag);
    // These report their own failures; the instance goes on without the attachment.
    case SceneInstanceStep::kActor:
      scene.AttachActor(&instance, step.text.c_str(), kGroundActor);
      return 0;
    case SceneInstanceStep::kHatActor:
      scene.AttachActor(&instance, step.text.c_str(), kHeightAboveTrackActor);
      return 0;
    case SceneInstanceStep::kResponse:
      // The step keeps the response in text and the actor in text2, while AttachResponse is given
      // the actor first.
      scene.AttachResponse(&instance, step.text2.c_str(), step.text.c_str());
      return 0;
    default:
      return 0;
  }
}
