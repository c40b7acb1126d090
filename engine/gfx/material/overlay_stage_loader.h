// The engine's stage-texture loader while it has graphics: every frame is an overlay image
// of its own (held by the material library's frame array, not the engine-wide image list),
// loaded by the DDS loader for ".DDS" names and by the picture loader for the others.
#pragma once

#include "engine/gfx/material/texture_frames.h"
#include "engine/gfx/texture/overlay_image.h"

class OverlayStageImage : public StageImage {
 public:
  ~OverlayStageImage() override;
  TextureFrame* DeviceFrame() override { return &image.bitmap; }

  OverlayImage image;
};

class OverlayStageLoader : public StageTextureLoader {
 public:
  int LoadFrame(const std::string& fileName, StageFrame& frame) override;
  int CreateBlankFrame(StageFrame& frame, int width, int height) override;
  // Movie stages open their movie through the engine's shared movie list.
  int OpenMovie(const std::string& name, Movie** movie, int* width, int* height) override;
};
