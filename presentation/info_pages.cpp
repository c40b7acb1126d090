// The five info pages: their windows, rows and texts, the place window of Current
// Positions, the tyre bars and temperatures, and the pit-menu editing of Pitstop Adjustments.
#include "presentation/info_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Compared with sessionType; in this session the lap page shows the laps completed instead of the
// current lap.
constexpr int kSessionQualifying = 5;
// Compared with sessionPhase, a different scale from the session type although the number is the
// same. Below it the positions page shows only its title.
constexpr int kPhaseGreen = 5;

}  // namespace

// ---------------------------------------------------------------- base

InfoPage::~InfoPage() { InfoPage::Release(); }

// Releases first, so loading a page again does not leak its old window. The row count is fixed
// here until the next Load, and Draw relies on it.
int InfoPage::Load() {
  Release();
  rows_ = RowsToMake();
  if (context_.CreateWindow(window_, rows_) != 0) {
    // Release would do nothing here, since loaded_ is still false, so whatever was partly made is
    // freed directly.
    context_.ReleaseWindow(window_);
    return 1;
  }
  loaded_ = true;
  return 0;
}

// The flag makes repeated calls harmless, and the destructor can call this after an explicit
// release. As the destructor reaches the context here, the context must outlive the page.
void InfoPage::Release() {
  if (!loaded_) return;
  context_.ReleaseWindow(window_);
  loaded_ = false;
}

void InfoPage::Step() {
  if (!loaded_ || visible_ == 0) return;
  // Skipping Draw while the bars are out also stops the pit menu's input, because the pit page
  // reads its controls inside Draw.
  if (context_.FaderValue() > 0.0f) return;
  Draw();
}

// Row 0 belongs to the title on every page, so content starts at row 1. The 2 centres the text on
// the middle of the window.
void InfoPage::DrawTitle() { context_.RowText(window_, 0, Tr(title_).c_str(), 0.5f, 2, kTitleColour); }

// The label ends at labelX and the value starts at valueX, so the gap stays the same whatever the
// texts' lengths. Only the label is translated here; a value must arrive ready to show.
void InfoPage::LabelAndValue(int row, const char* label, float labelX, const char* value, float valueX,
                             uint32_t valueColour) {
  context_.RowText(window_, row, Tr(label).c_str(), labelX, 1, kYellow);
  context_.RowText(window_, row, value, valueX, 0, valueColour);
}

// ---------------------------------------------------------------- Vehicle Information

void VehicleInfoPage::Draw() {
  DisplayCarValues car;
  context_.ViewedCarValues(&car);
  float speed = 0.0f, rpm = 0.0f, revLimit = 0.0f;
  context_.ViewedMotion(&speed, &rpm, &revLimit);
  context_.DrawWindow(window_, 1.0f);
  DrawTitle();
  constexpr float kLabelX = 0.35f, kValueX = 0.375f;
  char text[64];
  FormatDisplayValue(DisplayValue::kPosition, car, text, sizeof(text));
  LabelAndValue(1, "Position:", kLabelX, text, kValueX, kWhite);
  // The unit is always mph here, whatever usUnits says, unlike the temperatures on the tyre page.
  std::snprintf(text, sizeof(text), "%d %s", SpeedForDisplay(speed, false), Tr("mph").c_str());
  LabelAndValue(2, "Speed:", kLabelX, text, kValueX, kWhite);
  std::snprintf(text, sizeof(text), "%c", GearLetter(car.gear));
  // The gear turns red only at shift light level 3.
  LabelAndValue(3, "Gear:", kLabelX, text, kValueX, ShiftLightLevel(rpm, revLimit) == 3 ? kRed : kWhite);
  FormatDisplayValue(DisplayValue::kFuel, car, text, sizeof(text));
  LabelAndValue(4, "Fuel:", kLabelX, text, kValueX, kWhite);
  FormatDisplayValue(DisplayValue::kFlagText, car, text, sizeof(text));
  LabelAndValue(5, "Flags:", kLabelX, text, kValueX, kWhite);
}

// ---------------------------------------------------------------- Lap Information

void LapInfoPage::Draw() {
  DisplayCarValues car;
  context_.ViewedCarValues(&car);
  context_.DrawWindow(window_, 1.0f);
  DrawTitle();
  constexpr float kLabelX = 0.65f, kValueX = 0.675f;
  char text[64];
  // Qualifying counts the laps already completed; other sessions show the lap being driven.
  FormatDisplayValue(car.sessionType == kSessionQualifying ? DisplayValue::kLapsCompleted : DisplayValue::kLap, car,
                     text, sizeof(text));
  LabelAndValue(1, "Lap:", kLabelX, text, kValueX, kWhite);
  FormatDisplayValue(DisplayValue::kCurrentLapTime, car, text, sizeof(text));
  LabelAndValue(2, "Current Lap Time:", kLabelX, text, kValueX, kWhite);
  FormatDisplayValue(DisplayValue::kLastLapTime, car, text, sizeof(text));
  LabelAndValue(3, "Last Lap Time:", kLabelX, text, kValueX, kWhite);
  FormatDisplayValue(DisplayValue::kBestLapTime, car, text, sizeof(text));
  LabelAndValue(4, "Best Lap Time:", kLabelX, text, kValueX, kWhite);
}

// ---------------------------------------------------------------- Current Positions

int PositionsPage::RowsToMake() {
  // One row is for the title: 5 cars make 6 rows, and 7 or more make the full 8. A network game
  // gets all 8 at once, so cars that join after Load still have rows.
  context_.FieldCars(&cars_);
  const int count = static_cast<int>(cars_.size());
  return context_.NetworkGame() || count >= kMaxRows - 1 ? kMaxRows : count + 1;
}

int PositionsPage::FirstPlace(int viewedPlace, int n, int cars) {
  // With no more cars than n the list simply starts at place 1, and places beyond the field find
  // no holder and stay blank.
  if (cars <= n) return 1;
  // Puts the viewed car in the middle, then shifts one place at a time until the list fits the
  // field. With n = 6 and 20 cars, place 10 lists 7 to 13. Place 19 starts at 16 and moves back to
  // 14, listing 14 to 20.
  int first = viewedPlace - n / 2;
  for (int step = 0; step < kMaxShifts; ++step) {
    if (first < 1) {
      ++first;
    } else if (first + n > cars) {
      --first;
    } else {
      return first;
    }
  }
  // The last permitted shift may have landed on a valid place, so it is tested once more before
  // giving up with 0.
  return first >= 1 && first + n <= cars ? first : 0;
}

void PositionsPage::Draw() {
  DisplayCarValues values;
  context_.ViewedCarValues(&values);
  context_.DrawWindow(window_, 1.0f);
  DrawTitle();
  if (values.sessionPhase < kPhaseGreen) return;
  // Read again each frame, as the field can change after Load while the number of rows cannot.
  context_.FieldCars(&cars_);
  const bool placeTable = context_.FidelitySwitch();
  const int viewedSlot = context_.ViewedSlot();
  int viewedPlace = 0;
  for (const InfoCar& car : cars_) {
    if (car.slot == viewedSlot) viewedPlace = placeTable ? car.previousPlace : car.place;
  }
  const int count = static_cast<int>(cars_.size());
  // Without the title, rows_ - 1 places fit, and n is one less because the loop below includes
  // both ends. With 8 rows n is 6, giving 7 places in rows 1 to 7. A window with only a title
  // gives -1 and stops here.
  const int n = rows_ - 2;
  if (n < 0) return;
  const int first = FirstPlace(viewedPlace, n, count);
  if (first == 0) return;
  char text[96];
  for (int k = 0; k <= n; ++k) {
    const int place = first + k;
    const InfoCar* holder = nullptr;
    if (placeTable) {
      const int slot = context_.PlaceTableSlot(place);
      for (const InfoCar& car : cars_) {
        // A negative slot means that no car was found for this place, so it must not match one.
        if (slot >= 0 && car.slot == slot) holder = &car;
      }
    } else {
      for (const InfoCar& car : cars_) {
        if (car.previousPlace == place) holder = &car;
      }
    }
    // A place without a holder leaves its row blank; the places after it keep their own rows.
    if (holder == nullptr) continue;
    std::snprintf(text, sizeof(text), "%2d.", place);
    context_.RowText(window_, k + 1, text, 0.125f, 1, kYellow);
    std::snprintf(text, sizeof(text), "%s %s", holder->number.c_str(), holder->name.c_str());
    context_.RowText(window_, k + 1, text, 0.125f, 0, holder->slot == viewedSlot ? kGreen : kWhite);
  }
}

// ---------------------------------------------------------------- Tire Information

float TyreInfoPage::WearFill(float wear) { return std::clamp((wear - kWearOffset) * kWearScale, 0.0f, 1.0f); }

// In terms of wear, through WearFill: a fill of 0.8 is a wear of 0.9375 and a fill of 0.5 is
// 0.84375. At 0.6875 and below the bar is empty.
uint32_t TyreInfoPage::WearColour(float fill) {
  if (fill >= 0.8f) return kGreen;
  if (fill >= 0.5f) return kYellow;
  return kRed;
}

// Whole degrees, rounded: a reading of exactly 120 °C must not show 119.
int TyreInfoPage::TemperatureShown(float kelvin, bool fahrenheit) {
  // Fahrenheit uses the point where both scales read -40: 100 °C gives 140 x 1.8 - 40 = 212.
  const double celsius = static_cast<double>(kelvin) - 273.16;
  return static_cast<int>(std::lround(fahrenheit ? (celsius + 40.0) * 1.8 - 40.0 : celsius));
}

uint32_t TyreInfoPage::TemperatureColour(float kelvin) {
  // The limits apply to the rounded Celsius value whatever unit is shown, so switching units never
  // changes the colour, and 119.6 °C already counts as 120.
  const int celsius = TemperatureShown(kelvin, false);
  if (celsius >= 170) return kRed;
  if (celsius >= 120) return kYellow;
  return kWhite;
}

void TyreInfoPage::Draw() {
  DisplayCarValues values;
  context_.ViewedCarValues(&values);
  const bool own = context_.ViewedCarDrivenHere();
  InfoTyre tyres[4];
  context_.ViewedTyres(tyres);
  context_.DrawWindow(window_, 1.0f);
  DrawTitle();
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  context_.WindowRect(window_, &x, &y, &w, &h);
  // The picture of the four tyres fills the window below the title.
  context_.Picture(kPicture, x + 0.08f * w, y + h / static_cast<float>(std::max(rows_, 1)), 0.844f * w,
                   h - h / static_cast<float>(std::max(rows_, 1)));
  // Positions are fractions of the window, indexed by side for x and by row for y.
  const float barX[2] = {0.08f, 0.577f}, barY[2] = {0.52f, 0.95f};
  const float textX[2] = {0.109f, 0.6f}, textY[2] = {0.375f, 0.79f};
  char text[16];
  for (int wheel = 0; wheel < 4; ++wheel) {
    if (!tyres[wheel].exists) continue;
    // Wheels 0 and 1 are the upper pair and 2 and 3 the lower, with even numbers on the left.
    const int side = wheel & 1, row = wheel >> 1;
    // For a car not driven here the bar is full and green, and the temperatures are left out
    // below.
    const float fill = own ? WearFill(tyres[wheel].wear) : 1.0f;
    if (fill > 0.0f) {
      context_.Bar(x + barX[side] * w, y + barY[row] * h, 0.347f * w * fill, 0.039f * h, WearColour(fill));
    }
    if (!own) continue;
    for (int column = 0; column < 3; ++column) {
      const float kelvin = tyres[wheel].kelvin[column];
      std::snprintf(text, sizeof(text), "%d", TemperatureShown(kelvin, values.usUnits));
      context_.Text(window_, text, x + (textX[side] + 0.145f * static_cast<float>(column)) * w, y + textY[row] * h,
                    TemperatureColour(kelvin));
    }
  }
}

// ---------------------------------------------------------------- Pitstop Adjustments

int PitAdjustmentsPage::NextAvailable(int direction) {
  for (int step = 1; step <= kItems; ++step) {
    // The second modulo is for moving up, as C++ keeps the sign of a remainder: from item 0
    // upward, -1 % 12 is -1, and adding 12 gives item 11. The last step comes back to the selected
    // item itself.
    const int item = ((selected_ + direction * step) % kItems + kItems) % kItems;
    if (Available(item)) return item;
  }
  return selected_;
}

void PitAdjustmentsPage::HandleInput() {
  // The selection moves before the choices change, so pressing both in one frame changes the newly
  // selected item.
  if (context_.PitControlPressed(PitMenuControl::kUp)) selected_ = NextAvailable(-1);
  if (context_.PitControlPressed(PitMenuControl::kDown)) selected_ = NextAvailable(1);
  if (Available(selected_)) {
    if (context_.PitControlPressed(PitMenuControl::kIncrease)) context_.PitNextChoice(selected_);
    if (context_.PitControlPressed(PitMenuControl::kDecrease)) context_.PitPreviousChoice(selected_);
  }
  context_.RefreshPitMenu();
  // An item that lost its choices while selected gives the selection to the one before.
  if (!Available(selected_)) selected_ = NextAvailable(-1);
}

void PitAdjustmentsPage::Draw() {
  // Input comes first, so the texts and the frame drawn below already show this frame's change.
  HandleInput();
  context_.DrawWindow(window_, kTextScale);
  DrawTitle();
  for (int item = 0; item < kItems; ++item) {
    context_.RowText(window_, item + 1, Tr(context_.PitLabel(item).c_str()).c_str(), 0.5f, 1, kWhite);
    context_.RowText(window_, item + 1, Tr(context_.PitValueText(item).c_str()).c_str(), 0.5f, 0, kYellow);
  }
  // After HandleInput this means that no item has two choices, so there is nothing to frame.
  if (!Available(selected_)) return;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  context_.WindowRect(window_, &x, &y, &w, &h);
  // Rounded to whole pixels, so the frame's edges are whole pixels apart. Row 0 is the title,
  // hence the selected item plus one.
  const float rowHeight = std::round(h / static_cast<float>(rows_));
  const float top = y + rowHeight * static_cast<float>(selected_ + 1), bottom = top + rowHeight;
  context_.Line(x, top, x + w, top, kYellow);
  context_.Line(x + w, top, x + w, bottom, kYellow);
  context_.Line(x + w, bottom, x, bottom, kYellow);
  context_.Line(x, bottom, x, top, kYellow);
}

// ---------------------------------------------------------------- the set

std::unique_ptr<InfoPage> MakeInfoPage(int index, InfoPageContext& context) {
  switch (index) {
    case 0:
      return std::make_unique<VehicleInfoPage>(context);
    case 1:
      return std::make_unique<LapInfoPage>(context);
    case 2:
      return std::make_unique<PositionsPage>(context);
    case 3:
      return std::make_unique<TyreInfoPage>(context);
    case 4:
      return std::make_unique<PitAdjustmentsPage>(context);
    default:
      return nullptr;
  }
}
