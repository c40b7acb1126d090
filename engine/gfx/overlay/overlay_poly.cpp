// Overlay polygons: format selection, vertex storage through the screen span, upload and
// drawing, and their part in device resets.
#include "engine/gfx/overlay/overlay_poly.h"

#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/view/view.h"

namespace screen_span {

int Count() { return EngineCore::ScreenSpan(); }
// With one span the offset is 0 and the scale 1, whatever factors the engine holds.
float OffsetFactor() { return Count() > 1 ? EngineCore::ScreenSpanFactorX() : 0.0f; }
float Scale() { return Count() > 1 ? EngineCore::ScreenSpanFactorY() : 1.0f; }

// With an offset factor of 0.25, a scale of 0.5 and a picture 1600 wide, x 100 lands at 400 + 50 =
// 450.
float MapX(float x) {
  if (Count() <= 1) return x;
  return OffsetFactor() * static_cast<float>(View::ScreenWidth()) + Scale() * x;
}

}  // namespace screen_span

namespace {

// Copies the raw bytes and moves the caller's pointer on. The argument's type picks the overload,
// so constants must be written as float or uint32_t; a plain int would be ambiguous.
void Put(uint8_t*& p, float f) {
  std::memcpy(p, &f, 4);
  p += 4;
}
void Put(uint8_t*& p, uint32_t u) {
  std::memcpy(p, &u, 4);
  p += 4;
}

}  // namespace

OverlayPoly::OverlayPoly(GraphicsDevice& graphics) : graphics_(graphics) {}

// Releases through the stored reference, so the GraphicsDevice must outlive the polygon.
OverlayPoly::~OverlayPoly() { graphics_.ReleaseVertexBuffer(&buffer_); }

int OverlayPoly::SelectFormat(int format) {
  if (format == 2) {
    // One flag is set as the other is cleared, so exactly one format is in force at any time.
    flags_ = (flags_ | kFormat2) & ~kFormat1;
  } else if (format == 1) {
    flags_ = (flags_ | kFormat1) & ~kFormat2;
  } else {
    return 0;
  }
  return MakeBuffer();
}

int OverlayPoly::MakeBuffer() {
  // The old buffer has to go before the record is reset below, because the release works from that
  // record.
  graphics_.ReleaseVertexBuffer(&buffer_);
  const bool two = (flags_ & kFormat2) != 0;
  buffer_ = VertexBufferRecord{};
  buffer_.flags = buffer_flags::kWriteOnly | buffer_flags::kDynamic;
  // Sized for the full 16 vertices, so adding vertices later never calls for a larger buffer.
  buffer_.count = kMaxVertices;
  buffer_.format = two ? kFormat2Vertex : kFormat1Vertex;
  buffer_.stride = two ? kFormat2Stride : kFormat1Stride;
  if (graphics_.CreateVertexBuffer(&buffer_) != 0) return -1;
  if (count_ >= 1) return Upload();
  return 0;
}

int OverlayPoly::Upload() {
  if (!buffer_.buffer || count_ < 1) return 0;
  auto* bytes = static_cast<uint8_t*>(graphics_.LockVertexBuffer(&buffer_, buffer_flags::kDiscardHint, 0, 0));
  if (bytes == nullptr) return -1;
  // The stored x already went through the span when it was set; it is written as stored
  // in both layouts.
  const bool two = (flags_ & kFormat2) != 0;
  uint8_t* p = bytes;
  // Every stored vertex is rewritten, not just the changed ones. The bytes must add up to the
  // stride: 12 + 4 + 8 = 24 in format 1, and 4 more for rhw make 28 in format 2.
  for (int i = 0; i < count_; ++i) {
    const Vertex& v = vertices_[i];
    Put(p, v.x);
    Put(p, v.y);
    Put(p, v.z);
    if (two) Put(p, 1.0f);
    Put(p, v.colour);
    Put(p, v.u);
    Put(p, v.v);
  }
  graphics_.UnlockVertexBuffer(&buffer_);
  return 0;
}

bool OverlayPoly::CheckVertex(int n) const {
  // The range is tested first, so a bad index in a format-1 polygon reports too many vertices, not
  // the format.
  if (n < 0 || n >= kMaxVertices) {
    EngineCore::ReportError(EngineCore::kError, "Too many vertices for polygon");
    return false;
  }
  if (!(flags_ & kFormat2)) {
    EngineCore::ReportError(EngineCore::kError, "Wrong vertex format");
    return false;
  }
  return true;
}

int OverlayPoly::SetVertex(int n, float x, float y, float z, float u, float v, uint32_t colour) {
  if (!CheckVertex(n)) return -1;
  // The count follows the highest index set: setting vertex 3 first makes it 4, and vertices 0 to
  // 2 hold zeros until they are set.
  if (n >= count_) count_ = n + 1;
  Vertex& vx = vertices_[n];
  vx.x = screen_span::MapX(x);
  vx.y = y;
  vx.z = z;
  vx.rhw = 1.0f;
  vx.colour = colour;
  vx.u = u;
  vx.v = v;
  // Only marks the change; Draw uploads once, however many vertices were set in between.
  flags_ |= kChanged;
  return 0;
}

int OverlayPoly::GetVertex(int n, float* x, float* y, float* z, float* u, float* v, uint32_t* colour) const {
  // Checks against the 16 slots, not the count, so a vertex never set reads as zeros. The x
  // returned is already mapped, and passing it back to SetVertex would apply the span a second
  // time.
  if (!CheckVertex(n)) return -1;
  const Vertex& vx = vertices_[n];
  if (x != nullptr) *x = vx.x;
  if (y != nullptr) *y = vx.y;
  if (z != nullptr) *z = vx.z;
  if (u != nullptr) *u = vx.u;
  if (v != nullptr) *v = vx.v;
  if (colour != nullptr) *colour = vx.colour;
  return 0;
}

int OverlayPoly::Draw(View* view) {
  if (count_ < 1) return 0;
  // A polygon made without a format gets its buffer when it is first drawn.
  if (!buffer_.buffer) {
    if (graphics_.Device() == nullptr || MakeBuffer() != 0) return -1;
    // MakeBuffer has just written the stored vertices, so a second upload below would be wasted.
    flags_ &= ~kChanged;
  }
  if (flags_ & kChanged) {
    flags_ &= ~kChanged;
    if (Upload() != 0) return -1;
  }
  gpu::Device* d = graphics_.Device();
  if (d == nullptr) return -1;

  screen_draw::SceneScope scene(graphics_);
  const bool switchView = view != nullptr && view != screen_draw::CurrentView();
  screen_draw::TargetScope target(graphics_, switchView ? view : nullptr, true);

  // Several monitors: only the span's part of the picture is drawn into.
  gpu::Viewport saved;
  const bool spanned = screen_span::Count() > 1;
  if (spanned) {
    // Kept so that it can be put back after the draw; otherwise later drawing would stay clipped
    // to the span.
    d->GetViewport(&saved);
    // A temporary view, used only to turn the span's fractions into whole pixels.
    View part("span");
    part.SetViewport(screen_span::OffsetFactor(), 0.0f, screen_span::Scale(), 1.0f, false);
    int left = 0, top = 0, width = 0, height = 0;
    part.GetViewport(&left, &top, &width, &height);
    gpu::Viewport vp;
    // Negative values become 0 before the cast, since -1 would turn into 4294967295 as unsigned.
    vp.x = static_cast<uint32_t>(left > 0 ? left : 0);
    vp.y = static_cast<uint32_t>(top > 0 ? top : 0);
    vp.width = static_cast<uint32_t>(width > 0 ? width : 0);
    vp.height = static_cast<uint32_t>(height > 0 ? height : 0);
    graphics_.SetLastResult(d->SetViewport(vp));
  }

  int result = 0;
  // A fan needs three vertices and gives two triangles fewer than its count, so four make 2. With
  // one or two nothing is drawn and the result is 0.
  if (count_ >= 3) {
    screen_draw::BufferDraw draw;
    draw.buffer = &buffer_;
    draw.first = 0;
    draw.count = static_cast<uint32_t>(count_);
    draw.fan = true;
    draw.texture = image_ != nullptr ? &image_->bitmap : nullptr;
    draw.blendA = blendA_;
    draw.blendB = blendB_;
    draw.level = kDrawLevel;
    result = screen_draw::DrawBuffer(graphics_, draw);
  }
  if (spanned) d->SetViewport(saved);
  return result;
}

// Only the device's buffer is given up. The vertices, their count and the format stay in the
// object, which is what lets the restore rebuild it.
void OverlayPoly::ReleaseDeviceObjects(GraphicsDevice& device) {
  (void)device;
  graphics_.ReleaseVertexBuffer(&buffer_);
}

void OverlayPoly::RestoreDeviceObjects(GraphicsDevice& device) {
  (void)device;
  // The result is not passed on; if the polygon is left without a buffer, the next Draw tries to
  // make one again.
  MakeBuffer();
}
