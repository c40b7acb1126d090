// The front end's lists of a race weekend: the car, profile and track choosers (scroll boxes
// whose items are objects of their own), the control list with its key capture and the two
// read-outs that drive it, the race grids of the monitors (which also serve as the
// standings list the race control reaches), and the exit confirmation picture.
//
// The scroll-box choosers share one pattern: Bind fills the items from the game's data, a
// press first lets the toolkit select the item under the pointer, a press that lands inside
// the selected item writes that item back to the game (apply), and the selection is then
// put back on the item that matches the game's state (selection sync), so the shown choice
// always equals the profile's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/screens/standings_list.h"
#include "frontend/screens/text_values.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/pictures.h"
#include "frontend/toolkit/scroll_box.h"
#include "frontend/toolkit/select_box.h"
#include "shell/controls.h"

class VehicleSlot;

class Gizmo;
class ScreenManager;

// The list, chooser, read-out or picture for an application type name (with its type index
// in the factory's table), or null for a name that is none of those built here.
Gizmo* CreateAppList(const char* typeName, int typeIndex);

// Puts the gizmo on its manager's refresh list (Options::RefreshScreens reaches it) once per
// manager, however often its page is bound again; `registeredWith` remembers the manager.
void JoinRefreshList(Gizmo& gizmo, ScreenManager*& registeredWith);

// The pages and words the lists use.
inline constexpr const char* kControlSetPopup = "POPUP_CONTROL_SET";
inline constexpr const char* kReservedKeyWord = "Reserved Key";
// The unique indices of the control lists and the race grids.
inline constexpr int kUniqueControlList = 4;
inline constexpr int kUniqueControlListRealtime = 5;
inline constexpr int kUniqueRaceGrid = 6;
inline constexpr int kUniqueHostRaceGrid = 7;
inline constexpr int kUniqueClientRaceGrid = 8;
inline constexpr int kUniquePostRaceGrid = 9;

// --- The scroll-box choosers ----------------------------------------------------------------

// A chooser's item: a text item that remembers the key of the game object it stands for (a
// vehicle file, a profile file, a scene name).
class ChoiceItem : public ScrollBoxTextItem {
 public:
  ChoiceItem(Gizmo* owner, std::string key) : ScrollBoxTextItem(owner), key_(std::move(key)) {}
  const std::string& Key() const { return key_; }
  // Pixels from the cell's left edge to the text: the column of the pictures some items of
  // the list draw, so that every item's text starts at one place.
  int TextIndent() const { return textIndent_; }
  void SetTextIndent(int pixels) { textIndent_ = pixels; }
  // The text at its indent.
  void DrawAt(int x, int y) override;

 private:
  std::string key_;
  int textIndent_ = 0;
};

// A car of one of the series that have a picture: the series picture drawn left of the text.
class SeriesCarItem : public ChoiceItem {
 public:
  SeriesCarItem(Gizmo* owner, std::string key, int series, SurfacePlacement* picture)
      : ChoiceItem(owner, std::move(key)), series_(series), picture_(picture) {}
  int Series() const { return series_; }
  SurfacePlacement* Picture() const { return picture_; }
  // Space kept between the picture and the text.
  static constexpr int kPictureGap = 4;
  // The picture at the cell's left, the text after it (at the list's text indent, and past
  // the picture whatever the indent).
  void DrawAt(int x, int y) override;
  int PictureWidth() const;
  int PictureHeight() const;

 private:
  int series_;
  SurfacePlacement* picture_;
};

// The common part of the three choosers.
class ChoiceScrollBox : public Generic_ScrollBox {
 public:
  explicit ChoiceScrollBox(int typeIndex) : typeIndex_(typeIndex) {}

  // The toolkit's binding, then the items made anew and the selection synced.
  void Bind() override;
  // Refilled and synced (the profile or the game may have changed while the page was up).
  bool Refresh() override;
  // The toolkit's selection step; a press inside the selected item applies it; then the
  // selection follows the game again.
  int OnMouseDown() override;

  // ClearItems, then the items of the game's data.
  void Fill();
  // Writes the selected item back to the game (nothing without one).
  void Apply();
  // Selects the item that matches the game's state (the selection stays when none does).
  void SyncSelection();
  int TypeIndex() const { return typeIndex_; }
  // The items' texts in list order (tests and the docs' examples).
  std::vector<std::string> ItemTexts() const;

 protected:
  // Adds the items (sorted as the list wants them).
  virtual void FillItems() = 0;
  virtual void ApplyItem(const ChoiceItem& item) = 0;
  // The key of the item the game's state names ("" for none).
  virtual std::string CurrentKey() const = 0;
  // Whether an item's key matches `current` (case ignored unless a list says otherwise).
  virtual bool KeyMatches(const std::string& key, const std::string& current) const;
  // Sorts `items` by text and adds them, owned.
  void AddSorted(std::vector<ScrollBoxItem*>& items);
  // One column of cells as wide as the item area and as high as the tallest item (at least
  // kMinCellHeight); scrolling on when the items do not fit.
  void LayoutGrid();
  static constexpr int kMinCellHeight = 16;

 private:
  int typeIndex_;
  ScreenManager* registeredWith_ = nullptr;
};

// The cars the current game mode's "Allowed Vehicles" lets the player choose, by label.
class DriverSelectList : public ChoiceScrollBox {
 public:
  // The series with a picture of their own, in class-word order.
  enum Series : int { kNoSeries = -1, kHarlo = 0, kPremiercup = 1, kLegend = 2, kSeriesCount = 3 };
  static constexpr const char* kSeriesWords[kSeriesCount] = {"Harlo", "Premiercup", "Legend"};
  static constexpr const char* kSeriesPictures[kSeriesCount] = {"Series_Harlo.tga", "Series_Premiercup.tga",
                                                                "Series_Legend.tga"};
  explicit DriverSelectList(int typeIndex) : ChoiceScrollBox(typeIndex) {}
  // The series whose word the classes contain (case ignored), first match in word order.
  static int SeriesOf(const char* classes);

 protected:
  void FillItems() override;
  void ApplyItem(const ChoiceItem& item) override;
  std::string CurrentKey() const override;

 private:
  SurfacePlacement* SeriesPicture(int series);
  AttributeFrame seriesFrames_[kSeriesCount];
};

// The profiles on disk, by name.
class ProfileSelectList : public ChoiceScrollBox {
 public:
  explicit ProfileSelectList(int typeIndex) : ChoiceScrollBox(typeIndex) {}

 protected:
  void FillItems() override;
  // The current profile saved, the chosen one opened (its load sets the music volume).
  void ApplyItem(const ChoiceItem& item) override;
  // The item's key is the profile's name.
  std::string CurrentKey() const override;
  bool KeyMatches(const std::string& key, const std::string& current) const override;
};

// The scenes of the scene list, shown by their "TrackName".
class TrackSelectList : public ChoiceScrollBox {
 public:
  explicit TrackSelectList(int typeIndex) : ChoiceScrollBox(typeIndex) {}

 protected:
  void FillItems() override;
  void ApplyItem(const ChoiceItem& item) override;
  std::string CurrentKey() const override;
};

// --- The control list and its capture ----------------------------------------------------

// One row per control: its name (translated, upper case), TAB, its binding's name
// (translated; empty when unbound). Choosing a row captures a new binding for it.
class ControlList : public Generic_SelectBox {
 public:
  enum CaptureState : int { kIdle = 0, kStarting = 1, kPolling = 2, kStoring = 3 };
  // How long the "Reserved Key" message stays (seconds).
  static constexpr float kReservedMessageTime = 2.0f;

  explicit ControlList(int typeIndex) : typeIndex_(typeIndex) {}

  void Bind() override;
  bool Refresh() override;
  // A row with a valid control index starts the capture.
  void OnRowSelected(const char* text, const char* layout, const char* font, const char* data) override;

  // The rows made anew from the profile's bindings.
  void Fill();
  // The capture's step, once a front-end frame (the query read-outs run it).
  void StepCapture();
  int GetCaptureState() const { return state_; }
  int GetCaptureControl() const { return control_; }
  const std::string& GetQueryText() const { return query_; }
  const std::string& GetReturnPage() const { return returnPage_; }
  int TypeIndex() const { return typeIndex_; }

  // The control's name, translated (the input layer's name, else the control's own).
  static std::string ControlDisplayName(int control);
  // Row text of a control and a binding (the translated names).
  static std::string RowText(int control, const BindingSource& binding);
  // The translated name of a binding; empty for "no key".
  static std::string BindingText(const BindingSource& binding);

 private:
  void Start();
  void Poll();
  void Store();

  int typeIndex_;
  int state_ = kIdle;
  int control_ = -1;
  bool firstPoll_ = false;
  BindingSource captured_;
  std::string returnPage_;
  std::string query_;
  ScreenManager* registeredWith_ = nullptr;
};

// The control list's query text, centred; it runs the list's capture step every frame and
// stays as it is while its list (unique 4, or 5 for the in-race one) does not exist.
class ControlQueryText : public AppTextValue {
 public:
  ControlQueryText(int typeIndex, int listUnique);
  int ComputeText() override;

 private:
  int listUnique_;
};

// --- The race grids --------------------------------------------------------------------------

// The cars of the field, one row each, in grid order before the green flag and in race order
// after it (and once the session is over). Lists 6 to 8 show a ready lamp per car in a network game; list 7 is the host's.
// Rows: "#<number>", TAB, the driver, TAB, the best lap, TAB, the lap speed; the row's data
// is the car's slot id.
class RaceGridList : public Generic_SelectBox, public StandingsList {
 public:
  static constexpr const char* kLampGrey = "FTCH14GRY.BMP";
  static constexpr const char* kLampGreen = "FTCH14GRN.BMP";
  static constexpr const char* kLampRed = "FTCH14RED.BMP";
  static constexpr double kMilesPerMetre = 0.000621371;
  static constexpr double kMilesPerKilometre = 0.621371;
  static constexpr const char* kSimulatingQualifying = "    Simulating Qualification";
  static constexpr const char* kSimulatingResults = "    Simulating Results";
  // The results grid's first row: its columns' headings.
  static constexpr const char* kResultHeadings = "#\tDRIVER\tLAPS\tBEST LAP\tGAP";

  RaceGridList(int typeIndex, bool host, bool readyColumn)
      : typeIndex_(typeIndex), host_(host), readyColumn_(readyColumn) {}

  void Bind() override;
  // A marked list is rebuilt first, then drawn.
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // The rows, then the ready lamps beside the rows on show.
  int DrawRows(int box[4]) override;

  // StandingsList: the grid as it stands now, or at the next drawing.
  void RebuildNow(int scope) override;
  void MarkForRebuild() override { rebuildMarked_ = true; }
  bool IsMarkedForRebuild() const { return rebuildMarked_; }

  // The rows made anew from the field: a monitor's grid in grid order until the green flag,
  // then in the running order; the post-race grid (no ready column) as the session's results,
  // its headings first, then every car classified in the session's terms (session_results.h):
  // number, driver, laps, best lap and the gap to the leader.
  void Fill();
  // The marked rebuild: Fill, after simulating an unfinished session to its end when this is
  // the post-race grid (a monitor's grid only refills).
  void Rebuild();
  // The lamp of row n ("" outside a network game, for the post-race grid or out of range).
  std::string LampOf(int row) const;
  bool IsHost() const { return host_; }
  bool HasReadyColumn() const { return readyColumn_; }
  int TypeIndex() const { return typeIndex_; }

  // "%i:%06.3f" of a lap, "-:--.---" without one (0 or less).
  static std::string BestLapText(float seconds);
  // Miles per hour "%03.3f" of a lap of `miles`, "--.---" without a lap or a length.
  static std::string LapSpeedText(double miles, float seconds);
  // A length text in miles: a number and an optional unit ("mi", "miles", "km", "m",
  // "metres"; no unit: miles). 0 for a text without a positive number.
  static double LengthToMiles(const char* text);
  // The track's length in miles: the game database's "Length" of the current scene, else the
  // scene's length in metres converted; 0 when neither is known.
  static double TrackMiles();
  // The second row form, used once the race runs: "#%d", TAB, the time "%d:%06.3f", TAB, the
  // gap "+%d:%06.3f"; a missing time (0 or less) "--:--.---", a missing gap (negative) empty,
  // a missing number (negative) an empty first column.
  // The list puts the driver's name after the number.
  static std::string TimeRowText(int number, float seconds, float gap);
  // The lamp of a car by its player state in the session (0 none, 1 joined, 2 ready).
  static const char* LampForState(int state);
  // A results row: "#%d", the driver, the laps, the best lap and the gap, TAB between.
  static std::string ResultRowText(const VehicleSlot& car, const std::string& gap);

 private:
  void FillGrid();
  void FillResults();

  int typeIndex_;
  bool host_;
  bool readyColumn_;
  bool rebuildMarked_ = false;
  // The running order holds a simulated session's result (shown in that order until bound).
  bool resultOrder_ = false;
  float sinceUpdate_ = 0.0f;
  std::vector<std::string> lamps_;
  AttributeFrame lampFrames_[3];
};

// --- The exit confirmation -----------------------------------------------------------------

// The popup's picture: Y quits the game, N runs its RELEASE actions (which drop the popup);
// with the profile's "Quick Entry And Exit" set, showing it quits at once.
class ExitGameConfirm : public Generic_Static_Picture {
 public:
  static constexpr int kKeyY = 21;
  static constexpr int kKeyN = 49;

  explicit ExitGameConfirm(int typeIndex) : typeIndex_(typeIndex) {}
  // The frame's key codes, read from the keyboard's queue.
  void OnFrame() override;
  bool OnKeys(int count, const uint16_t* codes) override;
  void OnRefresh() override;
  // The screens refreshed, the front end's exit code -1, no dedicated-server launch.
  void Quit();
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
};
