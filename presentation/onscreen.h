// OnScreen: the in-race display. It draws everything over the 3D view while a session
// runs: the icon strip, the name tags, the network status icon and the message lines, and
// it drives the HUD pages, the info pages and the cockpit instruments. What it reads of
// the game comes through an OnScreenContext (presentation/onscreen_context.h).
#pragma once

#include <memory>

#include "presentation/icon_strip.h"
#include "presentation/name_tags.h"

class InfoPage;
class InfoPageContext;
class OnScreenContext;
class ScreenItem;
struct DisplayNetState;

class OnScreen {
 public:
  static constexpr int kInfoPages = 5;
  static constexpr int kCurrentPositionsPage = 2;
  static constexpr int kPitstopPage = 4;
  static constexpr int kIconSize = 32;
  static constexpr const char* kIconArchive = "ingame.mas";
  // Scan codes of the display's function keys.
  static constexpr int kKeyFirstInfoPage = 62;  // F4 .. F8
  static constexpr int kKeyStatusTabs = 67;     // F9

  OnScreen();
  ~OnScreen();

  int Enter();
  int Setup();
  // 0, or 1 when the icon archive could not be opened; a dedicated server's non-zero
  // value without doing anything.
  int Init();
  int Restart();
  void Update();
  int Post();
  int Exit();

  // The gap between two race cars (slot ids), car A ahead of car B: with the same lap count
  // `seconds` is A's lap-time position less B's; A a lap up but still behind B on the lap
  // gives the reference lap time - B + A; otherwise `laps` whole laps (one fewer when A is
  // behind B on the lap) and no seconds. 0, or 1 when a car is missing or A has completed
  // fewer laps than B. A lap-time position is the track's reference time at the car's place
  // on its lap (docs/commentary.md).
  int GetGap(int carA, int carB, float* seconds, int* laps) const;
  // Tests give the cars' lap-time positions (null: each car's own, from the waypoints).
  using LapPositionSource = float (*)(int car);
  void SetLapPositionSource(LapPositionSource source) { lapPosition_ = source; }

  // Opens (true) or closes an info page by index; the pit stop opens the adjustments page
  // on the player's answer and closes it when the service starts.
  void ShowInfoPage(int page, bool open);
  int GetSelectedInfoPage() const { return selectedPage_; }
  int GetLcdPage() const { return lcdPage_; }
  bool NameTagsOn() const { return nameTags_; }
  // The icon of the table, null when it did not load.
  ScreenItem* GetIcon(int index) const;
  int LoadedIconCount() const;
  const IconStrip& GetIconStrip() const { return strip_; }
  // True in a frame in which the update ran and drew the message lines itself.
  bool DrewMessageLinesThisFrame() const { return drewMessages_; }
  // VidMan clears the frame's mark after drawing its overlays.
  void EndFrame() { drewMessages_ = false; }
  // The network icon shown for a state (kIconNone for none).
  static int NetworkIcon(const DisplayNetState& net);

  // The info page of an index, null when it is not loaded.
  InfoPage* GetInfoPage(int index) const;

  // Tests run the display on a recording context (null: the game's), the info pages too.
  void SetContext(OnScreenContext* context) { context_ = context; }
  void SetInfoPageContext(InfoPageContext* context) { infoContext_ = context; }

 private:
  OnScreenContext& Context();
  int LoadIcons();
  void FreeIcons();
  void UpdateIconStrip();
  void DrawIconStrip();
  void DrawFollowLine(const IconSlot& slot);
  void UpdateNameTags();
  void DrawNetworkIcon();
  void HandleInfoPageKeys();
  void StepInfoPage(int page);
  void CheckConnection();
  bool FunctionKey(int scanCode);

  void LoadInfoPages();
  void ReleaseInfoPages();

  OnScreenContext* context_ = nullptr;
  InfoPageContext* infoContext_ = nullptr;
  std::unique_ptr<InfoPage> pages_[kInfoPages];
  LapPositionSource lapPosition_ = nullptr;
  int lcdPage_ = 0;
  int selectedPage_ = -1;
  bool nameTags_ = false;
  bool drewMessages_ = false;
  bool connectionLostShown_ = false;
  std::unique_ptr<ScreenItem> icons_[kIconCount];
  IconStrip strip_;
  NameTags tags_;
};

OnScreen& GetOnScreen();
