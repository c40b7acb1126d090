// A page that did not change costs little. While the caller allows it (the front end's pages
// without input), a frame's work is folded into a digest: the drawing state of every draw
// and clear, and every byte sent to OpenGL. Once a frame came out exactly as the one before
// it, the next allowed frame is drawn dry: its draws into the back buffer are left out, and
// at its present its digest is compared with the frame the window shows. Alike, nothing new
// is drawn or shown (the present keeps its pace); different, the dry frame is dropped and
// the one after it drawn in full, so a change that comes without input shows a frame late.
// Uploads, copies and draws into other targets are always carried out: what a dry frame
// leaves in textures is what a drawn one would.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gpu::gl {

class FrameRepeat {
 public:
  // What a present does with the frame it ends.
  enum class Outcome {
    kShow,    // drawn in full: shown
    kRepeat,  // dry and alike the frame shown: nothing new to show
    kDrop,    // dry but different: not shown; the next frame is drawn in full
  };

  // The frame being drawn may be left out when it repeats the frame shown; called before
  // the frame's first draw into the back buffer, for this frame only.
  void Allow();
  // While true, this frame's draws into the back buffer are left out.
  bool Dry() const { return dry_; }
  bool Digesting() const { return digesting_; }
  // Folds a word or bytes into this frame's digest (nothing while not digesting).
  void Mix(uint64_t word) {
    if (digesting_) MixWord(word);
  }

  void Mix(const void* bytes, size_t count) {
    if (digesting_) MixBytes(bytes, count);
  }
  // This frame did something its digest cannot tell (the back buffer read while dry): it is
  // never taken as a repeat.
  void Spoil() { spoiled_ = true; }
  // At the present: what becomes of the frame; the next frame begins.
  Outcome EndFrame();
  // Every frame so far forgotten (a reset, a new back buffer): the next is drawn in full.
  void Forget();

 private:
  static constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ull;
  void MixWord(uint64_t word);
  void MixBytes(const void* bytes, size_t count);

  uint64_t digest_ = kSeed;
  bool digesting_ = false;  // this frame's work is folded in
  bool whole_ = false;      // ... from the frame's start (so the digest can be compared)
  bool allowed_ = false;
  bool dry_ = false;
  bool spoiled_ = false;
  bool shownKnown_ = false;  // shown_ is the digest of the frame the window shows
  uint64_t shown_ = 0;
  bool steady_ = false;      // the frame shown came out as the one before it
};

}  // namespace gpu::gl
