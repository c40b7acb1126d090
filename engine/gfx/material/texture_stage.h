// One texture stage of a material: the texture it names, how its frames load and animate,
// its kind and operation, the texture factor, coordinate offset and scale, colour and
// alpha reference, and the frame array and movie it draws from once loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gfx/material/material_format.h"
#include "engine/gfx/material/texture_animation.h"
#include "engine/math/math_types.h"

struct TextureFrameArray;
class Movie;

struct TextureStage {
  static constexpr size_t kNameCapacity = 63;  // characters a stage name keeps

  std::string name;  // upper case; may carry an extension
  uint32_t flags = 0;  // stage_flags
  // Extra mip levels for mip mode 8 (-1 = all); 1 without a mip mode.
  int32_t mipLevels = 1;
  int32_t frameCount = 1;  // above 1: an animated stage
  // Frame numbers in playback order (animated stages only); each below frameCount.
  std::vector<uint32_t> frameSequence;
  uint32_t animationFlags = 0;
  uint32_t frameRate = 0;
  int32_t currentFrame = 0;
  uint32_t kind = material_format::kKindPlain;
  uint32_t operation = material_format::kOperationModulate;
  uint32_t textureFactor = 0xFFFFFFFF;  // a grey level in all four bytes
  uint32_t spareWord = 0;
  Vec2f coordOffset{0.0f, 0.0f};
  Vec2f coordScale{1.0f, 1.0f};
  uint32_t colour = 0;  // 0xRRGGBB
  uint32_t alphaReference = 191;
  uint32_t version420Word = 0;  // read from version 420 records only
  // The device texture-coordinate set the stage draws with (given when buffers are built).
  int coordSet = 0;
  TextureFrameArray* frames = nullptr;  // owned by the material library
  Movie* movie = nullptr;               // movie stages
  // Flip-book state: due and counted bits, frame limit, first run, period and clock
  // (docs/texture-animation.md).
  TextureAnimation animation;

  int32_t SequenceLength() const { return static_cast<int32_t>(frameSequence.size()); }
};
