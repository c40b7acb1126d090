// ScreenFill: plain coloured rectangles drawn on the screen.
#include "frontend/toolkit/screen_fill.h"

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/view/view.h"

namespace {
// One copy of the (absent) texture: the flag word of single quads.
constexpr uint32_t kFillFlags = 3136;
// One observer serves every ScreenFill. As a function-local static it is built on first use, so it
// can be set before this file's other globals exist. An empty function means nobody is told.
ScreenFill::Observer& FillObserver() {
  static ScreenFill::Observer observer;
  return observer;
}
}  // namespace

void ScreenFill::SetObserver(Observer observer) { FillObserver() = std::move(observer); }

ScreenFill::~ScreenFill() {
  if (poly_ != nullptr) EngineCore::DestroyOverlayPoly(poly_);
}

bool ScreenFill::FillPixels(float left, float top, float right, float bottom, uint32_t colour) {
  // Touching or crossed edges count as empty, and the observer is not told of them.
  if (right <= left || bottom <= top) return false;
  if (FillObserver()) FillObserver()(left, top, right, bottom, colour);
  // The quad is made by the first fill and reused afterwards. A failure leaves poly_ null, so the
  // next fill tries again.
  if (poly_ == nullptr &&
      (EngineCore::CreateOverlayPoly(&poly_, 2, nullptr, screen_draw::kAlpha, kFillFlags) != 0 || poly_ == nullptr)) {
    poly_ = nullptr;
    return false;
  }
  // Corners run top-left, bottom-left, bottom-right, top-right, and are rewritten on each call
  // because one quad serves changing rectangles and colours.
  poly_->SetVertex(0, left, top, 0.0f, 0.0f, 0.0f, colour);
  poly_->SetVertex(1, left, bottom, 0.0f, 0.0f, 1.0f, colour);
  poly_->SetVertex(2, right, bottom, 0.0f, 1.0f, 1.0f, colour);
  poly_->SetVertex(3, right, top, 0.0f, 1.0f, 0.0f, colour);
  return poly_->Draw(nullptr) == 0;
}

bool ScreenFill::FillVirtual(float left, float top, float right, float bottom, uint32_t colour) {
  // On a 1600 x 1200 screen both factors are 2, so x from 100 to 200 becomes 200 to 400.
  const float sx = static_cast<float>(View::ScreenWidth()) / 800.0f;
  const float sy = static_cast<float>(View::ScreenHeight()) / 600.0f;
  return FillPixels(left * sx, top * sy, right * sx, bottom * sy, colour);
}

bool ScreenFill::FillScreen(uint32_t colour) {
  return FillPixels(0.0f, 0.0f, static_cast<float>(View::ScreenWidth()), static_cast<float>(View::ScreenHeight()),
                    colour);
}
