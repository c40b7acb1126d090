// The cockpit instruments: their load from the track scene, the frame's read-out, lights,
// timing LCD and gauges, and the LCD face.
#include "presentation/cockpit.h"

#include <cmath>
#include <cstdio>

#include "presentation/cockpit_context.h"
#include "presentation/display_values.h"
#include "presentation/onscreen.h"
#include "shell/trace_log.h"

namespace {

// Session types from 0 up to just below this value get the LCD page with sector and split lines;
// this value and the two after it are matched exactly.
constexpr int kSessionWarmup = 6;
constexpr int kSessionRace = 7;
constexpr int kSessionDrivingSchool = 8;
constexpr int kLcdPageTimes = 0;
// The one page that selects face 1; any other page number selects face 0.
constexpr int kLcdPageSecondFace = 2;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The read-out's places in its texture's pixels.
constexpr float kGearX = 49.0f, kSpeedX = 4.0f, kLowerRowY = 43.0f;
constexpr float kPositionY = 0.0f, kLapY = 21.0f;

int DisplayLcdPage() { return GetOnScreen().GetLcdPage(); }

// On in the first half of each second of the session clock.
bool BlinkOn(double clock) { return clock - std::floor(clock) < 0.5; }

// UpdateGauge's target: the gauge's texture in one render-target pass.
class TextureGaugeTarget : public GaugeTarget {
 public:
  // Keeps a reference to the context, so the target must not outlive it; Update makes one for each
  // gauge inside the loop and drops it after the pass.
  TextureGaugeTarget(CockpitContext& context, int dial, int needle) : context_(context), dial_(dial), needle_(needle) {}
  void DrawDial(const CockpitGauge& gauge) override {
    // The centre is half the texture's size, so doubling it gives back the full size: a 256 wide
    // dial has its centre at 128 and is drawn 256 wide.
    context_.DrawPicture(dial_, 0.0f, 0.0f, gauge.centreX * 2.0f, gauge.centreY * 2.0f);
  }
  void DrawNeedle(const CockpitGauge& gauge) override {
    // Without a needle picture (-1) the gauge shows its dial alone.
    if (needle_ >= 0) context_.DrawNeedle(needle_, gauge.corners);
  }

 private:
  CockpitContext& context_;
  int dial_, needle_;
};

}  // namespace

CockpitInstruments& GetCockpitInstruments() {
  static CockpitInstruments instruments;
  return instruments;
}

void SetLcdFace(int page) { GetCockpitInstruments().SetLcdFace(page); }

// Looked up on each call, so a context set by SetContext takes effect at once and null falls back
// to the game's.
CockpitContext& CockpitInstruments::Context() { return context_ != nullptr ? *context_ : GameCockpitContext(); }

// ---------------------------------------------------------------- load and release

void CockpitInstruments::BuildGauge(int index) {
  CockpitContext& ctx = Context();
  const GaugeScale& scale = kGaugeScales[index];
  CockpitGauge& gauge = gauges_[index];
  // Starts from a fresh record so that nothing of an earlier cockpit's gauge remains.
  gauge = CockpitGauge();
  gaugeTextures_[index] = ctx.SceneLoaded() ? ctx.FindSceneTexture(scale.cockpitTexture) : -1;
  // The needle is loaded only for a gauge whose texture was found. A missing texture or needle
  // leaves its sizes at 0 below.
  needles_[index] = gaugeTextures_[index] >= 0 ? ctx.LoadNeedle(kNeedle) : -1;
  int width = 0, height = 0, needleWidth = 0, needleHeight = 0;
  if (gaugeTextures_[index] >= 0) ctx.TextureSize(gaugeTextures_[index], &width, &height);
  if (needles_[index] >= 0) ctx.TextureSize(needles_[index], &needleWidth, &needleHeight);
  gauge.direction = 0;
  gauge.startAngle = scale.startAngle;
  gauge.endAngle = scale.endAngle;
  gauge.range = scale.maximum - scale.minimum;
  gauge.centreX = static_cast<float>(width) / 2.0f;
  gauge.centreY = static_cast<float>(height) / 2.0f;
  gauge.needleWidth = static_cast<float>(needleWidth) * scale.needleScale;
  gauge.needleHeight = static_cast<float>(needleHeight) * scale.needleScale;
  // Called last, once the centre, the needle size and the angles are set in the record.
  ComputeNeedleCorners(&gauge);
}

int CockpitInstruments::Load() {
  ++loads_;
  // A repeated call changes only the load count. It returns 1, the same value as a failure, so
  // callers cannot tell the two apart by the result.
  if (loaded_) return 1;
  CockpitContext& ctx = Context();
  const bool scene = ctx.SceneLoaded();
  for (int i = 0; i < kGaugeCount; ++i) BuildGauge(i);
  // Without a scene these indices keep -1, which the frame's methods take as absent; the fonts are
  // still loaded.
  if (scene) {
    readout_ = ctx.FindSceneTexture(kReadout);
    for (int k = 0; k < 2; ++k) lcdFaces_[k] = ctx.FindSceneTexture(kLcdFaces[k]);
    for (int l = 0; l < kLightCount; ++l) lights_[l] = ctx.FindLight(kLightNames[l]);
  }
  fontRead_ = ctx.LoadFont(kFontRead);
  fontLcd_ = ctx.LoadFont(kFontLcd);
  fontAids_ = ctx.LoadFont(kFontAids);
  int result = fontRead_ && fontLcd_ && fontAids_ ? 0 : 1;
  // A face the cockpit model lacks has no target; a target that cannot be made fails.
  for (int k = 0; k < 2; ++k) {
    if (lcdFaces_[k] < 0) continue;
    lcdTargets_[k] = ctx.CreateRenderTarget(lcdFaces_[k]);
    if (lcdTargets_[k] < 0) result = 1;
  }
  if (result != 0) TRACE(1, "The cockpit instruments lack a font or an LCD render target");
  // Set even when something failed, so a second Load does not try again until Release has run. The
  // frame's methods check their own font and target and skip what is absent.
  loaded_ = true;
  return result;
}

void CockpitInstruments::Clear() {
  loaded_ = false;
  fontRead_ = fontLcd_ = fontAids_ = false;
  readout_ = -1;
  for (int k = 0; k < 2; ++k) lcdFaces_[k] = lcdTargets_[k] = -1;
  for (int& light : lights_) light = -1;
  for (int i = 0; i < kGaugeCount; ++i) {
    gauges_[i] = CockpitGauge();
    gaugeTextures_[i] = needles_[i] = -1;
  }
}

void CockpitInstruments::Release() {
  // The resources go before Clear, which resets the loaded flag tested here. The chosen LCD face,
  // the load count, the context and the page source are kept.
  if (loaded_) Context().ReleaseResources();
  Clear();
}

void CockpitInstruments::SetLcdFace(int page) {
  // Stored before the check below, so a choice made while nothing is loaded still decides which
  // target UpdateLcd draws into.
  lcdFace_ = page == kLcdPageSecondFace ? 1 : 0;
  if (!loaded_ || lights_[kLightLcd] < 0) return;
  Context().SetInstanceFrame(lights_[kLightLcd], lcdFace_);
}

// ---------------------------------------------------------------- the frame

void CockpitInstruments::Update() {
  if (!loaded_) return;
  CockpitContext& ctx = Context();
  CockpitCarState car;
  ctx.CarState(&car);
  // A networked car's or a replay's read-out and lights stay as they were.
  const bool frozen = car.networked || car.replayPlayback;
  UpdateReadout(frozen);
  if (!frozen) {
    UpdateShiftLights(car.rpm, car.revLimit);
    UpdateWarningLights(car);
  }
  // The LCD and the gauges are updated for a frozen car too.
  UpdateLcd();
  for (int i = 0; i < kGaugeCount; ++i) {
    // A pass that did not begin is skipped together with its EndTarget, which keeps the two calls
    // paired.
    if (gaugeTextures_[i] < 0 || !ctx.BeginTarget(gaugeTextures_[i])) continue;
    TextureGaugeTarget target(ctx, gaugeTextures_[i], needles_[i]);
    UpdateGauge(i, &gauges_[i], &target, car.gauges);
    ctx.EndTarget();
  }
}

void CockpitInstruments::UpdateReadout(bool frozen) {
  if (readout_ < 0 || !fontRead_) return;
  CockpitContext& ctx = Context();
  if (!ctx.BeginTarget(readout_)) return;
  ctx.ClearTarget();
  // The target is cleared in either case; for a frozen car only the text is left out.
  if (!frozen) {
    DisplayCarValues values;
    ctx.ViewedCarValues(&values);
    CockpitCarState car;
    ctx.CarState(&car);
    char text[64];
    const char letter = GearLetter(values.gear);
    // Reverse and neutral are shown as a translated letter, with the letter itself as the key;
    // other gears are printed as a number.
    if (letter == 'R' || letter == 'N') {
      const char key[2] = {letter, '\0'};
      std::snprintf(text, sizeof(text), "%s", ctx.Translate(key).c_str());
    } else {
      std::snprintf(text, sizeof(text), "%d", values.gear);
    }
    ctx.DrawText(kFontRead, text, kGearX, kLowerRowY, kWhite, 0);
    // The precision pads with zeros to three digits: 87 is shown as "087" and 0 as "000".
    std::snprintf(text, sizeof(text), "%.3d", SpeedForDisplay(car.speed, car.kph));
    ctx.DrawText(kFontRead, text, kSpeedX, kLowerRowY, kWhite, 0);
    FormatDisplayValue(DisplayValue::kPosition, values, text, sizeof(text));
    ctx.DrawText(kFontRead, text, kSpeedX, kPositionY, kWhite, 0);
    FormatDisplayValue(DisplayValue::kLap, values, text, sizeof(text));
    ctx.DrawText(kFontRead, text, kSpeedX, kLapY, kWhite, 0);
  }
  ctx.EndTarget();
}

void CockpitInstruments::Switch(int light, bool on) {
  // A light the cockpit lacks is passed over here, so callers switch lights without checking for
  // them.
  if (lights_[light] >= 0) Context().SetLight(lights_[light], on);
}

void CockpitInstruments::UpdateShiftLights(float rpm, float revLimit) {
  // Only a cockpit with shift lights has them switched.
  bool any = false;
  for (int l = kLed165; l <= kLed182; ++l) any = any || lights_[l] >= 0;
  if (!any) return;
  const int level = ShiftLightLevel(rpm, revLimit);
  // The lights add up from the lowest: level 1 turns on the first two and leaves the others off,
  // and a negative level turns all four off.
  for (int l = kLed165; l <= kLed182; ++l) Switch(l, level >= l - kLed165);
}

void CockpitInstruments::UpdateWarningLights(const CockpitCarState& car) {
  const bool blink = BlinkOn(car.clock);
  Switch(kLightLimiter, car.limiterOn && blink);
  // State 3 lights the yellow and the red together.
  Switch(kLightPitYellow, car.pitState >= 1 && car.pitState <= 3);
  // The red pit light shows while the car stands in its stall.
  Switch(kLightPitRed, car.pitState == 3);
  // With a fuelMult of 2 the light starts once fuel times fuelFactor is below 0.1. A fuelMult
  // under 1 keeps it off whatever the fuel.
  const bool lowFuel = car.fuelMult >= 1.0f && car.fuel * car.fuelFactor < kLowFuelShare * car.fuelMult;
  Switch(kLightLowFuel, lowFuel && blink);
  Switch(kLightPenalty, car.penaltyPending);
  Switch(kLightCaution, car.cautionOut);
  Switch(kLightBlueFlag, car.blueFlag);
}

void CockpitInstruments::UpdateLcd() {
  const int page = lcdPage_ != nullptr ? lcdPage_() : DisplayLcdPage();
  // Other pages leave the LCD target untouched by this method.
  if (page != kLcdPageTimes || !fontLcd_) return;
  const int target = lcdTargets_[lcdFace_], face = lcdFaces_[lcdFace_];
  if (target < 0) return;
  CockpitContext& ctx = Context();
  if (!ctx.BeginTarget(target)) return;
  int width = 0, height = 0;
  ctx.TextureSize(face, &width, &height);
  ctx.DrawPicture(face, 0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
  DisplayCarValues values;
  ctx.ViewedCarValues(&values);
  float y = kLcdTop;
  char label[64], value[64];
  // Draws one label and value pair and moves y down a line, so the order of the calls below is the
  // order on the LCD.
  auto line = [&](DisplayValue labelValue, DisplayValue valueValue) {
    FormatDisplayValue(labelValue, values, label, sizeof(label));
    FormatDisplayValue(valueValue, values, value, sizeof(value));
    ctx.DrawText(kFontLcd, label, kLcdLabelX, y, kWhite, 1);
    ctx.DrawText(kFontLcd, value, kLcdValueX, y, kWhite, 0);
    y += kLcdLineStep;
  };
  // The holder of the best time on the line below its time.
  auto holder = [&]() {
    FormatDisplayValue(DisplayValue::kLeaderName, values, value, sizeof(value));
    ctx.DrawText(kFontLcd, value, kLcdHolderX, y, kWhite, 1);
  };
  // Drawn for every session type. Where three more lines follow, they start at 5, 30, 55 and 80,
  // and the holder's name lands at 105.
  line(DisplayValue::kCurrentLapLabel, DisplayValue::kCurrentLapTime);
  const int session = values.sessionType;
  if (session >= 0 && session < kSessionWarmup) {
    line(DisplayValue::kSectorLabel, DisplayValue::kSectorTime);
    line(DisplayValue::kSplitLabel, DisplayValue::kSplit);
    line(DisplayValue::kBestLapLabel, DisplayValue::kSectorBest);
    holder();
  } else if (session == kSessionWarmup) {
    line(DisplayValue::kTimeLabel, DisplayValue::kSessionTimeLeft);
  } else if (session == kSessionRace) {
    line(DisplayValue::kCarAhead, DisplayValue::kGapAhead);
    line(DisplayValue::kCarBehind, DisplayValue::kGapBehind);
    line(DisplayValue::kBestLapLabel, DisplayValue::kBestLapTime);
    holder();
  } else if (session == kSessionDrivingSchool) {
    // The driving school's LCD shows the current lap alone.
  }
  ctx.EndTarget();
}
