// Flip-book animation of texture stages and of the sections that show them.
#include "engine/gfx/material/texture_animation.h"

#include <cmath>
#include <cstdlib>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh.h"

// Advances flip-book textures in two layers: each stage keeps one clock shared by the sections
// showing it, while every mesh section keeps its own frame number. A scene step runs the stage
// clocks first, which set or clear a due bit, then moves the sections whose driving stage is due.
// Frame numbers are signed, since ping-pong and once modes give negative values a meaning, and a
// separate lookup turns them into image indices. Stage preparation must come first, because the
// clock and lookup rely on its period and first run.
uint32_t StageLoopMode(const TextureStage& stage) { return stage.animationFlags & texture_loop::kMask; }

bool AnimatesPerInstance(const TextureStage& stage) {
  const uint32_t mode = StageLoopMode(stage);
  return stage.frameCount > 1 && mode >= texture_loop::kWrap && mode <= texture_loop::kOnce;
}

void PrepareStageAnimation(TextureStage& stage) {
  TextureAnimation& a = stage.animation;
  a.period = stage.frameRate > 0 ? 1.0f / static_cast<float>(stage.frameRate) : 0.0f;
  a.firstRunLength = stage.SequenceLength();
  // At least 1, so the unsigned count - 1 below can't wrap. With 3 frames, a table entry of 7
  // becomes 2.
  const uint32_t count = stage.frameCount > 0 ? static_cast<uint32_t>(stage.frameCount) : 1u;
  for (uint32_t& entry : stage.frameSequence)
    if (entry >= count) entry = count - 1;
}

void SetStageAnimationMode(TextureStage& stage, int mode, int value) {
  TextureAnimation& a = stage.animation;
  a.state &= ~(texture_animation_state::kDue | texture_animation_state::kCounted);
  if (mode == kAnimationModeCounted) {
    a.state |= texture_animation_state::kCounted;
    a.frameLimit = value < 1 ? -1 : value;
  } else if (mode == kAnimationModeTime) {
    a.state |= texture_animation_state::kDue;
    a.frameLimit = 1;
    // A value of 0 or less keeps the rate and period the stage already had.
    if (value > 0) {
      stage.frameRate = static_cast<uint32_t>(value);
      a.period = 1.0f / static_cast<float>(value);
    }
  } else {
    a.frameLimit = 1;
  }
}

void StepStageClock(TextureStage& stage, float dt) {
  TextureAnimation& a = stage.animation;
  if (stage.frameCount <= 1) return;
  // Without this exit a zero period would reach fmod as its divisor and turn the elapsed time into
  // NaN.
  if (!(a.period > 0.0f)) {
    a.state &= ~texture_animation_state::kDue;
    return;
  }
  if (a.elapsed < a.period) {
    a.state &= ~texture_animation_state::kDue;
    a.elapsed += dt;
  } else {
    // This call adds no dt: with period 0.25 and dt 0.0625, four calls fill the period and the
    // fifth is due. However far elapsed overshot, a single frame falls due and whole missed
    // periods are dropped.
    a.state |= texture_animation_state::kDue;
    a.elapsed = std::fmod(a.elapsed, a.period);
  }
}

int NextFrame(int frame, int frameCount, uint32_t loopMode, bool* finished) {
  if (finished != nullptr) *finished = false;
  if (frameCount <= 1) return frame;
  const int last = frameCount - 1;
  switch (loopMode) {
    case texture_loop::kWrap: {
      // The absolute value accepts a negative frame. The loop handles frames past the count: frame
      // 5 of 3 gives 6, then 3, then 0.
      int next = std::abs(frame) + 1;
      while (next >= frameCount) next -= frameCount;
      return next;
    }
    case texture_loop::kHold:
      return std::min(std::abs(frame) + 1, last);
    case texture_loop::kPingPong:
      // Forward frames are positive, the way back negative: 0 1 .. last -(last-1) .. -1 0 1.
      if (frame >= 0) return frame < last ? frame + 1 : -(last - 1);
      // One step nearer zero: -2 becomes -1, and -1 becomes 0, where the forward run starts again.
      return -(-frame - 1);
    case texture_loop::kOnce: {
      if (frame < 0) return frame;  // already finished
      const int next = frame + 1;
      if (next < frameCount) return next;
      // Reported on this one step only; later calls return through the negative check above with
      // the flag false.
      if (finished != nullptr) *finished = true;
      return -1;
    }
    default:
      return frame;
  }
}

int StageImageIndex(const TextureStage& stage, int frame) {
  const int count = stage.frameCount > 0 ? stage.frameCount : 1;
  // Tested before the absolute value is taken, otherwise a finished once animation would show
  // frame 1.
  if (count <= 1 || frame == -1) return 0;
  const int f = std::abs(frame);
  const int table = stage.SequenceLength();
  const int run = stage.animation.firstRunLength;
  int index = f;
  if (table > 0) {
    // With the table {2, 0, 2, 1} and a first run of 4, frame 5 reads entry 1 and shows image 0.
    // Frame 1000 gives 996, outside the table, so 1000 % 4 picks entry 0.
    int entry = f < run ? f : f - run;
    if (entry < 0 || entry >= table) entry = f % table;
    index = static_cast<int>(stage.frameSequence[static_cast<size_t>(entry)]);
  }
  if (index < 0 || index >= count) index = index < 0 ? 0 : count - 1;
  return index;
}

namespace {

// The stage of a section's material that drives its frame: the first that animates per
// instance.
const TextureStage* DrivingStage(const MeshSection& section) {
  if (section.material == nullptr) return nullptr;
  for (const TextureStage& s : section.material->Stages())
    if (AnimatesPerInstance(s)) return &s;
  return nullptr;
}

}  // namespace

// Reads the due bit without clearing it, so a second call before the next clock step would advance
// the sections again.
void StepInstanceTextures(Instance& instance) {
  bool hide = false;
  for (Mesh* m = instance.FirstMesh(); m != nullptr; m = m->next) {
    if ((m->flags & mesh_flags::kAnimatedTextures) == 0) continue;
    for (MeshSection& section : m->sections) {
      const TextureStage* stage = DrivingStage(section);
      if (stage == nullptr || (stage->animation.state & texture_animation_state::kDue) == 0) continue;
      bool finished = false;
      section.textureFrame = NextFrame(section.textureFrame, stage->frameCount, StageLoopMode(*stage), &finished);
      // One finished section is enough to hide the whole instance, but the walk goes on so the
      // remaining sections still step.
      hide = hide || finished;
    }
  }
  // A once-mode animation that ran out hides its instance (drawing off).
  if (hide) instance.SetVisible(0, -1, 0, 0);
}

void StepTextureAnimation(MaterialLibrary& library, Instance* const* animated, int count, float dt) {
  for (int i = 0; i < library.MaterialCount(); ++i) {
    Material* material = library.GetMaterial(i);
    if (material == nullptr) continue;
    for (TextureStage& stage : material->Stages()) StepStageClock(stage, dt);
  }
  for (int i = 0; i < count; ++i)
    if (animated[i] != nullptr) StepInstanceTextures(*animated[i]);
}

void Instance::SetTextureFrame(int frame, const Material* material, int stage) {
  for (Mesh* m = firstMesh_; m != nullptr; m = m->next) {
    for (MeshSection& section : m->sections) {
      const Material* used = section.material;
      if (used == nullptr) continue;
      const TextureStage* s = nullptr;
      if (material != nullptr) {
        if (used != material || stage < 0 || stage >= used->StageCount()) continue;
        s = &used->Stages()[static_cast<size_t>(stage)];
      } else {
        if (used->StageCount() == 0) continue;
        s = &used->Stages()[0];
      }
      // Only the frame count matters here, so a stage without a loop mode can still have its frame
      // set by hand.
      if (s->frameCount <= 1) continue;
      if (frame < s->animation.firstRunLength) section.textureFrame = frame;
    }
  }
}
