// ScreenManager: what is drawn over the layers — the information boxes, the drag icon and
// the tooltip — and the message shown over the front end.
#include <algorithm>
#include <chrono>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/view/view.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/screen_fill.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "player/plrfile.h"
#include "presentation/render.h"
#include "presentation/screen_item.h"
#include "shell/config.h"

namespace {

// The information boxes: their corner, the room beside the widest text, the frame's width
// (also the margin the box keeps from the screen's right and bottom edges) and colours.
constexpr int kInfoBoxCorner = 2;
constexpr int kInfoBoxPadding = 5;
constexpr int kInfoBoxFrame = 6;
constexpr uint32_t kInfoBoxFrameColour = 0xAAFF4444;
constexpr uint32_t kInfoBoxInnerColour = 0x222222;
// The drag icon shows once the drag has lasted longer than this.
constexpr float kDragIconDelay = 0.2f;
// The tooltip's distance from its gizmo.
constexpr float kTooltipGap = 3.0f;
// The message: the text's point on its background picture (fractions of the screen), its
// colour, the grey of the growing box at its start and end, and the margin around the text.
constexpr float kMessageTextX = 0.52f;
constexpr float kMessageTextY = 0.5f;
constexpr uint32_t kMessageTextColour = 0xFFFFFFFF;
constexpr float kMessageGreyStart = 255.0f;
constexpr float kMessageGreyEnd = 8.0f;
constexpr float kMessageMargin = 8.0f;
// The growing box stops after this many presents even when the clock stands still.
constexpr int kMessageMaxSteps = 100000;
constexpr float kCentreX = ScreenManager::kVirtualWidth * 0.5f;
constexpr float kCentreY = ScreenManager::kVirtualHeight * 0.5f;

// Only differences between two readings matter, and a steady clock never runs backwards, so a
// change of the system time cannot stall or jump the growing box.
double MessageSteadySeconds() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Factors from virtual units to client pixels: on a screen 1600 pixels wide the 800 virtual units
// give 2.0. The two axes are scaled separately, so a screen of another shape stretches what uses
// them.
float VirtualToScreenX() { return static_cast<float>(View::ScreenWidth()) / ScreenManager::kVirtualWidth; }
float VirtualToScreenY() { return static_cast<float>(View::ScreenHeight()) / ScreenManager::kVirtualHeight; }

}  // namespace

// Looks the name up among the front end's own font records first, then takes it as an engine font
// name, and last returns the fallback. A null name never reaches the string conversion, and a null
// fallback becomes an empty string.
std::string ScreenManager::EngineFontName(const char* name, const char* fallback) const {
  if (const FontRecord* record = FindFont(name)) return record->fontName;
  if (name != nullptr && name[0] != '\0' && EngineCore::FindFont(name) != nullptr) return name;
  return fallback != nullptr ? fallback : "";
}

// The items are made again on demand by the draw methods and Fill. Clearing lastHovered_ matters
// as much as dropping the items: DrawTooltip rebuilds only when the hovered gizmo differs from it,
// so a stale value would leave the tooltip without its box.
void ScreenManager::ReleaseOverlays() {
  dragFrame_.reset();
  tooltipItem_.reset();
  fill_.reset();
  lastHovered_ = nullptr;
  tooltipLines_ = 0;
}

// --- Information boxes ---------------------------------------------------------------------

void ScreenManager::DrawInfoBoxes() {
  // Cleared before the early return, so the rectangle is empty whenever no box is drawn.
  infoBoxRect_ = OverlayRect{};
  const char* font = GetCurrentFontName();
  int widest = 0, total = 0, heights[kInfoBoxCount] = {};
  int lines = 0;
  // Heights are packed in the order of the boxes that have text. The drawing loop below must skip
  // the same boxes, or the lines would take each other's heights.
  for (const InfoBox& box : infoBoxes_) {
    if (box.text.empty()) continue;
    int width = 0;
    MeasureText(font, box.text.c_str(), &width, &heights[lines]);
    widest = std::max(widest, width);
    total += heights[lines];
    ++lines;
  }
  if (lines == 0) return;
  const int width = widest + kInfoBoxPadding;
  int left = kInfoBoxCorner, top = kInfoBoxCorner;
  // Moved left or up so that the frame around the box stays on the screen.
  const int maxRight = static_cast<int>(kVirtualWidth) - kInfoBoxFrame;
  const int maxBottom = static_cast<int>(kVirtualHeight) - kInfoBoxFrame;
  // With a virtual width of 800, maxRight is 794. A box 793 wide would end at 795 from the corner,
  // so left becomes 1 and the frame ends exactly at 800.
  if (left + width > maxRight) left = maxRight - width;
  if (top + total > maxBottom) top = maxBottom - total;
  const int right = left + width, bottom = top + total;
  infoBoxRect_ = OverlayRect{left, top, right, bottom};
  const float l = static_cast<float>(left), t = static_cast<float>(top);
  const float r = static_cast<float>(right), b = static_cast<float>(bottom);
  const float f = static_cast<float>(kInfoBoxFrame);
  ScreenFill& fill = Fill();
  // The top and bottom strips take in the corners and the side strips cover only the box's height,
  // so no part of the frame is painted twice.
  fill.FillVirtual(l - f, t - f, r + f, t, kInfoBoxFrameColour);  // top
  fill.FillVirtual(l - f, b, r + f, b + f, kInfoBoxFrameColour);  // bottom
  fill.FillVirtual(l - f, t, l, b, kInfoBoxFrameColour);          // left
  fill.FillVirtual(r, t, r + f, b, kInfoBoxFrameColour);          // right
  fill.FillVirtual(l, t, r, b, kInfoBoxInnerColour);
  int y = top;
  int line = 0;
  for (const InfoBox& box : infoBoxes_) {
    if (box.text.empty()) continue;
    DrawText(font, box.text.c_str(), l, static_cast<float>(y), 0);
    y += heights[line++];
  }
}

// --- Drag icon -------------------------------------------------------------------------------

void ScreenManager::DrawDragIcon() {
  // Stays null unless this call really draws an icon, so it tells what the last frame showed.
  drawnDragIcon_ = nullptr;
  // Update adds to dragTime_ only on frames whose event is kEventHeld and zeroes it on all others,
  // so a wheel step in the middle of a drag hides the icon and starts the delay again.
  if (dragTime_ <= kDragIconDelay || dragSurface_ == nullptr) return;
  const Gizmo* under = GizmoUnderMouse();
  // Asks the same question as HandleDrop, so the icon tells whether a release at this point would
  // be taken. With no gizmo under the pointer the no-drop icon is used. AcceptsDrop is therefore
  // called on every frame that gets this far, not just at the drop.
  Surface* icon = under != nullptr && const_cast<Gizmo*>(under)->AcceptsDrop(dragName_.c_str())
                      ? dragSurface_
                      : LoadSurface(kNoDropIcon, false, true, false);
  if (icon == nullptr || icon->GetImage() == nullptr) return;
  if (dragFrame_ == nullptr) {
    dragFrame_ = std::make_unique<Frame>();
    if (!dragFrame_->Create(true)) {
      // A half-made frame is not kept, so the next draw tries again from the start.
      dragFrame_.reset();
      return;
    }
  }
  // Bound on every draw because the icon can change between the payload's surface and the no-drop
  // one as the pointer moves.
  dragFrame_->SetSurfaceName(icon->Name().c_str());
  dragFrame_->Bind(*icon);
  // Beside the pointer: its right edge at the pointer, its top level with it.
  dragFrame_->SetPosition(static_cast<float>(input_.x - icon->Width()), static_cast<float>(input_.y));
  if (dragFrame_->Draw(*this) == 0) drawnDragIcon_ = icon;
}

// --- Tooltip -------------------------------------------------------------------------------

void ScreenManager::BuildTooltip() {
  // Needs a hovered gizmo; DrawTooltip checks for one before calling. The gizmo is remembered even
  // if it has no text, so an empty tooltip is not measured again on each frame.
  Gizmo* gizmo = hovered_;
  lastHovered_ = gizmo;
  ++tooltipBuilds_;
  // The pointer's x is kept from the build, so the tooltip stays put while the pointer moves
  // within the gizmo.
  tooltipStartX_ = static_cast<float>(input_.x);
  tooltipLines_ = 0;
  tooltipWidth_ = tooltipHeight_ = 0.0f;
  const std::string font = EngineFontName(gizmo->TooltipFont().c_str(), kDefaultFont);
  for (int which = 1; which <= 3; ++which) {
    const std::string& text = gizmo->GetTooltip(which);
    if (text.empty()) continue;
    int width = 0, height = 0;
    ScreenItem::MeasureText(text.c_str(), font.c_str(), gizmo->TooltipScaleX(), gizmo->TooltipScaleY(), &width,
                            &height);
    tooltipWidth_ = std::max(tooltipWidth_, static_cast<float>(width) / kVirtualWidth);
    tooltipLineHeights_[tooltipLines_] = static_cast<float>(height) / kVirtualHeight;
    tooltipHeight_ += tooltipLineHeights_[tooltipLines_];
    ++tooltipLines_;
  }
  if (tooltipItem_ == nullptr) tooltipItem_ = std::make_unique<ScreenItem>();
  // Done before the check for no lines, so the box of the gizmo hovered before does not outlive
  // its text.
  tooltipItem_->Destroy();
  if (tooltipLines_ == 0) return;
  const std::string archive = std::string(GetConfig().GetOptionsDir()) + kMessageArchive;
  tooltipItem_->CreateTextItemRelative("", gizmo->TooltipBackground(), gizmo->TooltipMap().c_str(), 0.0f, 0.0f, 0,
                                       tooltipWidth_, tooltipHeight_, 0, archive.c_str());
}

void ScreenManager::DrawTooltip() {
  // Reset first, so each early return below leaves no growth and an empty rectangle.
  tooltipGrowth_ = 0.0f;
  tooltipRect_ = OverlayRect{};
  if (GetPlayerFile().options.toolTipDelay.Get() <= 0.0f) return;
  // UpdateHover zeroes hoverTime_ when the hovered gizmo changes and caps it at the delay plus the
  // growing time, so waiting longer changes nothing.
  if (hovered_ == nullptr || hoverTime_ < tooltipDelay_) return;
  if (hovered_ != lastHovered_) BuildTooltip();
  if (tooltipLines_ == 0) return;
  const Gizmo& gizmo = *hovered_;
  // Squaring makes the growth start slowly: halfway through the growing time the box has a quarter
  // of its full width and height. A growing time of zero gives full size at once and avoids the
  // division.
  const float growth = tooltipGrowTime_ > 0.0f ? (hoverTime_ - tooltipDelay_) / tooltipGrowTime_ : 1.0f;
  const float g = std::min(growth * growth, 1.0f);

  // The full-size box in the virtual screen: under the pointer's x of the build (held to the
  // gizmo), below the gizmo or, when it would leave the screen there, above it.
  const float width = tooltipWidth_ * kVirtualWidth, height = tooltipHeight_ * kVirtualHeight;
  const float gizmoLeft = static_cast<float>(gizmo.Left()), gizmoRight = static_cast<float>(gizmo.Right());
  // std::clamp requires its low bound not to exceed the high one, which the inner max guarantees
  // even for a gizmo whose right edge lies left of its left.
  const float anchorX = std::clamp(tooltipStartX_, gizmoLeft, std::max(gizmoLeft, gizmoRight));
  float x = anchorX - width * 0.5f;
  float y = static_cast<float>(gizmo.Bottom()) + kTooltipGap;
  // For a gizmo from 560 to 590 and a tooltip 30 high, y starts at 593 and would end at 623, past
  // 600, so it becomes 560 - 3 - 30 = 527.
  if (y + height > kVirtualHeight) y = static_cast<float>(gizmo.Top()) - kTooltipGap - height;
  // The limit at zero is applied last, so a tooltip larger than the screen keeps its left and top
  // edges in view.
  x = std::max(0.0f, std::min(x, kVirtualWidth - width));
  y = std::max(0.0f, std::min(y, kVirtualHeight - height));
  tooltipRect_ = OverlayRect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + width),
                             static_cast<int>(y + height)};
  tooltipGrowth_ = g;

  // Grown about its centre.
  const float centreX = x + width * 0.5f, centreY = y + height * 0.5f;
  if (tooltipItem_ != nullptr && tooltipItem_->IsCreated()) {
    tooltipItem_->SetSizeRelative(tooltipWidth_ * g, tooltipHeight_ * g);
    tooltipItem_->SetAnchoredPositionRelative(centreX / kVirtualWidth, centreY / kVirtualHeight, 0, kAnchorCentre);
    tooltipItem_->Draw(nullptr);
  }
  const std::string font = EngineFontName(gizmo.TooltipFont().c_str(), kDefaultFont);
  const float sx = VirtualToScreenX(), sy = VirtualToScreenY();
  const float left = centreX - width * g * 0.5f, right = centreX + width * g * 0.5f;
  float top = centreY - height * g * 0.5f;
  int line = 0;
  // The texts are read anew here but the row heights come from the build, so the bound on line
  // keeps the index within the heights measured then.
  for (int which = 1; which <= 3 && line < tooltipLines_; ++which) {
    const std::string& text = gizmo.GetTooltip(which);
    if (text.empty()) continue;
    const float rowHeight = tooltipLineHeights_[line++] * kVirtualHeight * g;
    const float bottom = top + rowHeight, middleX = (left + right) * 0.5f, middleY = (top + bottom) * 0.5f;
    // The row's point of the justification's anchor (another value keeps the top-left).
    const float points[9][2] = {{left, top},     {right, top},     {middleX, top},
                                {left, bottom},  {right, bottom},  {middleX, bottom},
                                {left, middleY}, {right, middleY}, {middleX, middleY}};
    const int anchor = gizmo.TooltipJustification() >= 0 && gizmo.TooltipJustification() < 9
                           ? gizmo.TooltipJustification()
                           : 0;
    DrawText2DPixels(font.c_str(), text.c_str(), points[anchor][0] * sx, points[anchor][1] * sy, anchor,
                     gizmo.TooltipFontColour(), gizmo.TooltipScaleX() * g * sx, gizmo.TooltipScaleY() * g * sy,
                     nullptr);
    top = bottom;
  }
}

// --- Message -------------------------------------------------------------------------------

void ScreenManager::ShowMessage(const char* text, bool skipRedraw) {
  // Draw(false) below can itself come to a timed message and call back here; the flag makes that
  // inner call return at once instead of recursing.
  if (busy_) return;
  std::string message = text != nullptr ? text : "";
  if (message.size() > kMaxMessage) message.resize(kMaxMessage);
  if (message.empty()) return;
  busy_ = true;
  // Clears the flag on every way out, including the early returns below.
  struct Release {
    bool& busy;
    ~Release() { busy = false; }
  } release{busy_};
  // Draws the page without presenting it, so that page and message appear together. A nonzero
  // result means no page was drawn, and the message is dropped. Draw passes true because it has
  // already drawn the layers.
  if (!skipRedraw && Draw(false) != 0) return;

  Surface* background = LoadSurface(kMessagePicture, false, true, false);
  // The archive is opened only when the picture cannot be loaded without it.
  if (background == nullptr && OpenArchive(kMessageArchive)) {
    background = LoadSurface(kMessagePicture, false, true, false);
  }
  OverlayImage* image = background != nullptr ? background->GetImage() : nullptr;
  const FontRecord* current = FindFont(GetCurrentFontName());
  const std::string font = EngineFontName(kMessageFont, current != nullptr ? current->fontName.c_str() : "");

  if (image != nullptr) {
    const int width = background->Width(), height = background->Height();
    const float x = static_cast<float>((View::ScreenWidth() - width) / 2);
    const float y = static_cast<float>((View::ScreenHeight() - height) / 2);
    Blit::ResetBatch();
    Blit::DrawQuad(&image->bitmap, 0, 0, width, height, nullptr, x, y, static_cast<float>(width),
                   static_cast<float>(height), kMessageTextColour, kMessageTextColour, kMessageTextColour,
                   kMessageTextColour);
    DrawText2D(font.c_str(), message.c_str(), kMessageTextX, kMessageTextY, kAnchorCentre, kMessageTextColour, 1.0f,
               1.0f, nullptr);
    PresentFrame();
    // Left out for the timed message, which Draw shows again on each frame and would start the
    // blend over every time.
    if (!skipRedraw) Render::SetGammaBlend(kFadeBright, kFadeBright, kFadeOutSeconds, 0);
    return;
  }

  // No picture: a box grows from white to nearly black around where the text will stand.
  int textWidth = 0, textHeight = 0;
  ScreenItem::MeasureText(message.c_str(), font.c_str(), 1.0f, 1.0f, &textWidth, &textHeight);
  // The conditional yields a temporary, which the const reference keeps alive to the end of the
  // function.
  const std::function<double()>& clock = messageClock_ ? messageClock_ : std::function<double()>(MessageSteadySeconds);
  const double start = clock();
  // Blocks the caller until the growing time has passed, presenting a frame at each step.
  for (int step = 0; step < kMessageMaxSteps; ++step) {
    const float s = std::clamp(static_cast<float>((clock() - start) / kMessageGrowSeconds), 0.0f, 1.0f);
    // At s = 0.5 this is 127.5 + 4 = 131.5, cut to 131, and the same value goes into all three
    // colour channels.
    const uint32_t grey = static_cast<uint32_t>(kMessageGreyStart * (1.0f - s) + kMessageGreyEnd * s) & 0xFF;
    // The margin is not scaled: the box starts at 8 by 8 and ends 4 units beyond the text on each
    // side.
    const float w = static_cast<float>(textWidth) * s + kMessageMargin;
    const float h = static_cast<float>(textHeight) * s + kMessageMargin;
    Fill().FillVirtual(kCentreX - w * 0.5f, kCentreY - h * 0.5f, kCentreX + w * 0.5f, kCentreY + h * 0.5f,
                       grey << 16 | grey << 8 | grey);
    PresentFrame();
    // Tested after presenting, so the full-size box is shown before the loop ends.
    if (s >= 1.0f) break;
  }
  const float sx = VirtualToScreenX(), sy = VirtualToScreenY();
  DrawText2DPixels(font.c_str(), message.c_str(), kCentreX * sx, kCentreY * sy, kAnchorCentre, kMessageTextColour, sx,
                   sy, nullptr);
}
