// Writes material record runs (versions 410 and 420) for mesh files, standalone material
// libraries and tests. Every field of the record is settable, including values the engine
// refuses, so tests can build damaged runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/gfx/material/material_format.h"

class ByteWriter;

struct MaterialStageDesc {
  std::string texture;  // written into 32 bytes (longer names fill the field)
  uint32_t flags = 0;
  int32_t mipLevels = 1;
  int32_t frameCount = 1;
  std::vector<uint32_t> sequence;  // written when frameCount > 1
  // Tests: the sequence length written instead of the true one.
  std::optional<uint32_t> sequenceLengthOverride;
  uint32_t animationFlags = 0;
  uint32_t frameRate = 0;
  uint32_t kind = material_format::kKindPlain;
  uint32_t operation = material_format::kOperationModulate;
  float factorPercent = 100.0f;
  uint32_t spareWord = 0;
  float offsetU = 0.0f, offsetV = 0.0f;
  float scaleU = 1.0f, scaleV = 1.0f;
  uint32_t colour = 0;      // 0xRRGGBB
  uint32_t alphaLevel = 0;  // top byte of the colour word
  uint32_t version420Word = 0;
};

struct MaterialDesc {
  std::string name;
  uint32_t flags = 0;
  // Colours 1 to 4 (r, g, b, a), as the record stores them.
  float colours[4][4] = {{1, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  uint16_t blendSource = material_format::kBlendOne;
  uint16_t blendDestination = material_format::kBlendZero;
  float reflectionLevel = 1.0f;
  std::vector<MaterialStageDesc> stages;
  // Tests: the stage count written instead of the true one.
  std::optional<uint32_t> stageCountOverride;
};

// Appends the run: the material count (or `countOverride`) and the records.
void WriteMaterialRun(ByteWriter& out, const std::vector<MaterialDesc>& materials, int version,
                      std::optional<uint32_t> countOverride = std::nullopt);
// A standalone material library file: a version 410 run.
std::vector<uint8_t> BuildMaterialLibrary(const std::vector<MaterialDesc>& materials);
// A material with one plain texture stage.
MaterialDesc TexturedMaterial(const std::string& name, const std::string& texture);
