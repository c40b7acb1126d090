// Material record runs, written field by field.
#include "tools/lib/material_writer.h"

#include "engine/util/byte_io.h"

namespace {

// Turns material descriptions into the bytes of a record run. WriteMaterialRun writes the count,
// then each material's fixed fields followed by its stages, which it hands to WriteStage. Both
// append to the caller's ByteWriter, so the order of the calls is the layout itself.
// BuildMaterialLibrary puts a version 410 run into a buffer of its own.
void WriteStage(ByteWriter& w, const MaterialStageDesc& s, int version) {
  w.FixedString(s.texture, material_format::kNameSize);
  w.U32(s.flags);
  w.I32(s.mipLevels);
  w.I32(s.frameCount);
  if (s.frameCount > 1) {
    // An override changes only the stored length; the frames written after it are still those in
    // the sequence.
    w.U32(s.sequenceLengthOverride.value_or(static_cast<uint32_t>(s.sequence.size())));
    for (uint32_t frame : s.sequence) w.U32(frame);
    w.U32(s.animationFlags);
    w.U32(s.frameRate);
  }
  w.U32(s.kind);
  w.U32(s.operation);
  w.F32(s.factorPercent);
  w.U32(s.spareWord);
  w.F32(s.offsetU);
  w.F32(s.offsetV);
  w.F32(s.scaleU);
  w.F32(s.scaleV);
  // Colour 0x336699 with alpha level 0x80 gives 0x80336699; the mask keeps higher colour bits out
  // of the alpha byte.
  w.U32((s.colour & 0xFFFFFF) | (s.alphaLevel << 24));
  if (version == material_format::kVersion420) w.U32(s.version420Word);
}

}  // namespace

void WriteMaterialRun(ByteWriter& w, const std::vector<MaterialDesc>& materials, int version,
                      std::optional<uint32_t> countOverride) {
  w.U32(countOverride.value_or(static_cast<uint32_t>(materials.size())));
  for (const MaterialDesc& m : materials) {
    w.FixedString(m.name, material_format::kNameSize);
    w.U32(m.flags);
    for (const auto& colour : m.colours)
      for (float c : colour) w.F32(c);
    w.U32(m.blendSource | (uint32_t{m.blendDestination} << 16));
    w.F32(m.reflectionLevel);
    w.U32(m.stageCountOverride.value_or(static_cast<uint32_t>(m.stages.size())));
    for (const MaterialStageDesc& s : m.stages) WriteStage(w, s, version);
  }
}

std::vector<uint8_t> BuildMaterialLibrary(const std::vector<MaterialDesc>& materials) {
  ByteWriter w;
  WriteMaterialRun(w, materials, material_format::kVersion410);
  return w.Bytes();
}

MaterialDesc TexturedMaterial(const std::string& name, const std::string& texture) {
  MaterialDesc m;
  m.name = name;
  m.stages.resize(1);
  m.stages[0].texture = texture;
  return m;
}
