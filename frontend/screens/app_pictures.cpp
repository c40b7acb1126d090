// The screens' own pictures: the weather pictures, the control-test bars, creation by type name.
#include "frontend/screens/app_pictures.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "player/plrfile.h"
#include "presentation/weather.h"
#include "shell/controls.h"
#include "shell/hwinput.h"

// --- Weather --------------------------------------------------------------------------------

WeatherPicture::WeatherPicture(int typeIndex, Kind kind) : typeIndex_(typeIndex), kind_(kind) {
  Animation().Init();
  // A virtual call made during construction runs this class's own Bind, so the kind starts as the
  // raw profile setting, which may still be 0 or 1 until a rebuild resolves it.
  Bind();
}

int WeatherPicture::Setting() {
  PlayerFile& profile = GetPlayerFile();
  const int mode = profile.game.settingsType.Get();
  // The bounds check keeps the index inside the weather array. A mode out of range reads as 0,
  // which Rebuild treats as a request to ask the weather system.
  if (mode < 0 || mode >= PlayerFileKeys::kGameModes) return 0;
  return profile.raceConditions.weather[mode].Get();
}

const char* WeatherPicture::FileFor(int kind) {
  switch (kind) {
    case 2: return "WeatherSun.bmp";
    case 3: return "WeatherPartSun.bmp";
    case 4: return "WeatherRain.bmp";
    case 5: return "WeatherMonsoon.bmp";
    default: return "";
  }
}

void WeatherPicture::Bind() { weatherKind_ = Setting(); }

SurfaceAnim* WeatherPicture::GetSurfaceAnim() {
  return Animation().surface != nullptr ? &Animation() : nullptr;
}

bool WeatherPicture::Refresh() {
  // For a forecast with setting 4, Rebuild leaves the kind at 4, so later refreshes do nothing
  // while the surface stays attached. With setting 0 the kind becomes the reported one, say 3,
  // which differs from 0, so the next refresh rebuilds and picks up a changed forecast.
  if (kind_ == kCurrent || weatherKind_ != Setting() || Animation().surface == nullptr) Rebuild();
  return false;
}

void WeatherPicture::Rebuild() {
  ++rebuilds_;
  // The setting is read afresh here because the kind may hold a reported value from the last
  // rebuild. Settings 0 and 1 are then replaced by what the weather system reports, while any
  // other value is used as it stands.
  weatherKind_ = Setting();
  if (weatherKind_ == 0 || weatherKind_ == 1) {
    const Weather& weather = GetWeather();
    weatherKind_ = kind_ == kCurrent ? weather.GetCurrentConditions() : weather.GetForecastConditions();
  }
  requested_ = FileFor(weatherKind_);
  ScreenManager* manager = Manager() != nullptr ? Manager() : GetScreenManager();
  Surface* surface = manager != nullptr ? manager->LoadSurface(requested_.c_str(), false, true, true) : nullptr;
  // Clearing the frame first means a failed load leaves no old surface or size behind, and
  // GetPictureFrame then answers null.
  frame_ = AttributeFrame{};
  frame_.surface = surface;
  if (surface != nullptr) {
    frame_.right = surface->Width();
    frame_.bottom = surface->Height();
    // The current picture is rebuilt on every refresh, so the surface is looked up by name first;
    // without this the same one would be added again each time.
    if (FindSurface(surface->Name().c_str()) == nullptr) AddSurface(&frame_, true);
  }
  Animation().Attach(&frame_);
}

AttributeFrame* WeatherPicture::GetPictureFrame() { return frame_.surface != nullptr ? &frame_ : nullptr; }

// --- Control-test bars ----------------------------------------------------------------------

float ControlTestBar::Value() const {
  const HWInput& input = GetHWInput();
  switch (control_) {
    case kSteering:
      // Left and right are separate inputs, so their difference gives the signed value: right 0.75
      // and left 0.25 make 0.5, and both fully on cancel to 0.
      return std::clamp(input.GetControlValue(kControlSteerRight) - input.GetControlValue(kControlSteerLeft), -1.0f,
                        1.0f);
    case kThrottle: return std::clamp(input.GetControlValue(kControlAccelerate), 0.0f, 1.0f);
    case kBrake: return std::clamp(input.GetControlValue(kControlBrake), 0.0f, 1.0f);
    case kClutch: return std::clamp(input.GetControlValue(kControlClutch), 0.0f, 1.0f);
  }
  return 0.0f;
}

// With left 100 and right 300, steering at -0.5 has its centre at 200 and a reach of -50, giving
// 150 to 200; a pedal at 0.25 gives 100 to 150. The min and max keep x0 at or below x1 for either
// steering direction, and a value of 0 gives an empty span.
void ControlTestBar::BarSpan(Control control, float value, int left, int right, int* x0, int* x1) {
  const int width = right - left;
  if (control == kSteering) {
    const int centre = left + width / 2;
    const int reach = static_cast<int>(std::lround(std::clamp(value, -1.0f, 1.0f) * float(width) / 2.0f));
    *x0 = std::min(centre, centre + reach);
    *x1 = std::max(centre, centre + reach);
  } else {
    *x0 = left;
    *x1 = left + static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * float(width)));
  }
}

void ControlTestBar::Draw(int* top, int* bottom, int* left, int* right) {
  const AttributeFrame* bar = GetAttributeEntry(kBarFrame);
  // The bounds are reported before any early return, so the caller gets them even when no bar is
  // drawn. Each output pointer may be null.
  if (top != nullptr) *top = top_;
  if (bottom != nullptr) *bottom = bottom_;
  if (left != nullptr) *left = left_;
  if (right != nullptr) *right = right_;
  if (bar == nullptr) return;
  SurfacePlacement* placement = nullptr;
  // The bar's placement is the first item whose entry is the very same frame, compared by address.
  for (int n = 0; n < GetItemCount() && placement == nullptr; ++n)
    if (GetItem(n)->entry == bar) placement = GetItem(n);
  if (placement == nullptr) return;
  int x0 = 0, x1 = 0;
  BarSpan(control_, Value(), left_, right_, &x0, &x1);
  if (x1 <= x0) return;
  // The offset into the frame equals the offset into the gizmo, so the value uncovers part of the
  // bar picture instead of moving it: with left_ 100 and x0 150, drawing starts 50 pixels into the
  // frame.
  Place(*placement, bar->left + (x0 - left_), bar->top, x0, top_, x1 - x0, bottom_ - top_);
}

// --- Creation by type name ------------------------------------------------------------------

Gizmo* CreateAppPicture(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  auto is = [typeName](const char* name) { return strcasecmp(typeName, name) == 0; };
  if (is("APP_Picture_WeatherDisplay")) return new WeatherPicture(typeIndex, WeatherPicture::kCurrent);
  if (is("APP_Picture_WeatherForeCastDisplay")) return new WeatherPicture(typeIndex, WeatherPicture::kForecast);
  if (is("APP_Picture_TestSteering")) return new ControlTestBar(typeIndex, ControlTestBar::kSteering);
  if (is("APP_Picture_TestThrottle")) return new ControlTestBar(typeIndex, ControlTestBar::kThrottle);
  if (is("APP_Picture_TestBrake")) return new ControlTestBar(typeIndex, ControlTestBar::kBrake);
  if (is("APP_Picture_TestClutch")) return new ControlTestBar(typeIndex, ControlTestBar::kClutch);
  if (is("APP_Animation_Credits")) return new AppAnimation(typeIndex);
  // Pictures that show what their screen description gives them.
  static const char* const kFramePictures[] = {
      "APP_Unique_Picture_CarDisplay", "APP_Picture_BrakeBiasDisplay", "APP_Picture_FuelDisplay",
      "APP_Picture_FLCamberDisplay", "APP_Picture_FRCamberDisplay", "APP_Picture_RLCamberDisplay",
      "APP_Picture_RRCamberDisplay", "APP_Picture_FLRideHeightDisplay", "APP_Picture_FRRideHeightDisplay",
      "APP_Picture_RLRideHeightDisplay", "APP_Picture_RRRideHeightDisplay", "APP_Picture_FrontWing",
      "APP_Picture_RearWing", "APP_Picture_GearRatios", "APP_Picture_TeamThemeBackGround",
      "APP_Picture_TireDisplay", "APP_Picture_TrackDisplay", "APP_Picture_TrackTheme",
      "APP_Picture_VehicleDisplay", "APP_Picture_3DTrackDisplay", "APP_Picture_TeamColoredBink",
      "APP_Picture_Career_TeamColoredBink", "APP_Picture_TeamThemedDisplay",
      "APP_Picture_TeamParentDirectoryDependent", "APP_Picture_CareerSponsorLogo", "APP_Picture_TrackDependent",
      "APP_Picture_TrackParentDirectoryDependent", "APP_Picture_CareerTrackDependent",
      "APP_Picture_CareerTrackParentDirectoryDependent", "APP_Picture_CareerPreviousRaceDependent",
      "APP_Picture_CareerTeamThemedDisplay", "APP_Picture_CreateACarTeamThemedDisplay"};
  // These names share one class, so the type index passed on is what still tells them apart. A
  // name missing from both the tests above and this list makes nothing.
  for (const char* name : kFramePictures)
    if (is(name)) return new AppPicture(typeIndex);
  return nullptr;
}
