// OverlayPoly: a flat polygon of up to 16 vertices drawn over the 3D picture (HUD panels,
// gauges, backgrounds), with an optional OverlayImage as its texture and two blend words.
// Vertices are set in screen pixels (pre-transformed, format 2); a polygon switched to
// format 1 holds its vertices as positions drawn through the view and projection. Every
// polygon is registered with the graphics device, which releases and rebuilds its vertex
// buffer around device resets.
//
// The screen span: when the engine was started for a picture spread over two or three
// monitors, every 2D x is squeezed into the middle or right part of the wide picture
// (offset factor x screen width + x scale x the given x) and drawing is clipped to it.
#pragma once

#include <cstdint>

#include "engine/gfx/device/buffer_records.h"
#include "engine/gfx/device/device_objects.h"

class GraphicsDevice;
class View;
struct OverlayImage;

namespace screen_span {
// The span count (1, 2 or 3), the offset factor and the x scale the engine was started with.
int Count();
float OffsetFactor();
float Scale();
// Where a 2D x given at `x` lands: offset factor x screen width + x scale x `x` (the width
// is View::ScreenWidth()). With one span, `x` itself.
float MapX(float x);
}  // namespace screen_span

class OverlayPoly : public DeviceResourceClient {
 public:
  static constexpr uint32_t kFormat1 = 0x1;     // positions through the view and projection
  static constexpr uint32_t kFormat2 = 0x2;     // pre-transformed screen positions
  static constexpr uint32_t kChanged = 0x8000;  // vertices changed since the last upload
  static constexpr int kMaxVertices = 16;
  static constexpr uint32_t kFormat1Vertex = 0x142;  // position, colour, one coordinate pair
  static constexpr uint32_t kFormat2Vertex = 0x144;  // position with rhw, colour, one pair
  static constexpr uint32_t kFormat1Stride = 24;
  static constexpr uint32_t kFormat2Stride = 28;
  // The alpha-test reference polygons draw with.
  static constexpr uint32_t kDrawLevel = 3;

  // One stored vertex; format 1 uses every field but rhw.
  struct Vertex {
    float x = 0, y = 0, z = 0, rhw = 0;
    uint32_t colour = 0;
    float u = 0, v = 0;
  };

  // A polygon of format 2 with no vertices, drawing through `graphics`.
  explicit OverlayPoly(GraphicsDevice& graphics);
  ~OverlayPoly() override;
  OverlayPoly(const OverlayPoly&) = delete;
  OverlayPoly& operator=(const OverlayPoly&) = delete;

  // Format 1 or 2: sets the format flag and makes the vertex buffer anew, rewriting the
  // stored vertices into it in the format's layout. 0, or -1 when the device cannot make
  // the buffer. Any other format changes nothing (0).
  int SelectFormat(int format);

  void SetImage(OverlayImage* image) { image_ = image; }
  OverlayImage* GetImage() const { return image_; }
  void SetBlendFlags(uint32_t a, uint32_t b) {
    blendA_ = a;
    blendB_ = b;
  }

  // Vertex n (0 to 15) of a format-2 polygon: x through the screen span, the rest as given,
  // rhw 1.0. -1 with "Too many vertices for polygon" for n outside 0..15, or "Wrong vertex
  // format" for a polygon not in format 2 (nothing changes either way).
  int SetVertex(int n, float x, float y, float z, float u, float v, uint32_t colour);
  // The stored values (x as placed by the span); each output may be null. Same checks.
  int GetVertex(int n, float* x, float* y, float* z, float* u, float* v, uint32_t* colour) const;

  // Draws the polygon into `view` (null: the current target) as a fan of its vertices.
  // A view other than the device's current one is drawn with the identity view transform
  // and the fixed 2D projection (screen_draw::FixedProjection). With a span above 1 the
  // drawing is clipped to the span's part of the screen. 0, or -1 when the draw failed.
  int Draw(View* view);

  // Device resets: the vertex buffer goes, then is made again with the stored vertices.
  void ReleaseDeviceObjects(GraphicsDevice& device) override;
  void RestoreDeviceObjects(GraphicsDevice& device) override;

  uint32_t Flags() const { return flags_; }
  int VertexCount() const { return count_; }
  uint32_t BlendFlagsA() const { return blendA_; }
  uint32_t BlendFlagsB() const { return blendB_; }
  const VertexBufferRecord& Buffer() const { return buffer_; }
  GraphicsDevice& Graphics() const { return graphics_; }

 private:
  // Makes the vertex buffer for the current format and writes the stored vertices. 0 or -1.
  int MakeBuffer();
  // Vertex n can be set or read; else the error is reported and false returned.
  bool CheckVertex(int n) const;
  // Writes the first `count_` vertices into the buffer in the format's layout.
  int Upload();

  GraphicsDevice& graphics_;
  uint32_t flags_ = kFormat2;
  int count_ = 0;
  uint32_t blendA_ = 0;
  uint32_t blendB_ = 0;
  OverlayImage* image_ = nullptr;
  VertexBufferRecord buffer_;
  // Room for 16 vertices of either format, whichever was chosen first.
  Vertex vertices_[kMaxVertices];
};
