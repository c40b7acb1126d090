// A recording InfoPageContext for the info pages' tests: it hands out the values the test
// sets and records the texts, bars, lines and pictures the pages draw.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "presentation/info_page_context.h"

namespace info_test {

// Feeds info pages from fields set by the test and keeps their draw calls as data, so that a page
// can be checked without a screen. Pages query values through the overrides and then draw; each
// draw call is appended to the list for its kind, in draw order. Pit menu changes go into steps,
// which PitValueText reads back, so a changed choice appears in the next text asked for.
// ClearFrame is needed between frames when a test looks at one frame alone.
struct TextCall {
  int row;
  std::string text;
  float x;
  // For entries in texts this holds the y position instead, cut to a whole number.
  int align;
  uint32_t colour;
};
struct Rect {
  float x, y, w, h;
  uint32_t colour;
};

class RecordingInfoContext : public InfoPageContext {
 public:
  int ScreenWidth() override { return 1280; }
  int ScreenHeight() override { return 1024; }
  float FaderValue() override { return fader; }
  bool NetworkGame() override { return network; }
  // A key without an entry comes back unchanged, so with an empty dictionary the pages show the
  // keys themselves.
  std::string Translate(const char* key) override {
    auto found = dictionary.find(key);
    return found != dictionary.end() ? found->second : key;
  }
  void ViewedCarValues(DisplayCarValues* out) override { *out = values; }
  void ViewedMotion(float* s, float* r, float* limit) override {
    *s = speed;
    *r = rpm;
    *limit = revLimit;
  }
  int ViewedSlot() override { return viewedSlot; }
  bool ViewedCarDrivenHere() override { return drivenHere; }
  void ViewedTyres(InfoTyre out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = tyres[i];
  }
  void FieldCars(std::vector<InfoCar>* out) override { *out = cars; }
  // Places count from 1 and the table from 0: place 1 reads placeTable[0]. Place 0, or one past
  // the table's end, gives -1.
  int PlaceTableSlot(int place) override {
    return place >= 1 && place <= static_cast<int>(placeTable.size()) ? placeTable[place - 1] : -1;
  }
  bool FidelitySwitch() override { return fidelity; }
  // The press is not used up by asking: the same control reads as pressed on each query until the
  // test changes press.
  bool PitControlPressed(PitMenuControl control) override {
    const bool pressed = control == press;
    return pressed;
  }
  int PitChoiceCount(int item) override { return choices[item]; }
  // The net number of steps is kept without wrapping at choices[item]: two steps forward and one
  // back leave 1, shown as "Value 1". The item must be 0 to 11, the size of the arrays.
  void PitNextChoice(int item) override { ++steps[item]; }
  void PitPreviousChoice(int item) override { --steps[item]; }
  void RefreshPitMenu() override {
    // Counted before the callback runs, so the callback already sees the current refresh included
    // and may change the values the page reads next.
    ++refreshes;
    if (onRefresh) onRefresh(*this);
  }
  std::string PitLabel(int item) override { return "Item " + std::to_string(item); }
  std::string PitValueText(int item) override { return "Value " + std::to_string(steps[item]); }
  int CreateWindow(ScreenItem&, int rows) override {
    // Recorded before the result is decided, so a failed attempt also leaves its row count here. A
    // result of 0 means success.
    lastRows = rows;
    return windowFails || rows == failRows ? 1 : 0;
  }
  void ReleaseWindow(ScreenItem&) override { ++releases; }
  void WindowRect(ScreenItem&, float* x, float* y, float* w, float* h) override {
    *x = 0.0f;
    *y = 100.0f;
    *w = 1280.0f;
    *h = 240.0f;
  }
  void DrawWindow(ScreenItem&, float scale) override {
    ++windowDraws;
    windowScale = scale;
  }
  void RowText(ScreenItem&, int row, const char* text, float x, int align, uint32_t colour) override {
    rowTexts.push_back({row, text, x, align, colour});
  }
  void Text(ScreenItem&, const char* text, float x, float y, uint32_t colour) override {
    texts.push_back({row0, text, x, static_cast<int>(y), colour});
  }
  void Bar(float x, float y, float w, float h, uint32_t colour) override { bars.push_back({x, y, w, h, colour}); }
  void Picture(const char* name, float, float, float, float) override { pictures.push_back(name); }
  void Line(float x0, float y0, float x1, float y1, uint32_t colour) override {
    // The end point is stored as a signed difference: a line from (10, 20) to (4, 50) is kept as x
    // 10, y 20, w -6, h 30.
    lines.push_back({x0, y0, x1 - x0, y1 - y0, colour});
  }

  // Only the drawing lists are emptied; counters such as windowDraws and releases, and the pit
  // steps, run on across frames.
  void ClearFrame() {
    rowTexts.clear();
    texts.clear();
    bars.clear();
    lines.clear();
    pictures.clear();
  }
  // The texts of a row in draw order, joined by "|".
  std::string Row(int row) const {
    std::string joined;
    for (const TextCall& t : rowTexts) {
      if (t.row != row) continue;
      // The separator depends on the joined text, not on the number of texts, so empty texts at
      // the start of a row leave no "|".
      if (!joined.empty()) joined += "|";
      joined += t.text;
    }
    return joined;
  }
  // Returns the first exact match among the row texts, or null; entries in texts are not searched.
  // The pointer is valid only until the next RowText or ClearFrame.
  const TextCall* Find(const std::string& text) const {
    for (const TextCall& t : rowTexts) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }

  float fader = 0.0f;
  bool network = false;
  std::map<std::string, std::string> dictionary;
  DisplayCarValues values;
  float speed = 0.0f, rpm = 0.0f, revLimit = 9000.0f;
  int viewedSlot = 0;
  bool drivenHere = true;
  InfoTyre tyres[4];
  std::vector<InfoCar> cars;
  std::vector<int> placeTable;
  bool fidelity = false;
  PitMenuControl press = static_cast<PitMenuControl>(-1);
  int choices[12] = {};
  int steps[12] = {};
  int refreshes = 0;
  // A plain function pointer takes only a lambda without captures, so the callback reaches its
  // state through the context it is given.
  void (*onRefresh)(RecordingInfoContext&) = nullptr;
  bool windowFails = false;
  int failRows = -1;  // a window of this many rows cannot be made
  int lastRows = 0;
  int releases = 0;
  int windowDraws = 0;
  float windowScale = 0.0f;
  int row0 = 0;
  std::vector<TextCall> rowTexts, texts;
  std::vector<Rect> bars, lines;
  std::vector<std::string> pictures;
};

// A field of n cars: slot i holds place i + 1 (and previous place i + 1), number 10 + i.
inline std::vector<InfoCar> Field(int n) {
  std::vector<InfoCar> cars;
  for (int i = 0; i < n; ++i) {
    InfoCar car;
    car.slot = i;
    // Field(3) gives slots 0 to 2 in places 1 to 3. Equal current and previous places mean that no
    // car has moved until a test changes one. The placeTable is not filled from this.
    car.place = car.previousPlace = i + 1;
    car.number = std::to_string(10 + i);
    car.name = "Driver" + std::to_string(i);
    cars.push_back(car);
  }
  return cars;
}

}  // namespace info_test
