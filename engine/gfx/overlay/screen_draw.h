// The 2D layer's drawing through the graphics device: a view's target selected for the
// length of a draw (with the fixed 2D projection when asked), and one draw of a 2D
// polygon's or a font batch's vertex buffer with its texture and blend words.
#pragma once

#include <cstdint>

#include "engine/gfx/device/buffer_records.h"
#include "platform/gpu/gpu_types.h"

class GraphicsDevice;
class View;
struct TextureFrame;

namespace screen_draw {

// Blend words of 2D polygons and fonts. A: kAlpha blends by alpha, kSpecular adds the
// specular colour. B: kAlphaTest drops pixels whose alpha is not above the level.
constexpr uint32_t kAlpha = 0x20;
constexpr uint32_t kSpecular = 0x40;
constexpr uint32_t kAlphaTest = 0x80;

// The fixed projection of 2D polygons whose vertices are not pre-transformed: x and y by
// 2/pi, w from z, depth from 0.1111 z - 0.0111.
gpu::Matrix FixedProjection();

// The view the device is drawing now (set by the frame's view drawing around each view;
// null outside it). 2D polygons drawn into it keep its transforms.
void SetCurrentView(View* view);
View* CurrentView();

// Selects a view's render target (its render texture, else the back buffer) and its
// viewport for the scope, and puts back the target, viewport and the view and projection
// transforms afterwards. With `fixedProjection` the view transform becomes the identity
// and the projection FixedProjection(). A null view or a device without a device object
// changes nothing.
class TargetScope {
 public:
  TargetScope(GraphicsDevice& graphics, View* view, bool fixedProjection);
  ~TargetScope();
  TargetScope(const TargetScope&) = delete;
  TargetScope& operator=(const TargetScope&) = delete;
  bool Active() const { return active_; }

 private:
  GraphicsDevice& graphics_;
  bool active_ = false;
  bool transforms_ = false;
  gpu::SurfaceHandle color_;
  gpu::SurfaceHandle depth_;
  gpu::Viewport viewport_;
  gpu::Matrix view_;
  gpu::Matrix projection_;
};

// Begins the device's scene when none is open, and ends it again when it began it.
class SceneScope {
 public:
  explicit SceneScope(GraphicsDevice& graphics);
  ~SceneScope();
  SceneScope(const SceneScope&) = delete;
  SceneScope& operator=(const SceneScope&) = delete;

 private:
  GraphicsDevice& graphics_;
  bool began_ = false;
};

// One draw of a 2D buffer.
struct BufferDraw {
  VertexBufferRecord* buffer = nullptr;  // pre-transformed (0x144) or positioned (0x142) vertices
  uint32_t first = 0;                    // first vertex
  uint32_t count = 0;                    // vertices drawn
  bool fan = false;                      // a polygon's fan, else a triangle list
  TextureFrame* texture = nullptr;       // null: the vertex colours alone
  uint32_t blendA = 0;
  uint32_t blendB = 0;
  uint32_t level = 0;                    // alpha-test reference with kAlphaTest
  bool pointSample = false;              // texels drawn one for one (text at scale 1)
};

// Draws with depth testing off and both faces shown, the texture modulated by the vertex
// colour. 0, or -1 when there is no device, the buffer is missing or too short for the
// vertices, the texture cannot be made resident or the draw fails.
int DrawBuffer(GraphicsDevice& graphics, const BufferDraw& draw);

}  // namespace screen_draw
