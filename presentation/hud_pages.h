// HudPages: the overlay pages drawn over the race like a television broadcast: the driving
// HUD (gauges and timing read-outs), timed pages (grid board, event introduction, pit-stop
// timer, running order) switched by priority, and the banners in the letterbox band. Laid
// out in a virtual screen of 1280 x 1024 units. What it reads and draws goes through a
// HudContext (presentation/hud_context.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

class HudContext;
class HudPages;

// One page, banner or driving HUD.
class HudElement {
 public:
  HudElement(int font, int panel) : font_(font), panel_(panel) {}
  virtual ~HudElement() = default;
  // One frame; 1 when the page has finished.
  virtual int Draw(HudPages& hud) = 0;
  virtual int Load(HudPages&) { return 0; }
  virtual void Release() {}
  virtual void Start(HudPages&) {}
  // An outside step; 1 when the page has finished.
  virtual int Advance() { return 0; }
  virtual bool UsesPanel() const { return true; }

  int GetFont() const { return font_; }
  int GetPanel() const { return panel_; }
  int counter = 0;  // zeroed whenever the page becomes current

 private:
  int font_;
  int panel_;
};

class HudPages {
 public:
  static constexpr int kPages = 5;
  static constexpr int kBanners = 3;
  static constexpr int kPanels = 5;
  static constexpr float kSwitchDelay = 0.5f;
  static constexpr int kKeyHud = 60;  // F2
  static constexpr int kPriorities[kPages] = {100, 49, 50, 0, 49};
  static constexpr const char* kFontArchive = "FONT.MAS";
  static constexpr const char* kFontNames[4] = {"FTTR32WHT", "FTCH32WH", "FTCH32BLK", "FTingame01"};
  static constexpr uint32_t kPanelColour = 0x80000000u;
  // Game modes ("Settings Type").
  static constexpr int kModeDrivingSchool = 6;
  static constexpr int kGridBoardPage = 0;
  static constexpr int kPitTimerPage = 2;
  static constexpr int kPitStateInStall = 3;

  HudPages();
  ~HudPages();

  void Init();
  void Restart();
  void Update();
  void Release();
  // 0 when the page became current, 1 otherwise; -1 clears the current page.
  int RequestPage(int index, bool immediate);
  void SetBanner(int index);
  void SetBannerLine(const char* text);
  // Draws background panel 1..5 (a page may draw one besides its own).
  void DrawPanel(int panel);
  // Off: no driving HUD; on: variant 1 in driving school, else 0, while "HUD" is on and the
  // variant exists.
  void SetDrivingHud(bool on);
  void AdvancePage();
  // The n-th car's icon name ("<vehicle>icon.tga"), null for none.
  const char* GetCarIcon(int n) const;
  // Text at (x, y) in 1280 x 1024 units: align 0 left, 1 right, 2 centred, 3 centred both
  // ways; the font scaled by the scales for the call.
  void HudText(const char* text, float x, float y, uint32_t colour, int align, int font, float scaleX, float scaleY);

  int GetCurrentPage() const { return currentPage_; }
  bool HasCurrentPage() const { return currentPage_ >= 0; }
  int GetBanner() const { return banner_; }
  int GetDrivingHudVariant() const { return drivingHudVariant_; }
  float GetSwitchDelay() const { return switchDelay_; }
  bool PageExists(int index) const { return index >= 0 && index < kPages && pages_[index] != nullptr; }
  HudElement* GetPage(int index) const { return PageExists(index) ? pages_[index].get() : nullptr; }
  float ScaleX() const { return scaleX_; }
  float ScaleY() const { return scaleY_; }
  const char* GetBannerLine() const { return bannerLine_; }
  // The bottom (pixels) of what the HUD drew at the window's top in this frame (the driving
  // HUD's read-outs, a page's top band), 0 when nothing: the message lines start below it.
  float GetTopOverlayBottom() const { return topOverlayBottom_; }
  void SetTopOverlayBottom(float bottom) { topOverlayBottom_ = bottom; }

  // Whether the driving HUD was last switched on (the letterbox fader switches it).
  bool IsDrivingHudShown() const { return drivingHudShown_; }
  int SwitchCount() const { return switches_; }
  void ResetForTest() {
    drivingHudShown_ = true;
    switches_ = 0;
  }

  HudContext& Context();
  void SetContext(HudContext* context) { context_ = context; }

 private:
  void BuildElements(int mode);
  void HandleHudKey();
  void LoadCarIcons();
  void RequestPitTimer();

  HudContext* context_ = nullptr;
  std::unique_ptr<HudElement> drivingHud_[2];
  std::unique_ptr<HudElement> pages_[kPages];
  std::unique_ptr<HudElement> banners_[kBanners];
  std::unique_ptr<HudElement> fontColour_;
  int currentPage_ = -1;
  int banner_ = -1;
  int drivingHudVariant_ = -1;
  float switchDelay_ = kSwitchDelay;
  float scaleX_ = 1.0f, scaleY_ = 1.0f;
  bool fontColourSwitch_ = false;
  int carIconCars_ = -1;
  std::vector<std::string> carIcons_;
  int mode_ = 0;
  bool drivingHudShown_ = true;
  int switches_ = 0;
  const char* bannerLine_ = nullptr;
  int lastPitState_ = 0;  // of the viewed car while driven on this machine
  float topOverlayBottom_ = 0.0f;
};

HudPages& GetHudPages();
