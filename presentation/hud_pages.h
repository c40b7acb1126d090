// HudPages: the in-race display's overlay pages (the driving HUD and the others).
// Least form: the driving HUD's shown state, which the letterbox fader switches, and the
// lifecycle calls the display makes; the pages themselves are not built yet, so no page is
// ever current.
#pragma once

class HudPages {
 public:
  static constexpr const char* kFontArchive = "FONT.MAS";
  static constexpr const char* kTagFont = "FTTR32WHT";

  // Loads the name-tag font (the first of the HUD fonts) from the font archive.
  void Init();
  void Restart() { currentPage_ = -1; }
  void Update() {}
  // Frees the fonts Init loaded.
  void Release();
  bool HasCurrentPage() const { return currentPage_ >= 0; }

  // Shows (true) or hides the driving HUD.
  void SetDrivingHud(bool shown) {
    drivingHudShown_ = shown;
    ++switches_;
  }
  bool IsDrivingHudShown() const { return drivingHudShown_; }
  // How often SetDrivingHud was called (tests see that the fader switches once).
  int SwitchCount() const { return switches_; }
  void ResetForTest() {
    drivingHudShown_ = true;
    switches_ = 0;
  }

 private:
  bool drivingHudShown_ = true;
  int switches_ = 0;
  int currentPage_ = -1;
  bool holdsFont_ = false;
};

HudPages& GetHudPages();
