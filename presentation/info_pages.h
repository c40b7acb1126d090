// The in-race info pages: five table windows the driver opens over the race with F4-F8
// (Vehicle Information, Lap Information, Current Positions, Tire Information, Pitstop
// Adjustments), rebuilt from the viewed car every frame they are shown. OnScreen owns them
// in that order; they read and draw through an InfoPageContext.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "presentation/info_page_context.h"
#include "presentation/screen_item.h"

class InfoPage {
 public:
  static constexpr const char* kFont = "FTTR32WHT";
  static constexpr const char* kBackground = "TEXTBAR_01.BMP";
  static constexpr float kRowHeight = 0.03f;  // of the screen
  static constexpr float kBackgroundAlpha = 0.3f;
  static constexpr uint32_t kTitleColour = 0xFF5249FFu;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  static constexpr uint32_t kYellow = 0xFFFFFF00u;
  static constexpr uint32_t kRed = 0xFFFF0000u;
  static constexpr uint32_t kGreen = 0xFF00FF00u;

  InfoPage(InfoPageContext& context, const char* title) : context_(context), title_(title) {}
  // Rebuilds the window's texts for this frame and draws them.
  virtual void Draw() = 0;
  virtual ~InfoPage();
  // Creates the table window with the page's rows: 0, or non-zero when it could not be made.
  virtual int Load();
  // Frees the window's 2D resources.
  virtual void Release();
  // The common step: draws only while the letterbox bars are in (fader value not above 0).
  virtual void Step();

  int GetRowCount() const { return rows_; }
  bool IsLoaded() const { return loaded_; }
  const char* GetTitle() const { return title_; }

 protected:
  // The rows the window is made with (read at Load).
  virtual int RowsToMake() = 0;
  void DrawTitle();
  // A label and its value in a row.
  void LabelAndValue(int row, const char* label, float labelX, const char* value, float valueX, uint32_t valueColour);
  std::string Tr(const char* key) { return context_.Translate(key); }

  InfoPageContext& context_;
  ScreenItem window_;
  int rows_ = 0;
  int visible_ = 1;
  int spare_ = 0;
  bool loaded_ = false;

 private:
  const char* title_;
};

class VehicleInfoPage : public InfoPage {
 public:
  explicit VehicleInfoPage(InfoPageContext& context) : InfoPage(context, "Vehicle Information") {}
  void Draw() override;

 protected:
  int RowsToMake() override { return 6; }
};

class LapInfoPage : public InfoPage {
 public:
  explicit LapInfoPage(InfoPageContext& context) : InfoPage(context, "Lap Information") {}
  void Draw() override;

 protected:
  int RowsToMake() override { return 5; }
};

class PositionsPage : public InfoPage {
 public:
  static constexpr int kMaxRows = 8;
  static constexpr int kMaxShifts = 51;
  explicit PositionsPage(InfoPageContext& context) : InfoPage(context, "Current Positions") {}
  void Draw() override;
  // The first place listed for the viewed car's place, `n` + 1 places shown of `cars`; 0
  // when the shifting does not settle.
  static int FirstPlace(int viewedPlace, int n, int cars);

 protected:
  int RowsToMake() override;

 private:
  std::vector<InfoCar> cars_;  // kept from frame to frame
};

class TyreInfoPage : public InfoPage {
 public:
  static constexpr const char* kPicture = "Tires_01.bmp";
  static constexpr float kWearOffset = 0.6875f;
  static constexpr float kWearScale = 3.2f;
  explicit TyreInfoPage(InfoPageContext& context) : InfoPage(context, "Tire Information") {}
  void Draw() override;
  // The wear bar's fill (0..1) and colour.
  static float WearFill(float wear);
  static uint32_t WearColour(float fill);
  // A tyre temperature's text and colour.
  static int TemperatureShown(float kelvin, bool fahrenheit);
  static uint32_t TemperatureColour(float kelvin);

 protected:
  int RowsToMake() override { return 8; }
};

class PitAdjustmentsPage : public InfoPage {
 public:
  static constexpr int kItems = 12;
  static constexpr float kTextScale = 0.8f;
  explicit PitAdjustmentsPage(InfoPageContext& context) : InfoPage(context, "Pitstop Adjustments") {}
  void Draw() override;
  int GetSelected() const { return selected_; }

 protected:
  int RowsToMake() override { return kItems + 1; }

 private:
  bool Available(int item) { return context_.PitChoiceCount(item) >= 2; }
  // The next available item from the selected one in a direction (wrapping), or the
  // selected one when none is.
  int NextAvailable(int direction);
  void HandleInput();

  int selected_ = 0;
};

// The five pages in OnScreen's order.
std::unique_ptr<InfoPage> MakeInfoPage(int index, InfoPageContext& context);
