// The icon strip at the left edge of the race display: six lines (session flag, the viewed
// car's status, its penalty, pit road, low fuel, follow the car ahead), each choosing its
// icon from the race state every frame, popping in and flashing red when its icon is new,
// and sliding so that the shown lines stack without gaps.
#pragma once

#include <cstdint>

// The display's icon table ("ingame.mas").
enum DisplayIcon : int {
  kIconNone = -1,
  kIconVehicleDisplay = 0,
  kIconNetProblem,
  kIconNextTrack,
  kIconNextSession,
  kIconStopGo,
  kIconLongestLine,
  kIconPassThrough,
  kIconFlagYellow,
  kIconFlagBlue,
  kIconFlagBlack,
  kIconFlagDis,
  kIconFlagWhite,
  kIconFlagCheck,
  kIconFlagGreen,
  kIconLowFuel,
  kIconPitOpen,
  kIconPitClosed,
  kIconFollow,
  kIconLogo,
  kIconCount
};

// The file of each icon in "ingame.mas".
extern const char* const kDisplayIconFiles[kIconCount];

// What the slot rules read of the session and the viewed car.
struct IconStripInputs {
  int sessionPhase = 0;
  int finishState = 0;
  bool penaltyPending = false;
  int firstPenaltyKind = 0;
  int statusWord = 5;
  bool lastLapRunning = false;
  bool pitClosed = false;
  float fuel = 0.0f;
  float fuelLapFactor = 0.0f;  // laps per unit of fuel
};

struct IconSlot {
  bool shown = false;
  float visibleTime = 0.0f;
  float flashTime = 0.0f;
  int icon = kIconNone;
  int16_t x = 0, y = 0;
  int16_t targetX = 0, targetY = 0;
  int16_t width = 0, height = 0;
  float speedX = 0.0f, speedY = 0.0f;
  bool indented = false;
  float scaleX = 1.0f, scaleY = 1.0f;
};

class IconStrip {
 public:
  static constexpr int kSlots = 6;
  static constexpr float kFlashTime = 1.25f;
  static constexpr float kPopInTime = 0.334f;

  // The icon of each slot (kIconNone: hidden); slot 1 is hidden when equal to slot 0's.
  static void DecideIcons(const IconStripInputs& in, int icons[kSlots]);

  // Every slot just off the left edge, stacked from a third of the screen height down.
  void Layout(int screenWidth, int screenHeight);
  // One frame: icons, flashes, targets and the slide.
  void Step(const IconStripInputs& in, float dt, int screenWidth, int screenHeight);
  // The colour of a shown slot: red fading to 0x88FFFFFF while it flashes.
  static uint32_t SlotColour(const IconSlot& slot);

  const IconSlot& Slot(int i) const { return slots_[i]; }

 private:
  void Show(int i, int icon);
  static void Slide(int16_t* current, int16_t target, float* speed, float dt);

  IconSlot slots_[kSlots];
};
