// Reading material record runs (inside mesh files and as standalone libraries). The run
// comes from outside, so every count is checked against the bytes left and the format's
// limits, and the whole run is read before any of it joins the library.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/material/instance_tag.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/resource_bytes.h"
#include "engine/gfx/texture/stage_values.h"
#include "engine/util/byte_io.h"

namespace {

using namespace material_format;

// The texture factor: a percentage turned into a grey level in all four bytes. Values
// outside 0..100 (or not numbers) are held to the grey range rather than converted
// out of range.
uint32_t FactorFromPercent(float percent) {
  const float scaled = percent * 2.55f;
  int grey = 0;
  if (scaled >= 255.0f) {
    grey = 255;
  } else if (scaled > 0.0f) {
    grey = static_cast<int>(scaled);
  }
  return static_cast<uint32_t>(grey) * 0x01010101u;
}

Vec4f ReadColour(ByteReader& r) {
  Vec4f c;
  c.x = r.F32();
  c.y = r.F32();
  c.z = r.F32();
  c.w = r.F32();
  return c;
}

// One stage record; false when it is damaged.
bool ReadStage(ByteReader& r, int version, TextureStage& stage) {
  stage.name = EngineUpper(r.FixedString(kNameSize).c_str());
  stage.flags = r.U32();
  stage.mipLevels = r.I32();
  stage.frameCount = r.I32();
  if (!r.Ok() || stage.frameCount < 1 || stage.frameCount > kMaxFrames) return false;
  if (stage.frameCount > 1) {
    const uint32_t length = r.U32();
    if (length > kMaxSequenceLength || !r.CanTake(length, 4)) return false;
    stage.frameSequence.resize(length);
    for (uint32_t& frame : stage.frameSequence) {
      frame = r.U32();
      if (frame >= static_cast<uint32_t>(stage.frameCount)) return false;
    }
    stage.animationFlags = r.U32();
    // Playback-mode bits only: the reader makes the stage step and wrap by default.
    if ((stage.animationFlags & ~0xFFF0u) == 0) stage.animationFlags += 6;
    stage.frameRate = r.U32();
    PrepareStageAnimation(stage);
  }
  stage.kind = r.U32();
  stage.operation = r.U32();
  stage.textureFactor = FactorFromPercent(r.F32());
  stage.spareWord = r.U32();
  stage.coordOffset.x = r.F32();
  stage.coordOffset.y = r.F32();
  stage.coordScale.x = r.F32();
  stage.coordScale.y = r.F32();
  const uint32_t colourWord = r.U32();
  stage.colour = colourWord & 0xFFFFFF;
  stage.alphaReference = TextureStageAlphaLevel(static_cast<int>(colourWord >> 24));
  if (version == kVersion420) stage.version420Word = r.U32();
  if (!r.Ok()) return false;

  // Mip modes: 8 keeps its level count (below 1: all levels), 4 keeps it, neither has one.
  if ((stage.flags & stage_flags::kMipMode8) != 0) {
    if (stage.mipLevels < 1) stage.mipLevels = -1;
  } else if ((stage.flags & stage_flags::kMipMode4) == 0) {
    stage.flags &= ~(stage_flags::kMipMode4 | stage_flags::kMipMode8);
    stage.mipLevels = 1;
  }
  return true;
}

// One material record with its stages; null when it is damaged.
std::unique_ptr<Material> ReadMaterial(ByteReader& r, int version, uint32_t ownerIdentity) {
  auto material = std::make_unique<Material>();
  material->SetName(r.FixedString(kNameSize).c_str(), nullptr);
  const uint32_t flags = r.U32() & ~material_flags::kRunTimeBits;
  for (int number = 1; number <= 4; ++number) material->SetColorFloats(number, ReadColour(r));
  const uint32_t blend = r.U32();
  const float level = r.F32();
  const uint32_t stageCount = r.U32();
  if (!r.Ok()) return nullptr;
  material->SetFlagWord(flags | material_flags::kTexturesPending);
  material->SetReflectionLevel(level);
  material->SetBlend(blend & 0xFFFF, blend >> 16);

  const size_t stageSize = version == kVersion420 ? kStageFixedSize420 : kStageFixedSize410;
  if (stageCount > kMaxStages || !r.CanTake(stageCount, stageSize)) return nullptr;
  material->Stages().resize(stageCount);
  for (uint32_t i = 0; i < stageCount; ++i) {
    TextureStage& stage = material->Stages()[i];
    if (!ReadStage(r, version, stage)) return nullptr;
    if (material->SetStageKind(static_cast<int>(i), stage.kind) != 0) return nullptr;
    // Only CreateMaterial's callers ask for private copies.
    stage.flags &= ~stage_flags::kPrivateCopy;
    if ((stage.flags & stage_flags::kMarksMaterial) != 0) material->SetFlags(material_flags::kMarkedStage);
  }
  if ((material->Flags() & material_flags::kPerInstance) != 0) {
    material->AppendInstanceTag(MakeInstanceTag(ownerIdentity));
  }
  return material;
}

}  // namespace

int MaterialLibrary::ReadRecords(ByteReader& file, uint32_t ownerIdentity, int version,
                                 std::vector<Material*>* recordTable) {
  if (recordTable != nullptr) recordTable->clear();
  if (version != kVersion410 && version != kVersion420) return -1;
  const uint32_t count = file.U32();
  if (!file.Ok() || count > kMaxMaterials || !file.CanTake(count, kMaterialFixedSize)) return -1;

  std::vector<std::unique_ptr<Material>> records;
  records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<Material> material = ReadMaterial(file, version, ownerIdentity);
    if (material == nullptr) return -1;
    records.push_back(std::move(material));
  }

  // The run is sound: merge it. A name held already (by the library or an earlier
  // record of this run) keeps the material that holds it.
  for (std::unique_ptr<Material>& material : records) {
    Material* existing = FindMaterialExact(material->Name().c_str());
    if (existing != nullptr) {
      existing->AddRef();
      if (recordTable != nullptr) recordTable->push_back(existing);
      continue;
    }
    Material* added = material.get();
    added->AddRef();
    AddMaterial(std::move(material));
    if ((added->Flags() & material_flags::kNeverActive) == 0) added->SetFlags(material_flags::kActive);
    if (recordTable != nullptr) recordTable->push_back(added);
  }
  return 0;
}

int MaterialLibrary::LoadFile(const char* name) {
  if (name == nullptr) return 0;
  const std::string upper = EngineUpper(name);
  ResourceLocation where;
  if (!EngineCore::FindResource(name, &where)) {
    EngineCore::ReportError(EngineCore::kError, "Unable to locate material lib %s", upper.c_str());
    return -1;
  }
  std::vector<uint8_t> bytes;
  const bool read = ReadResourceBytes(where, &bytes);
  ByteReader reader(bytes.data(), bytes.size());
  if (!read || ReadRecords(reader, 0, kVersion410) != 0) {
    EngineCore::ReportError(EngineCore::kError, "Error reading material lib %s", upper.c_str());
    return -1;
  }
  return 0;
}
