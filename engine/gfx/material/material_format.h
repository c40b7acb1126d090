// The material record run: the layout of the material records that mesh files and
// standalone material libraries hold, with the flag and kind values the records carry.
// Shared by the engine's reader and the tools' writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace material_format {

// Record versions: mesh files with a "4.20" header carry version 420 records, "4.10" mesh
// files and standalone libraries version 410.
inline constexpr int kVersion410 = 410;
inline constexpr int kVersion420 = 420;

inline constexpr size_t kNameSize = 32;  // material and texture names in the records

// Material record: name, flags, four colours, blend pair, reflection level, stage count.
inline constexpr size_t kMaterialFixedSize = kNameSize + 4 + 4 * 16 + 4 + 4 + 4;  // 112
// Stage record without the optional sequence fields: name, flags, mip levels, frame count,
// kind, operation, factor, spare word, offset u v, scale u v, colour word.
inline constexpr size_t kStageFixedSize410 = kNameSize + 4 + 4 + 4 + 4 + 4 + 4 + 20 + 4;  // 80
inline constexpr size_t kStageFixedSize420 = kStageFixedSize410 + 4;                      // 84

// Limits on outside input. Render lists bind at most eight stages; a section names its
// material with 16 bits.
inline constexpr uint32_t kMaxStages = 8;
inline constexpr uint32_t kMaxMaterials = 65536;
inline constexpr int32_t kMaxFrames = 1000;          // frames of one animated stage
inline constexpr uint32_t kMaxSequenceLength = 4096;  // entries of a stage's frame sequence

// The default blend pair (one, zero): opaque.
inline constexpr uint16_t kBlendOne = 2;
inline constexpr uint16_t kBlendZero = 1;
inline constexpr uint16_t kBlendMin = 1;
inline constexpr uint16_t kBlendMax = 8;

// Stage kinds (bits of the stage's kind word).
inline constexpr uint32_t kKindPlain = 0x100000;
inline constexpr uint32_t kKindReflective = 0x200000;     // makes the mesh reflective
inline constexpr uint32_t kKindCoordReset = 0x400000;     // offset 0, scale 1, operation 4
inline constexpr uint32_t kKindEnvironment = 0x800000;    // reflection map
inline constexpr uint32_t kKindReplace = 0x1000000;       // offset 0, scale 1, operation 5
inline constexpr uint32_t kKindMovie = 0x8000000;         // the name is a movie
inline constexpr uint32_t kKindUntextured = 0x80000000;   // colour only
inline constexpr uint32_t kKindRenderTarget = 0x4000;     // with kKindEnvironment: rendered map

// Texture operations the kind setters store.
inline constexpr uint32_t kOperationAdd = 2;
inline constexpr uint32_t kOperationModulate = 4;
inline constexpr uint32_t kOperationReplace = 5;

}  // namespace material_format

// Material flags.
namespace material_flags {
inline constexpr uint32_t kActive = 0x1;
inline constexpr uint32_t kTexturesPending = 0x2;
inline constexpr uint32_t kBlended = 0x20;
inline constexpr uint32_t kReflectionLevel = 0x40;
inline constexpr uint32_t kEnvironmentMapped = 0x80;
inline constexpr uint32_t kSecondClass = 0x100;
inline constexpr uint32_t kPerInstance = 0x200;
inline constexpr uint32_t kAnimated = 0x400;
inline constexpr uint32_t kMarkedStage = 0x4000;
inline constexpr uint32_t kNeverActive = 0x8000;
// Bits only the engine sets while it runs; a record's copy of them is dropped on reading.
inline constexpr uint32_t kRunTimeBits = kActive | kAnimated;
}  // namespace material_flags

// Texture-stage flags.
namespace stage_flags {
inline constexpr uint32_t kRenderTarget = 0x1;     // the frames are render targets
inline constexpr uint32_t kTargetRequested = 0x2;  // the frames are to be made render targets
inline constexpr uint32_t kMipMode4 = 0x4;
inline constexpr uint32_t kMipMode8 = 0x8;
inline constexpr uint32_t kKeyed = 0x80;          // frames load with load flag 0x800
inline constexpr uint32_t kPrivateCopy = 0x100;   // never shared between materials
inline constexpr uint32_t kMarksMaterial = 0x200;
inline constexpr uint32_t kPassedToFrames = 0x8000;
}  // namespace stage_flags
