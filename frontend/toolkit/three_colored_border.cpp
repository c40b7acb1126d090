// Generic_ThreeColoredBorder: the bevelled frame of three rings filled on the screen.
#include "frontend/toolkit/three_colored_border.h"

#include <algorithm>

#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/screen_manager.h"

namespace {

// The screen pixels that virtual pixels a to b (either order, both included) cover: each
// virtual pixel from where it starts to where the next one starts, and at least one pixel,
// so that neighbouring rings meet without a gap at any screen size.
void ToScreen(int a, int b, int screen, int virtualSide, int* from, int* to) {
  const auto start = [&](int v) { return static_cast<int>(static_cast<int64_t>(v) * screen / virtualSide); };
  const int low = std::min(a, b), high = std::max(a, b);
  *from = start(low);
  *to = std::max(*from, start(high + 1) - 1);
}

}  // namespace

int Generic_ThreeColoredBorder::Edges(std::vector<Edge>* edges) const {
  const int x0 = GetX0(), y0 = GetY0(), x1 = GetX1(), y1 = GetY1();
  if (x0 == kUnset || y0 == kUnset || x1 == kUnset || y1 == kUnset) return kNoPositions;
  if (Width() < kMinimumSide || Height() < kMinimumSide) return kTooSmall;
  // Per ring: the light colour of its top and right edges, the dark one of the others.
  const uint32_t light[kRings] = {colour3_, colour2_, colour1_};
  const uint32_t dark[kRings] = {colour1_, colour2_, colour3_};
  const int left = left_, top = top_, right = right_, bottom = bottom_;
  for (int k = 0; k < kRings; ++k) {
    edges->push_back({x1, y1 + k, right - k, top + k, light[k]});
    edges->push_back({right - k, top + k, right - k, bottom - k, light[k]});
    edges->push_back({left + k, bottom - k, right - 1 - k, bottom - k, dark[k]});
    edges->push_back({left + k, std::max(top, y0) + k, left + k, bottom - k, dark[k]});
    if (x0 > left + k) edges->push_back({left + k, top + k, x0, y0 + k, dark[k]});
  }
  return 0;
}

void Generic_ThreeColoredBorder::Draw(int* top, int* bottom, int* left, int* right) {
  std::vector<Edge> edges;
  if (Edges(&edges) != 0) return;
  // The back buffer is filled directly: the rings lie between the pictures drawn before and
  // after the gizmo.
  Texture screen;
  TextureDevice::Global().GetBackBufferTexture(&screen);
  const int w = View::ScreenWidth(), h = View::ScreenHeight();
  const int vw = static_cast<int>(ScreenManager::kVirtualWidth), vh = static_cast<int>(ScreenManager::kVirtualHeight);
  for (const Edge& e : edges) {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    ToScreen(e.x0, e.x1, w, vw, &x0, &x1);
    ToScreen(e.y0, e.y1, h, vh, &y0, &y1);
    Blit::FillRect(x0, y0, x1, y1, e.colour, &screen);
  }
  *top = top_;
  *bottom = bottom_;
  *left = left_;
  *right = right_;
}
