#include "platform/gpu/gl/frame_repeat.h"

#include <cstring>

namespace gpu::gl {

namespace {
constexpr uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
}

void FrameRepeat::MixWord(uint64_t word) {
  digest_ = (digest_ ^ word) * kMultiplier;
  digest_ ^= digest_ >> 29;
}

void FrameRepeat::MixBytes(const void* bytes, size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  MixWord(count);
  // Four lanes keep the multiplications independent; the tail is padded with zeros.
  uint64_t lanes[4] = {digest_, digest_ + 1, digest_ + 2, digest_ + 3};
  size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    for (int k = 0; k < 4; ++k) {
      uint64_t w;
      std::memcpy(&w, p + i + 8 * k, 8);
      lanes[k] = (lanes[k] ^ w) * kMultiplier;
      lanes[k] ^= lanes[k] >> 31;
    }
  }
  for (int k = 0; k < 4; ++k) MixWord(lanes[k]);
  for (; i < count; i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, p + i, count - i < 8 ? count - i : 8);
    MixWord(w);
  }
}

void FrameRepeat::Allow() {
  allowed_ = true;
  // Dry only when the frame can be compared and the last two drawn frames were alike: a page
  // that changes every frame is drawn every frame, none of its frames dropped.
  if (whole_ && steady_ && shownKnown_) dry_ = true;
}

FrameRepeat::Outcome FrameRepeat::EndFrame() {
  const bool comparable = whole_ && !spoiled_;
  Outcome outcome = Outcome::kShow;
  if (dry_) {
    outcome = comparable && digest_ == shown_ ? Outcome::kRepeat : Outcome::kDrop;
    if (outcome == Outcome::kDrop) steady_ = false;
  } else {
    steady_ = comparable && shownKnown_ && digest_ == shown_;
    shownKnown_ = comparable;
    shown_ = digest_;
  }
  // The next frame is digested from its start only when this one was allowed: a frame
  // nobody allowed (a race's) ends every comparison.
  digesting_ = whole_ = allowed_;
  if (!allowed_) {
    shownKnown_ = false;
    steady_ = false;
  }
  allowed_ = dry_ = spoiled_ = false;
  digest_ = kSeed;
  return outcome;
}

void FrameRepeat::Forget() {
  shownKnown_ = steady_ = false;
  whole_ = false;
  dry_ = false;
}

}  // namespace gpu::gl
