// Surfaces (pictures in power-of-two images), frames (screen quads) and frame textures.
#include "frontend/toolkit/surface.h"

#include <cmath>
#include <cstdio>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"
#include "frontend/toolkit/screen_manager.h"

namespace {
constexpr uint32_t kPlainCopy = 0xFFFFFFFF;
constexpr uint32_t kPictureFlags = Texture::kSystemTexture | Texture::kNoColorKey;
constexpr float kQuadZ = 1.0f;
}  // namespace

// --- Surface ---------------------------------------------------------------------------

Surface::~Surface() { ReleaseImage(); }

std::string Surface::DdsName(const std::string& name) {
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.find_last_of('.');
  // The dot counts only behind the last slash: "art/menu.tga" becomes "art/menu.DDS", while
  // "ui.v2/menu" has its dot in a folder and becomes "ui.v2/menu.DDS".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? name.substr(0, dot) : name) + ".DDS";
}

bool Surface::InEngineFiles(const std::string& name) {
  ResourceLocation where;
  return !name.empty() && EngineCore::FindResource(name.c_str(), &where);
}

int Surface::ImageSide(int n) {
  int side = 1;
  while (side < n) {
    // Tested before the doubling, so side stops at the largest image instead of growing until it
    // overflows. 640 gives 1024, 512 stays 512, and 0 or a negative n gives 1.
    if (side >= OverlayImage::kMaxBlankSide) return 0;
    side *= 2;
  }
  return side;
}

void Surface::SetName(const char* name) {
  name_ = name != nullptr ? name : "";
  const std::string dds = DdsName(name_);
  file_ = InEngineFiles(dds) ? dds : name_;
}

void Surface::ReleaseImage() {
  if (image_ != nullptr) EngineCore::ReleaseOverlayImage(image_);
  image_ = nullptr;
}

bool Surface::MakeImage(int width, int height, int format) {
  // Callers release the old image first, as image_ is overwritten below. On failure no field
  // changes.
  const int w = ImageSide(width), h = ImageSide(height);
  if (w == 0 || h == 0) return false;
  OverlayImage* image = nullptr;
  if (EngineCore::LoadOverlayImage(&image, name_.c_str(), w, h, format, 0, kImageLoadFlags, 0) != 0 ||
      image == nullptr) {
    return false;
  }
  // One counter serves all surfaces, so a new image gets a number of its own. It hands out 1
  // first, which keeps the 0 of a frame that has bound nothing from matching.
  static uint32_t serials = 0;
  image_ = image;
  imageSerial_ = ++serials;
  width_ = width;
  height_ = height;
  // Divided by the bitmap's real size, not by the size asked for. A 640 x 480 picture in a 1024 x
  // 512 image gives 0.625 and 0.9375.
  uScale_ = float(width) / float(image->bitmap.Width());
  vScale_ = float(height) / float(image->bitmap.Height());
  return true;
}

bool Surface::Load() {
  ReleaseImage();
  Texture* picture = nullptr;
  if (file_.empty() || EngineCore::CreateTexture(&picture, file_.c_str(), kPictureFlags, format_) != 0 ||
      picture == nullptr) {
    return false;
  }
  // ImageSide would turn an empty picture into a side of 1, so the size is tested first.
  const bool made = picture->Width() > 0 && picture->Height() > 0 &&
                    MakeImage(picture->Width(), picture->Height(), format_);
  if (made) image_->bitmap.CopyRect(0, 0, picture, 0, 0, picture->Width(), picture->Height(), kPlainCopy);
  // The picture only carries the file's pixels and size into the image, so it goes on success and
  // failure alike.
  EngineCore::DestroyTexture(picture);
  return made;
}

bool Surface::CreateBlank(const char* name, int width, int height) {
  ReleaseImage();
  SetName(name);
  format_ = kDefaultFormat;
  if (width < 1 || height < 1 || !MakeImage(width, height, format_)) return false;
  createdBlank_ = true;
  return true;
}

void Surface::Unload(bool force) {
  // Size, scales and serial stay. When GetImage next loads an image it gets a new serial, which
  // makes the frames bind again.
  if (releasable_ || force) ReleaseImage();
}

OverlayImage* Surface::GetImage() {
  if (image_ == nullptr) Load();
  return image_;
}

// --- Frame -----------------------------------------------------------------------------

Frame::~Frame() { Destroy(); }

float Frame::ScreenScaleX() { return float(View::ScreenWidth()) * kVirtualToScreenX; }
float Frame::ScreenScaleY() { return float(View::ScreenHeight()) * kVirtualToScreenY; }

bool Frame::Create(bool wide) {
  // This clears the surface name as well, so SetSurfaceName has to follow Create.
  Destroy();
  OverlayPoly* poly = nullptr;
  if (EngineCore::CreateOverlayPoly(&poly, OverlayPoly::kFormat2, nullptr, wide ? kBlendWide : kBlendNarrow,
                                    kBlendSecond) != 0 ||
      poly == nullptr) {
    return false;
  }
  poly_ = poly;
  static constexpr float kU[4] = {0, 0, 1, 1};
  static constexpr float kV[4] = {0, 1, 1, 0};
  for (int n = 0; n < 4; ++n) poly_->SetVertex(n, 0.0f, 0.0f, kQuadZ, kU[n], kV[n], kWhite);
  return true;
}

void Frame::Destroy() {
  if (poly_ != nullptr) EngineCore::DestroyOverlayPoly(poly_);
  poly_ = nullptr;
  surfaceName_.clear();
}

void Frame::DetachImage() {
  // The surface name stays, so the next Draw finds that the polygon's image differs from the
  // surface's and binds it again.
  if (poly_ != nullptr) poly_->SetImage(nullptr);
}

// Vertices: 0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right.
void Frame::Place(float left, float top, float right, float bottom) {
  const float xs[4] = {left, left, right, right};
  const float ys[4] = {top, bottom, bottom, top};
  for (int n = 0; n < 4; ++n) {
    float z = kQuadZ, u = 0, v = 0;
    uint32_t colour = kWhite;
    // SetVertex writes a whole vertex, so depth, texture place and colour are read back and passed
    // on unchanged. The caller has to check poly_ first.
    poly_->GetVertex(n, nullptr, nullptr, &z, &u, &v, &colour);
    poly_->SetVertex(n, xs[n], ys[n], z, u, v, colour);
  }
}

namespace {
// The unspanned x of a vertex: GetVertex returns x as the screen span placed it.
float VertexX(const OverlayPoly& poly, int n) {
  float x = 0;
  poly.GetVertex(n, &x, nullptr, nullptr, nullptr, nullptr, nullptr);
  // A span maps x to x * scale + offset, and this undoes it: with scale 0.5 and offset 200, a
  // vertex set at 100 comes back as 250 and gives 100 again. Without it, Place would apply the
  // span to an x that already has it.
  const float scale = screen_span::Scale();
  const float offset = screen_span::MapX(0.0f);
  return screen_span::Count() > 1 && scale != 0.0f ? (x - offset) / scale : x;
}
float VertexY(const OverlayPoly& poly, int n) {
  float y = 0;
  poly.GetVertex(n, nullptr, &y, nullptr, nullptr, nullptr, nullptr);
  return y;
}
}  // namespace

void Frame::SetPosition(float x, float y) {
  if (poly_ == nullptr) return;
  const float width = VertexX(*poly_, 2) - VertexX(*poly_, 0);
  const float height = VertexY(*poly_, 2) - VertexY(*poly_, 0);
  const float left = x * ScreenScaleX(), top = y * ScreenScaleY();
  Place(left, top, left + width, top + height);
}

void Frame::SetSize(float width, float height) {
  if (poly_ == nullptr) return;
  const float left = VertexX(*poly_, 0), top = VertexY(*poly_, 0);
  Place(left, top, left + width * ScreenScaleX(), top + height * ScreenScaleY());
}

void Frame::GetPosition(int* x, int* y) const {
  const float sx = ScreenScaleX(), sy = ScreenScaleY();
  const float left = poly_ != nullptr ? VertexX(*poly_, 0) : 0.0f;
  const float top = poly_ != nullptr ? VertexY(*poly_, 0) : 0.0f;
  // The half rounds instead of cutting: 129 screen pixels at a scale of 1.28 are 100.8 and give
  // 101. A scale of 0 gives 0 rather than a division by zero.
  if (x != nullptr) *x = sx > 0 ? int(left / sx + 0.5f) : 0;
  if (y != nullptr) *y = sy > 0 ? int(top / sy + 0.5f) : 0;
}

void Frame::GetSize(int* width, int* height) const {
  const float sx = ScreenScaleX(), sy = ScreenScaleY();
  const float w = poly_ != nullptr ? VertexX(*poly_, 2) - VertexX(*poly_, 0) : 0.0f;
  const float h = poly_ != nullptr ? VertexY(*poly_, 2) - VertexY(*poly_, 0) : 0.0f;
  if (width != nullptr) *width = sx > 0 ? int(w / sx + 0.5f) : 0;
  if (height != nullptr) *height = sy > 0 ? int(h / sy + 0.5f) : 0;
}

void Frame::SetUV(float u, float v, float u0, float v0) {
  if (poly_ == nullptr) return;
  // u and v are extents, not the far corner: u = 0.5 from u0 = 0.25 covers 0.25 to 0.75.
  const float us[4] = {u0, u0, u0 + u, u0 + u};
  const float vs[4] = {v0, v0 + v, v0 + v, v0};
  for (int n = 0; n < 4; ++n) {
    float x = 0, y = 0, z = kQuadZ;
    uint32_t colour = kWhite;
    poly_->GetVertex(n, nullptr, &y, &z, nullptr, nullptr, &colour);
    // x comes from VertexX, since SetVertex expects it without the span.
    x = VertexX(*poly_, n);
    poly_->SetVertex(n, x, y, z, us[n], vs[n], colour);
  }
}

void Frame::SetColour(uint32_t colour) {
  if (poly_ == nullptr) return;
  for (int n = 0; n < 4; ++n) {
    float y = 0, z = kQuadZ, u = 0, v = 0;
    poly_->GetVertex(n, nullptr, &y, &z, &u, &v, nullptr);
    poly_->SetVertex(n, VertexX(*poly_, n), y, z, u, v, colour);
  }
}

int Frame::Draw(ScreenManager& manager) {
  if (poly_ == nullptr || surfaceName_.empty()) return -1;
  Surface* surface = manager.FindSurface(surfaceName_.c_str());
  OverlayImage* image = surface != nullptr ? surface->GetImage() : nullptr;
  if (image == nullptr) return -1;
  // The serial is read after GetImage, which may load an image and change it. Binding resets size
  // and texture extent, so a SetSize or SetUV made before it is lost, while later ones last until
  // the image changes.
  if (poly_->GetImage() != image || boundSerial_ != surface->ImageSerial()) Bind(*surface);
  return poly_->Draw(nullptr);
}

void Frame::Bind(Surface& surface) {
  if (poly_ == nullptr) return;
  // GetImage loads a missing image and thereby sets the size, scales and serial read below, so it
  // goes first.
  poly_->SetImage(surface.GetImage());
  boundSerial_ = surface.ImageSerial();
  SetSize(float(surface.Width()), float(surface.Height()));
  SetUV(surface.UScale(), surface.VScale());
}

// --- FrameTexture ----------------------------------------------------------------------

Surface* FrameTexture::Acquire(ScreenManager& manager) {
  // Once a generated record has its derived name, this lookup finds its surface for as long as the
  // manager has it.
  if (!surfaceName.empty()) {
    if (Surface* found = manager.FindSurface(surfaceName.c_str())) return found;
  }
  if (!generated || baseName.empty()) return nullptr;
  const int w = Surface::ImageSide(width), h = Surface::ImageSide(height);
  if (w == 0 || h == 0) return nullptr;
  char name[kMaxNameLength + 1];
  // A base "movie" of 640 x 480 gives "movie_1024_512", so records with the same base and the same
  // rounded sides share one surface. A longer name is cut at 63 characters.
  std::snprintf(name, sizeof(name), "%s_%d_%d", baseName.c_str(), w, h);
  surfaceName = name;
  if (Surface* found = manager.FindSurface(name)) return found;
  return manager.CreateSurface(name, w, h);
}
