// InfoPageContext: what the in-race info pages read of the game and draw with: the screen,
// the letterbox fader, the dictionary, the viewed car's values, the field with its places,
// the tyres of the car driven on this machine, its pit menu and the pit-menu controls, and
// the table window on the 2D layer. The running game's context is in
// presentation/info_page_game_context.cpp; tests give a recording one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "presentation/display_values.h"

class ScreenItem;

// A car as Current Positions lists it.
struct InfoCar {
  int slot = -1;
  int place = 0;          // 1-based, 0: none
  int previousPlace = 0;  // 1-based, 0: none
  std::string number;
  std::string name;
};

// One wheel as Tire Information shows it.
struct InfoTyre {
  bool exists = false;
  float wear = 1.0f;  // the physics model's wear state, 1 new
  float kelvin[3] = {0.0f, 0.0f, 0.0f};  // inside, middle, outside
};

// The pit-menu controls.
enum class PitMenuControl { kUp, kDown, kIncrease, kDecrease };

class InfoPageContext {
 public:
  virtual ~InfoPageContext() = default;

  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  virtual float FaderValue() = 0;
  virtual bool NetworkGame() = 0;
  // The dictionary's text of the key (the key itself when missing).
  virtual std::string Translate(const char* key) = 0;

  // ---------------------------------------------------------------- the viewed car
  virtual void ViewedCarValues(DisplayCarValues* out) = 0;
  // Speed in m/s, engine speed and rev limit in rpm.
  virtual void ViewedMotion(float* speed, float* rpm, float* revLimit) = 0;
  virtual int ViewedSlot() = 0;
  // The viewed car is the car driven on this machine.
  virtual bool ViewedCarDrivenHere() = 0;
  virtual void ViewedTyres(InfoTyre out[4]) = 0;

  // ---------------------------------------------------------------- the field
  virtual void FieldCars(std::vector<InfoCar>* out) = 0;
  // The race's place table: the slot at a place (1-based), -1 when none.
  virtual int PlaceTableSlot(int place) = 0;
  // "Fidelity Unilateral Neutralizer" of the player profile.
  virtual bool FidelitySwitch() = 0;

  // ---------------------------------------------------------------- the pit menu
  // The menu of the car driven on this machine: twelve items.
  virtual bool PitControlPressed(PitMenuControl control) = 0;
  virtual int PitChoiceCount(int item) = 0;
  virtual void PitNextChoice(int item) = 0;
  virtual void PitPreviousChoice(int item) = 0;
  // The value texts refreshed from the car's pit state.
  virtual void RefreshPitMenu() = 0;
  virtual std::string PitLabel(int item) = 0;
  virtual std::string PitValueText(int item) = 0;

  // ---------------------------------------------------------------- the table window
  // Makes the window's text box of `rows` rows: 0, or non-zero when it could not be made.
  virtual int CreateWindow(ScreenItem& window, int rows) = 0;
  virtual void ReleaseWindow(ScreenItem& window) = 0;
  // The window's box in pixels.
  virtual void WindowRect(ScreenItem& window, float* x, float* y, float* width, float* height) = 0;
  // The window's background; its text scale times `scale` for the texts until the next draw.
  virtual void DrawWindow(ScreenItem& window, float scale) = 0;
  // A text in a row at x (a fraction of the window's width): align 0 left, 1 right, 2 centred.
  virtual void RowText(ScreenItem& window, int row, const char* text, float x, int align, uint32_t colour) = 0;
  // A text with its top-left at a pixel of the screen.
  virtual void Text(ScreenItem& window, const char* text, float x, float y, uint32_t colour) = 0;
  virtual void Bar(float x, float y, float width, float height, uint32_t colour) = 0;
  virtual void Picture(const char* name, float x, float y, float width, float height) = 0;
  virtual void Line(float x0, float y0, float x1, float y1, uint32_t colour) = 0;
};

InfoPageContext& GameInfoPageContext();
