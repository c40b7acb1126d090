// Flip-book texture animation: the run-time state of an animated texture stage, the frame
// clock every stage runs on, the loop modes that step each section's frame, and the frame
// table lookup. docs/texture-animation.md maps these fields onto the stage record.
#pragma once

#include <cstdint>

class Instance;
class MaterialLibrary;
struct MeshSection;
struct TextureStage;

// Loop modes: the low four bits of a stage's animation word.
namespace texture_loop {
inline constexpr uint32_t kMask = 0xF;
inline constexpr uint32_t kWrap = 1;      // next frame, back to 0 after the last
inline constexpr uint32_t kHold = 2;      // next frame, stays on the last
inline constexpr uint32_t kPingPong = 3;  // forward to the last, then back (negative frames)
inline constexpr uint32_t kOnce = 4;      // forward; past the last the instance is hidden
}  // namespace texture_loop

// Bits of TextureAnimation::state.
namespace texture_animation_state {
inline constexpr uint32_t kDue = 0x4;      // a new frame is due this frame (time mode)
inline constexpr uint32_t kCounted = 0x8;  // counted mode: `frameLimit` frames are shown
}  // namespace texture_animation_state

// Modes of SetStageAnimationMode.
inline constexpr int kAnimationModeTime = 4;
inline constexpr int kAnimationModeCounted = 8;

// The run-time part of an animated stage.
struct TextureAnimation {
  uint32_t state = 0;
  int32_t frameLimit = 1;      // counted mode: frames to show; -1 unlimited
  int32_t firstRunLength = 0;  // entries of the frame table's first run
  float period = 0.0f;         // seconds per frame; 0 never makes a frame due
  float elapsed = 0.0f;
};

// The stage's loop mode (low four bits of its animation word).
uint32_t StageLoopMode(const TextureStage& stage);
// True when sections using the stage step their own frames: more than one frame and a
// loop mode of wrap, hold, ping-pong or once. The mesh loader marks such meshes as having
// animated textures.
bool AnimatesPerInstance(const TextureStage& stage);
// After a stage was read: the period from the frame rate (1 / rate; none for rate 0), the
// first run as the whole frame table, and every table entry held below the frame count.
void PrepareStageAnimation(TextureStage& stage);
// Mode 8: counted with `value` frames (below 1: unlimited); mode 4: time mode at `value`
// frames per second; any other mode: neither, frame limit 1.
void SetStageAnimationMode(TextureStage& stage, int mode, int value);

// One frame of the stage clock: below the period the due bit is cleared and dt added;
// otherwise the bit is set and the elapsed time reduced modulo the period. Stages of one
// frame, and stages without a period, are never due.
void StepStageClock(TextureStage& stage, float dt);
// The next frame after `frame` by the loop mode; `finished` becomes true when a once-mode
// animation ran past its last frame (the frame is then -1).
int NextFrame(int frame, int frameCount, uint32_t loopMode, bool* finished);
// Index of the image shown for `frame`: -1 (and a stage that is not animated) shows the
// first image; otherwise the frame table's entry |frame| within the first run, or
// |frame| minus the first run after it. Indices outside the table or the frames fall back
// to a valid image, never outside the stage's frames.
int StageImageIndex(const TextureStage& stage, int frame);

// The per-frame step of a scene: every stage clock of the library's materials, then the
// sections of the animated instances whose stage is due.
void StepTextureAnimation(MaterialLibrary& library, Instance* const* animated, int count, float dt);
// Steps one instance's sections whose material has a due per-instance stage.
void StepInstanceTextures(Instance& instance);
