// HudPages: the page switch by priority and delay, the banner, the driving HUD and its key,
// the car icons, the panels and the HUD's text routine.
#include "presentation/hud_pages.h"

#include <algorithm>

#include "presentation/hud_context.h"
#include "presentation/hud_elements.h"
#include "shell/dictionary.h"

namespace {
// Runs the overlay frame by frame: Update draws the current page once its delay has run out, then
// the banner, then the driving HUD, and reads the HUD key after those. At most one page is
// current; RequestPage decides whether a newcomer may replace it, and a page ends by returning 1
// from Draw or Advance. Init has to come first, because it sets the scales that turn 1280 x 1024
// units into pixels and makes the elements to draw.
constexpr int kMessageLevel = 3;
// The panel of the pages' band at the window's top.
constexpr int kTopBandPanel = 1;
// Panels 1-5 in 1280 x 1024 units (x0, y0, x1, y1); panel 5 is the top band.
constexpr float kPanelRects[HudPages::kPanels][4] = {
    {0.0f, 20.0f, 1280.0f, 160.0f},   // 1: the pages' band at the top
    {0.0f, 840.0f, 1280.0f, 960.0f},  // 2: a band at the bottom
    {0.0f, 160.0f, 520.0f, 420.0f},   // 3: the running order's rows
    {0.0f, 690.0f, 520.0f, 1000.0f},  // 4: the gauge cluster
    {0.0f, 0.0f, 1280.0f, 50.0f},     // 5: the top band
};
}  // namespace

HudPages& GetHudPages() {
  static HudPages pages;
  return pages;
}

HudPages::HudPages() = default;
HudPages::~HudPages() = default;

HudContext& HudPages::Context() { return context_ != nullptr ? *context_ : GameHudContext(); }

void HudPages::BuildElements(int mode) {
  for (int i = 0; i < kPages; ++i) pages_[i] = MakeHudPage(i, mode);
  for (int i = 0; i < 2; ++i) drivingHud_[i] = MakeDrivingHud(i, mode);
  for (int i = 0; i < kBanners; ++i) banners_[i] = MakeHudBanner(i);
  fontColour_ = MakeFontColourElement();
}

void HudPages::Init() {
  Release();
  HudContext& ctx = Context();
  // The factors are 1/1280 and 1/1024: a 1920 x 1080 screen gives 1.5 and about 1.055.
  scaleX_ = static_cast<float>(ctx.ScreenWidth()) * 0.00078125f;
  scaleY_ = static_cast<float>(ctx.ScreenHeight()) * 0.0009765625f;
  ctx.LoadFonts();
  mode_ = ctx.GameMode();
  BuildElements(mode_);
  for (auto& hud : drivingHud_) {
    if (hud != nullptr) hud->Load(*this);
  }
  for (auto& page : pages_) {
    if (page != nullptr) page->Load(*this);
  }
  RequestPage(-1, true);
  LoadCarIcons();
  // The driving HUD shows from the start when "HUD" is on.
  const int variant = mode_ == kModeDrivingSchool ? 1 : 0;
  drivingHudVariant_ = ctx.HudOn() && drivingHud_[variant] != nullptr ? variant : -1;
}

void HudPages::Restart() {
  for (auto& page : pages_) {
    if (page == nullptr) continue;
    page->counter = 0;
    page->Start(*this);
  }
  currentPage_ = -1;
  // With the state forgotten, a car already standing in its stall counts as a new arrival in the
  // next Update.
  lastPitState_ = 0;
}

void HudPages::Release() {
  HudContext& ctx = Context();
  ctx.ReleaseCarIcons();
  carIcons_.clear();
  carIconCars_ = -1;
  ctx.ReleaseFonts();
  auto drop = [](std::unique_ptr<HudElement>& element) {
    if (element != nullptr) element->Release();
    element.reset();
  };
  for (auto& element : drivingHud_) drop(element);
  for (auto& element : pages_) drop(element);
  for (auto& element : banners_) drop(element);
  drop(fontColour_);
  currentPage_ = -1;
  banner_ = -1;
  drivingHudVariant_ = -1;
}

void HudPages::LoadCarIcons() {
  HudContext& ctx = Context();
  carIcons_.clear();
  const int cars = ctx.CarCount();
  for (int i = 0; i < cars; ++i) {
    std::string file = ctx.CarByIndex(i).vehicleFile;
    // The folder goes before the extension, so a dot in a folder name is not taken for the
    // extension's: "cars\team\alpha.veh" becomes "alpha.veh", then "alpha", and the icon is
    // "alphaicon.tga".
    const size_t slash = file.find_last_of("\\/");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    const size_t dot = file.find_last_of('.');
    if (dot != std::string::npos) file.erase(dot);
    carIcons_.push_back(file + "icon.tga");
  }
  ctx.LoadCarIcons();
  carIconCars_ = cars;
}

const char* HudPages::GetCarIcon(int n) const {
  return n >= 0 && n < static_cast<int>(carIcons_.size()) ? carIcons_[n].c_str() : nullptr;
}

int HudPages::RequestPage(int index, bool immediate) {
  if (index == -1) {
    currentPage_ = -1;
    return 1;
  }
  HudContext& ctx = Context();
  if (!PageExists(index) || !ctx.BroadcastOverlay() || ctx.AttractReplayRunning()) return 1;
  // A tie keeps the current page: page 2 (50) replaces page 1 (49), but page 4 (49) does not.
  // Asking again for the current page passes this test and starts it over.
  if (currentPage_ >= 0 && index != currentPage_ && kPriorities[index] <= kPriorities[currentPage_]) return 1;
  switchDelay_ = immediate ? 0.0f : kSwitchDelay;
  currentPage_ = index;
  pages_[index]->counter = 0;
  pages_[index]->Start(*this);
  return 0;
}

void HudPages::SetBanner(int index) {
  if (index == -1) {
    banner_ = -1;
  } else if (index >= 0 && index < kBanners && banners_[index] != nullptr) {
    banner_ = index;
  }
}

// Keeps only the pointer, so the text must outlive its use as the banner line.
void HudPages::SetBannerLine(const char* text) { bannerLine_ = text; }

void HudPages::SetDrivingHud(bool on) {
  drivingHudShown_ = on;
  ++switches_;
  if (!on) {
    drivingHudVariant_ = -1;
    return;
  }
  const int variant = mode_ == kModeDrivingSchool ? 1 : 0;
  // With "HUD" off the variant stays as it was, though the shown flag and the count have already
  // changed.
  if (Context().HudOn() && drivingHud_[variant] != nullptr) drivingHudVariant_ = variant;
}

void HudPages::AdvancePage() {
  if (currentPage_ < 0 || pages_[currentPage_] == nullptr) return;
  if (pages_[currentPage_]->Advance() == 1) currentPage_ = -1;
}

void HudPages::HudText(const char* text, float x, float y, uint32_t colour, int align, int font, float scaleX,
                       float scaleY) {
  HudContext& ctx = Context();
  const float sx = scaleX * scaleX_, sy = scaleY * scaleY_;
  float px = x * scaleX_, py = y * scaleY_;
  if (align != 0) {
    float w = 0.0f, h = 0.0f;
    // The size is measured at the final scale, so it is in pixels like px and py: centred at x 640
    // on a 1920-pixel screen, a text 200 pixels wide starts at 960 - 100 = 860.
    ctx.MeasureText(font, text, sx, sy, &w, &h);
    if (align == 1) px -= w;
    if (align == 2 || align == 3) px -= w / 2.0f;
    if (align == 3) py -= h / 2.0f;
  }
  ctx.DrawText(font, text, px, py, colour, sx, sy);
}

void HudPages::DrawPanel(int panel) {
  if (panel < 1 || panel > kPanels) return;
  const float* r = kPanelRects[panel - 1];
  Context().DrawPanel(r[0] * scaleX_, r[1] * scaleY_, r[2] * scaleX_, r[3] * scaleY_, kPanelColour);
}

void HudPages::HandleHudKey() {
  HudContext& ctx = Context();
  if (ctx.KeyboardBusy() || !ctx.KeyPressed(kKeyHud)) return;
  const bool on = !ctx.HudOn();
  ctx.SetHudOn(on);
  char prefix[64];
  GetDictionary().Translate("HUD ", prefix, sizeof(prefix));
  ctx.RemoveMessageStartingWith(prefix);
  // Has to follow SetHudOn, because SetDrivingHud picks a variant only while HudOn() is true.
  SetDrivingHud(ctx.HudOn());
  char message[64];
  GetDictionary().Translate(ctx.HudOn() ? "HUD On" : "HUD Off", message, sizeof(message));
  ctx.AddMessage(message, kMessageLevel);
}

// The pit-stop timer is asked for (not at once) when the car driven on this machine comes
// to rest in its stall, the moment its timer counts from.
void HudPages::RequestPitTimer() {
  HudContext& ctx = Context();
  const int state = ctx.ViewedCarDrivenHere() ? ctx.ViewedPitState() : 0;
  if (state == kPitStateInStall && lastPitState_ != kPitStateInStall) RequestPage(kPitTimerPage, false);
  // Stored even when the request was refused, so the timer is asked for once per arrival and not
  // again in each frame of the stop.
  lastPitState_ = state;
}

void HudPages::Update() {
  HudContext& ctx = Context();
  if (ctx.CarCount() != carIconCars_) LoadCarIcons();
  RequestPitTimer();
  topOverlayBottom_ = 0.0f;

  if (currentPage_ >= 0) {
    // The frame that uses up the delay still draws nothing: with 0.5 s and frames of 0.125 s, four
    // frames wait and the fifth draws the page.
    if (switchDelay_ > 0.0f) {
      switchDelay_ -= ctx.FrameTime();
    } else if (pages_[currentPage_] == nullptr) {
      currentPage_ = -1;
    } else {
      HudElement& page = *pages_[currentPage_];
      if (page.UsesPanel()) DrawPanel(page.GetPanel());
      if (page.UsesPanel() && page.GetPanel() == kTopBandPanel) {
        topOverlayBottom_ = std::max(topOverlayBottom_, kPanelRects[kTopBandPanel - 1][3] * scaleY_);
      }
      if (page.Draw(*this) == 1) {
        currentPage_ = -1;
        switchDelay_ = kSwitchDelay;
      }
    }
  }

  if (banner_ >= 0 && banners_[banner_] != nullptr && banners_[banner_]->Draw(*this) == 1) banner_ = -1;

  // The grid board's rows take the bottom band where the gauge cluster stands: while it
  // shows (the grid walk, before anyone drives), the driving HUD waits.
  const bool cameraShowsHud = ctx.CameraDrivable() || ctx.CameraSwingman();
  // Read after the page was drawn, so a board that finishes in this frame no longer holds the
  // driving HUD back; one still waiting out its delay does.
  const bool boardShown = currentPage_ == kGridBoardPage;
  if (drivingHudVariant_ >= 0 && drivingHud_[drivingHudVariant_] != nullptr && ctx.HudOn() &&
      !(ctx.FaderValue() > 0.0f) && cameraShowsHud && !boardShown) {
    drivingHud_[drivingHudVariant_]->Draw(*this);
  }

  HandleHudKey();

  if (fontColour_ != nullptr && fontColourSwitch_ && !ctx.CameraCockpit()) fontColour_->Draw(*this);
}
