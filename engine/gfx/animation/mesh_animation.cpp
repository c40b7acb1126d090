// Node animations bound to a mesh: each controller samples its animation into a pose that
// the mesh applies to the vertices of its nodes.
#include "engine/gfx/animation/animation.h"
#include "engine/gfx/mesh/mesh.h"

AnimController* Mesh::RegisterAnimation(const Animation* animation, const TickClock& clock) {
  AnimController* c = animations.Register(animation, nodes, clock);
  poses.push_back(&c->Pose());
  return c;
}

AnimController* Mesh::FindAnimation(const char* animationName) { return animations.Find(animationName); }

int Mesh::UpdateAnimations() {
  if (animations.Count() == 0 || !animations.UpdateAll()) return 0;
  UpdateAnimatedVertices(0);
  return 1;
}

void Mesh::ResumeAnimation(const char* animationName) { animations.Resume(animationName); }

void Mesh::SampleAnimation(AnimController* controller, float t) {
  if (controller == nullptr) return;
  controller->WritePose(t);
  UpdateAnimatedVertices(0);
}
