// The icon strip's rules, flashes and slide.
#include "presentation/icon_strip.h"

#include <algorithm>
#include <cmath>

// Turns the race state into six icon slots and animates them. In each Step, DecideIcons picks the
// icons, Show notes a new one and starts its flash, and Slide moves the slot towards its place in
// the stack; SlotColour then derives the tint from the two timers that Step keeps. Layout must run
// before the first Step, which stacks by the slot heights set there. The file table is indexed by
// DisplayIcon, so its order must follow the enum.
const char* const kDisplayIconFiles[kIconCount] = {
    "VehicleDisplay.tga", "NetProblem.bmp", "NextTrack.bmp",   "NextSession.bmp", "StopGo.bmp",
    "LongestLine.bmp",    "PassThrough.bmp", "Flag_Yellow.bmp", "Flag_Blue.bmp",   "Flag_Black.bmp",
    "Flag_Dis.bmp",       "Flag_White.bmp",  "Flag_Check.bmp",  "Flag_Green.bmp",  "LowFuel.bmp",
    "PitOpen.bmp",        "PitClosed.bmp",   "Follow.bmp",      "Logo.tga"};

namespace {

constexpr int kPhaseGreen = 5;
constexpr int kPhaseRed = 7;
constexpr int kPhaseCheckered = 8;
constexpr int kRetired = 2;
constexpr int kDisqualified = 3;
constexpr int kPassThrough = 2;
constexpr int kEndOfLine = 3;
constexpr int kCountingCaution = 10;
constexpr float kLowFuelLaps = 1.5f;
constexpr float kTopFraction = 0.3334f;
constexpr float kSlotWidth = 0.04f;
constexpr float kSlotHeight = 0.053333335f;
constexpr float kSlideGain = 7.5f;
constexpr float kMaxVisibleTime = 2.0f;

int StatusIcon(const IconStripInputs& in) {
  // The tests run by rank: a retired or disqualified car shows this flag even with a penalty
  // pending, and a penalty hides whatever the status word says.
  if (in.finishState == kRetired || in.finishState == kDisqualified) return kIconFlagDis;
  if (in.penaltyPending) return kIconFlagBlack;
  int icon = kIconFlagGreen;
  switch (in.statusWord) {
    case 7:
      return kIconFlagDis;
    case 8:
      return kIconFlagCheck;
    case 11:
      return kIconFlagBlue;
    case 0: case 1: case 2: case 3: case 4: case 6: case 9: case 10:
      icon = kIconFlagYellow;
      break;
    default:
      break;
  }
  // The last lap's white flag replaces green and yellow only; words 7, 8 and 11 have already
  // returned.
  return in.lastLapRunning ? kIconFlagWhite : icon;
}

}  // namespace

void IconStrip::DecideIcons(const IconStripInputs& in, int icons[kSlots]) {
  switch (in.sessionPhase) {
    case kPhaseGreen:
      icons[0] = kIconFlagGreen;
      break;
    case kPhaseRed:
      icons[0] = kIconFlagDis;
      break;
    case kPhaseCheckered:
      icons[0] = kIconFlagCheck;
      break;
    default:
      icons[0] = kIconFlagYellow;
      break;
  }
  const int status = StatusIcon(in);
  icons[1] = status == icons[0] ? kIconNone : status;
  icons[2] = !in.penaltyPending                       ? kIconNone
             : in.firstPenaltyKind == kPassThrough ? kIconPassThrough
             : in.firstPenaltyKind == kEndOfLine   ? kIconLongestLine
                                                   : kIconStopGo;
  icons[3] = in.pitClosed ? kIconPitClosed : kIconPitOpen;
  // Fuel times laps per unit gives the laps left: at 0.25 laps per unit, 5 units (1.25 laps) light
  // the icon and 6 units (1.5) do not. A factor of 0 keeps it hidden.
  icons[4] = in.fuelLapFactor > 0.0f && in.fuel * in.fuelLapFactor < kLowFuelLaps ? kIconLowFuel : kIconNone;
  icons[5] = in.statusWord == kCountingCaution || in.sessionPhase < kPhaseGreen ? kIconFollow : kIconNone;
}

void IconStrip::Layout(int screenWidth, int screenHeight) {
  const int16_t width = static_cast<int16_t>(static_cast<float>(screenWidth) * kSlotWidth);
  const int16_t height = static_cast<int16_t>(static_cast<float>(screenHeight) * kSlotHeight);
  int y = static_cast<int>(static_cast<float>(screenHeight) * kTopFraction);
  for (int i = 0; i < kSlots; ++i) {
    IconSlot& slot = slots_[i];
    slot.width = width;
    slot.height = height;
    slot.x = slot.targetX = static_cast<int16_t>(-width);
    slot.y = slot.targetY = static_cast<int16_t>(y);
    slot.speedX = slot.speedY = 0.0f;
    slot.indented = i == 1 || i == 2;
    y += height;
  }
}

void IconStrip::Show(int i, int icon) {
  IconSlot& slot = slots_[i];
  // Slots 4 and 5 have one possible icon each, so they have no change to detect.
  const bool comparesIcons = i <= 3;
  const bool changed = comparesIcons && icon != slot.icon;
  bool flash = false;
  if (slot.shown) {
    flash = changed;
  } else if (changed || slot.visibleTime == 0.0f) {
    flash = true;
  } else {
    slot.visibleTime = 0.0f;  // shown again with the same icon: pops in without a flash
  }
  if (flash) {
    slot.flashTime = kFlashTime;
    slot.visibleTime = 0.0f;
  }
  slot.shown = true;
  slot.icon = icon;
}

void IconStrip::Slide(int16_t* current, int16_t target, float* speed, float dt) {
  if (*current == target) {
    *speed = 0.0f;
    return;
  }
  const bool up = target > *current;
  *speed += up ? dt * kSlideGain : -dt * kSlideGain;
  // The speed is in pixels per step and moves are whole pixels: at dt 0.02 it grows by 0.15 a
  // step, so the first three steps round to 0 and the fourth (0.6) moves one pixel.
  const int next = *current + static_cast<int>(std::lround(*speed));
  const bool passed = up ? next >= target : next <= target;
  *current = passed ? target : static_cast<int16_t>(next);
}

void IconStrip::Step(const IconStripInputs& in, float dt, int screenWidth, int screenHeight) {
  int icons[kSlots];
  DecideIcons(in, icons);
  const float s = static_cast<float>(screenWidth) * 0.00125f;
  int y = static_cast<int>(static_cast<float>(screenHeight) * kTopFraction);
  for (int i = 0; i < kSlots; ++i) {
    IconSlot& slot = slots_[i];
    // A hidden slot does not advance y, so the slots below close up. Its icon and visibleTime
    // remain, and Show uses them to tell a returning icon from a new one.
    if (icons[i] == kIconNone) {
      slot.shown = false;
      slot.flashTime = 0.0f;
      continue;
    }
    Show(i, icons[i]);
    slot.targetX = static_cast<int16_t>((slot.indented ? 15.0f : 5.0f) * s);
    slot.targetY = static_cast<int16_t>(y);
    y += slot.height;

    slot.visibleTime = std::min(slot.visibleTime + dt, kMaxVisibleTime);
    slot.flashTime = std::clamp(slot.flashTime - dt, 0.0f, kMaxVisibleTime);
    // The factor is 1 / kPopInTime: the icon is at half size after 0.167 s.
    const float scale = slot.visibleTime < kPopInTime ? slot.visibleTime * 2.994012f : 1.0f;
    slot.scaleX = slot.scaleY = scale;
    Slide(&slot.x, slot.targetX, &slot.speedX, dt);
    Slide(&slot.y, slot.targetY, &slot.speedY, dt);
  }
}

uint32_t IconStrip::SlotColour(const IconSlot& slot) {
  // One timer rises from 0 while the other falls from 1.25, so they meet and the flash ends after
  // about 0.625 s. At 0.25 s, t is (1.0 - 0.25) / 1.0 = 0.75, which gives alpha 225 and green and
  // blue 63.
  if (slot.flashTime > 0.0f && slot.visibleTime < slot.flashTime) {
    const float t = std::clamp((slot.flashTime - slot.visibleTime) / slot.flashTime, 0.0f, 1.0f);
    const uint32_t alpha = static_cast<uint32_t>(136.0f * (1.0f - t) + 255.0f * t);
    const uint32_t greenBlue = static_cast<uint32_t>(255.0f * (1.0f - t));
    return alpha << 24 | 0xFFu << 16 | greenBlue << 8 | greenBlue;
  }
  return 0x88FFFFFFu;
}
