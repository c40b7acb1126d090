// Stage frames as overlay images.
#include "engine/gfx/material/overlay_stage_loader.h"

#include <memory>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/movie/movie.h"

// Gives a stage frame its own overlay image, read from a file or created blank, and opens the
// movies of movie stages. Each image is built in a local owner and moved into the frame only on
// success, so a failed call leaves the frame's previous image in place.
OverlayStageImage::~OverlayStageImage() { image.bitmap.Free(); }

int OverlayStageLoader::LoadFrame(const std::string& fileName, StageFrame& frame) {
  auto loaded = std::make_unique<OverlayStageImage>();
  loaded->image.mipLevels = frame.mipLevels;
  // The test ignores case and accepts ".DDS" anywhere in the name.
  const bool dds = EngineUpper(fileName.c_str()).find(".DDS") != std::string::npos;
  const int result = dds ? loaded->image.LoadDds(fileName.c_str(), frame.colour, frame.loadFlags)
                         : loaded->image.LoadPicture(fileName.c_str(), frame.colour, frame.loadFlags);
  if (result != 0) return -1;
  // The mip count was passed in before loading; the frame now takes whatever count the image ended
  // up with.
  frame.mipLevels = loaded->image.mipLevels;
  frame.image = std::move(loaded);
  return 0;
}

int OverlayStageLoader::CreateBlankFrame(StageFrame& frame, int width, int height) {
  auto blank = std::make_unique<OverlayStageImage>();
  if (blank->image.CreateBlank(frame.name.c_str(), width, height, 0, frame.loadFlags) != 0) return -1;
  frame.image = std::move(blank);
  return 0;
}

int OverlayStageLoader::OpenMovie(const std::string& name, Movie** movie, int* width, int* height) {
  if (movie == nullptr) return -1;
  if (EngineCore::OpenMovie(movie, name.c_str(), 0, nullptr) != 0) return -1;
  if (width != nullptr) *width = (*movie)->Width();
  if (height != nullptr) *height = (*movie)->Height();
  return 0;
}
