// HudPages: the in-race display's overlay pages (the driving HUD and the others).
// Least form: the driving HUD's shown state, which the letterbox fader switches; the
// pages themselves come with the in-race display.
#pragma once

class HudPages {
 public:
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
};

HudPages& GetHudPages();
