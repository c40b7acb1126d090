// A particle material for the direct-drawing tests: one stage modulating a texture by the
// vertex colour, added onto what is drawn.
#pragma once

#include "engine/gfx/device/graphics_device.h"

struct AddedSmoke {
  StageDescriptor stage;
  ParticleMaterial material;

  explicit AddedSmoke(TextureFrame* frame) {
    stage.colorMode = 4;
    stage.alphaMode = 2;
    stage.frame = frame;
    material.options = draw_options::kAlpha;
    material.blendPair = blend_pair::kOneOne;
    material.stageCount = 1;
    material.stages = &stage;
  }
  AddedSmoke(const AddedSmoke&) = delete;  // the material points at its own stage
  AddedSmoke& operator=(const AddedSmoke&) = delete;
};
