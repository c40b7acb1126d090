// The engine core's texture and overlay-image wrappers.
#include <cstring>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"

int EngineCore::CreateSurfaceTexture(Texture** out, int width, int height, uint32_t flags, int format) {
  if (out == nullptr) return -1;
  Texture* texture = new Texture;
  if (texture->Init(width, height, format, 1, flags) != 0) {
    // A texture whose Init failed is still freed before deletion, and the caller gets null with
    // the -1.
    texture->Free();
    delete texture;
    *out = nullptr;
    return -1;
  }
  *out = texture;
  return 0;
}

int EngineCore::CreateTexture(Texture** out, const char* name, uint32_t flags, int format) {
  if (out == nullptr) return -1;
  Texture* texture = new Texture;
  if (texture->Load(name, 0, 0, format, flags) != 0) {
    texture->Free();
    delete texture;
    *out = nullptr;  // never hand out the freed texture
    return -1;
  }
  *out = texture;
  return 0;
}

int EngineCore::DestroyTexture(Texture* texture) {
  if (texture != nullptr) {
    texture->Free();
    delete texture;
  }
  return 0;
}

// Asks through a temporary texture that is gone on return; the last two outputs are declined with
// nulls.
int EngineCore::GetImageInfo(const char* name, int* width, int* height, int* depth, int* format) {
  Texture probe;
  return probe.GetImageInfo(name, width, height, depth, format, nullptr, nullptr);
}

int EngineCore::LoadOverlayImage(OverlayImage** out, const char* name, int width, int height, int format,
                                 uint32_t colorKey, uint32_t loadFlags, uint32_t imageFlags) {
  if (out == nullptr) return -1;
  *out = nullptr;
  // An image already listed under this name is shared as it is: the size, format, colour key and
  // flags of this call are ignored.
  if (OverlayImage* loaded = overlay_images::Find(name)) {
    ++loaded->references;
    *out = loaded;
    return 0;
  }
  OverlayImage* image = new OverlayImage;
  image->flags |= imageFlags;
  int result;
  // Both sizes must be non-zero for a blank image; 256 by 0 falls through to loading from the
  // name.
  if (width != 0 && height != 0) {
    result = image->CreateBlank(name, width, height, format, loadFlags);
  } else if (name == nullptr) {
    result = -1;
  } else if (EngineUpper(name).find(".DDS") != std::string::npos) {
    result = image->LoadDds(name, colorKey, loadFlags);
  } else {
    result = image->LoadPicture(name, colorKey, loadFlags);
  }
  if (result != 0) {
    // The image joins the list only after it succeeds, so no Unlink is needed here.
    image->bitmap.Free();
    delete image;
    return -1;
  }
  overlay_images::Append(image);
  image->references = 1;
  *out = image;
  return 0;
}

int EngineCore::ReleaseOverlayImage(OverlayImage* image) {
  if (image == nullptr) return -1;
  // An image loaded twice survives its first release, 2 to 1, and is unlinked and freed by the
  // second. Unlinking comes first so that Find cannot return a deleted image.
  if (--image->references > 0) return 0;
  overlay_images::Unlink(image);
  image->bitmap.Free();
  delete image;
  return 0;
}

OverlayImage* EngineCore::FindOverlayImage(const char* name) { return overlay_images::Find(name); }
