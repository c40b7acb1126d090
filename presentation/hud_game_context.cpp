// The running game's HudContext: the player profile, auto-launch, NetComm, the letterbox
// fader, the camera manager, HWInput, the message log, DynMan's cars and their race
// records, and the 2D layer (fonts of "FONT.MAS", images of "ingame.mas", car icons).
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/cockpit_context.h"
#include "presentation/hud_context.h"
#include "presentation/onscreen_context.h"
#include "presentation/hud_pages.h"
#include "presentation/letterbox_fader.h"
#include "presentation/onscreen.h"
#include "presentation/screen_item.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/auto_launch.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/hwinput.h"
#include "shell/input_devices.h"
#include "shell/message_log.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Answers the HUD's questions from the running game's managers and draws its texts and images in
// screen pixels. Game values are fetched on every call and cars are copied by value through
// FromSlot, where a null slot becomes a HudCar with slot -1. What is kept between calls is for
// drawing: images, loaded on first use and held by name, the names of the fonts loaded here, and
// one panel item stretched for every backing. ReleaseCarIcons empties the image store, and
// ReleaseFonts gives up the fonts and the panel.
HudCar FromSlot(VehicleSlot* slot) {
  HudCar car;
  if (slot == nullptr) return car;
  car.slot = slot->GetSlotId();
  car.name = slot->GetDriverName();
  car.vehicleFile = slot->GetVehicleFile();
  const VehicleStatus& status = slot->GetStatus();
  car.place = status.GetPlace();
  car.lapsCompleted = status.laps;
  // Lap n + 1 starts where lap n ends, so after 5 laps the start of lap 6 is the last line
  // crossing. Before the first full lap there is none and the time stays 0.
  car.raceTime = status.laps > 0 ? status.GetLapStartTime(status.laps + 1) : 0.0f;
  car.qualifyingTime = status.GetQualifyReference();
  return car;
}

// The getter's result is not looked at, so it must leave a terminated string in the buffer even
// when it finds no entry.
std::string SeasonText(int (*get)(char*, size_t)) {
  char text[128];
  get(text, sizeof(text));
  return text;
}

// False while there is no current camera; case does not matter in the name.
bool CameraNamed(const char* name) {
  const CameraDef* camera = GetCameraManager().GetCurrentCamera();
  return camera != nullptr && strcasecmp(camera->GetName().c_str(), name) == 0;
}

class GameContext : public HudContext {
 public:
  int ScreenWidth() override { return GetVidMan().GetWidth(); }
  int ScreenHeight() override { return GetVidMan().GetHeight(); }
  float FrameTime() override { return static_cast<float>(GetVidMan().GetFrameTime()); }
  double SessionClock() override { return GetDynMan().GetGameClock(); }
  int SessionType() override { return GetGame().GetSession(); }
  int GameMode() override { return GetPlayerFile().game.settingsType.Get(); }
  bool BroadcastOverlay() override { return GetPlayerFile().graphics.broadcastOverlay.Get(); }
  bool HudOn() override { return GetPlayerFile().graphics.hud.Get(); }
  void SetHudOn(bool on) override { GetPlayerFile().graphics.hud.Set(on ? 1 : 0); }
  // Both are needed: a replay played without the auto-launch is not the attract one, and an active
  // auto-launch may be doing something else.
  bool AttractReplayRunning() override { return GetAutoLaunch().IsActive() && GetReplay().IsPlayingBack(); }
  bool NetworkGame() override { return GetNetComm().IsNetworkGame(); }
  float FaderValue() override { return GetLetterboxFader().GetValue(); }
  float BarFraction() override { return GetLetterboxFader().GetBarFraction(); }
  // Compares the camera's group and not its name, so every camera of the group counts.
  bool CameraDrivable() override {
    const CameraDef* camera = GetCameraManager().GetCurrentCamera();
    return camera != nullptr && strcasecmp(camera->GetGroup().c_str(), CameraManager::kGroupDrivable) == 0;
  }
  bool CameraSwingman() override { return CameraNamed(CameraManager::kSwingman); }
  bool CameraCockpit() override { return CameraNamed(CameraManager::kCockpit); }
  bool KeyboardBusy() override { return GameKeyboardBusy(); }
  bool KeyPressed(int scanCode) override { return GameKeyPressed(scanCode); }
  void RemoveMessageStartingWith(const char* text) override {
    MessageLog& log = GetMessageLog();
    for (const MessageLine* line : log.LiveLinesOldestFirst()) {
      // Compares only the length of the given text, so a line may go on with anything after it.
      if (std::strncmp(line->text, text, std::strlen(text)) == 0) {
        // The copy keeps the text alive while the log removes the line that holds it. The loop
        // stops right after, so the list's pointers are not used once the log has changed.
        const std::string copy = line->text;
        log.RemoveMessage(copy.c_str());
        break;
      }
    }
  }
  void AddMessage(const char* text, int level) override {
    GetMessageLog().AddMessage(text, level, MessageLog::LevelColour(level));
  }

  int CarCount() override { return GetDynMan().GetVehicleCount(); }
  HudCar CarByIndex(int index) override { return FromSlot(GetDynMan().GetListEntry(index)); }
  // The car holding the place, else the car starting from that grid spot (the grid walk runs
  // before the race gives places). The steward's answer counts only when its car holds the
  // place: for a place nobody holds yet it names the field's first car, which would show one
  // driver's name at every place.
  HudCar CarAtPlace(int index) override {
    DynMan& dyn = GetDynMan();
    VehicleSlot* slot = dyn.GetSlotById(GetSteward().GetVehicleAtPlace(index));
    // The index counts from 0 and places from 1, so index 0 must match place 1.
    if (slot != nullptr && slot->GetStatus().GetPlace() == index + 1) return FromSlot(slot);
    // Two passes over the whole field, places first and grid spots second. In a single pass, a car
    // that started third could be returned for place 3 ahead of the car now holding it.
    for (const bool start : {false, true}) {
      for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
        VehicleSlot* entry = dyn.GetListEntry(i);
        if (entry == nullptr) continue;
        const VehicleStatus& status = entry->GetStatus();
        if ((start ? status.GetStartPlace() : status.GetPlace()) == index + 1) return FromSlot(entry);
      }
    }
    // Slot -1 tells the caller that the place is empty: the grid board prints "--" and the running
    // order ends its list.
    return HudCar();
  }
  HudCar ViewedCar() override { return FromSlot(GetDynMan().GetViewedSlot()); }
  bool ViewedCarDrivenHere() override {
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    return slot != nullptr && slot->GetVehicle().GetUpdateMode() == 0;
  }
  // Without a viewed car the state is 0, which differs from the in-stall state 3 that the pit-stop
  // timer waits for.
  int ViewedPitState() override {
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    return slot != nullptr ? slot->GetVehicle().GetPitStop().GetState() : 0;
  }
  void ViewedCarValues(DisplayCarValues* out) override { OnScreenCarValues(out); }
  // All outputs are zeroed before the slot is looked up, so the caller gets defined values even
  // without a viewed car. The rev limit is multiplied by 30 / pi, which turns radians per second
  // into revolutions per minute: 800 becomes about 7639.
  void ViewedGauges(GaugeReadings* out, float* revLimit, float* speed) override {
    *out = GaugeReadings();
    *revLimit = 0.0f;
    *speed = 0.0f;
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    if (slot == nullptr) return;
    const Vehicle& v = slot->GetVehicle();
    out->engineSpeed = v.GetEngineSpeed();
    // The temperatures and pressures are the full model's, which only the car driven on
    // this machine has.
    if (v.GetControlMode() == 0) FullModelGaugeReadings(out);
    *revLimit = static_cast<float>(v.GetRevLimit() * 9.549296585513721);
    // The speed is the length of the vector, so it has no sign and a car rolling backwards reads
    // positive: (3, 0, 4) gives 5.
    const Vec3f& velocity = v.GetVelocity();
    *speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
  }
  bool CautionOut() override { return GetSteward().GetCautionPhase() > 0; }
  bool BlueFlag() override {
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    return slot != nullptr && slot->GetStatus().GetStatusWord() == VehicleStatus::kOutOfSession;
  }
  // The texts of the current track's season entry (empty without one).
  std::string EventName() override { return SeasonText(GameDatabase::GetEventName); }
  std::string TrackName() override { return SeasonText(GameDatabase::GetTrackName); }
  std::string LocationText() override { return SeasonText(GameDatabase::GetLocation); }
  std::string VenueName() override { return SeasonText(GameDatabase::GetVenueName); }

  void DrawText(int font, const char* text, float x, float y, uint32_t colour, float scaleX, float scaleY) override {
    // The index selects from kFontNames, so one outside 0 to 3 must be stopped before the lookup.
    // SetFontColour does the same.
    if (font < 0 || font >= 4) return;
    DrawText2DPixels(HudPages::kFontNames[font], text, x, y, 0, colour, scaleX, scaleY, nullptr);
  }
  // An unknown font measures 0 x 0, and both outputs are written in any case. Sizes are whole
  // pixels, converted to float for the caller's layout.
  void MeasureText(int font, const char* text, float scaleX, float scaleY, float* width, float* height) override {
    int w = 0, h = 0;
    if (font >= 0 && font < 4) ScreenItem::MeasureText(text, HudPages::kFontNames[font], scaleX, scaleY, &w, &h);
    *width = static_cast<float>(w);
    *height = static_cast<float>(h);
  }
  void DrawImage(const char* name, float x, float y, float width, float height, uint32_t colour) override {
    ScreenItem* item = Image(name);
    if (item == nullptr) return;
    // The item is shared by everyone who draws this name, so size, colour and position are set
    // again at each draw. Fractions of a pixel are cut off: 44.9 becomes 44.
    item->SetSize(static_cast<int>(width), static_cast<int>(height));
    item->SetColor(colour);
    item->SetAnchoredPosition(static_cast<int>(x), static_cast<int>(y), 0, 0);
    item->Draw(nullptr);
  }
  void SetFontColour(int font, uint32_t colour) override {
    if (font < 0 || font >= 4) return;
    // A font that is not loaded is skipped silently.
    if (Font* f = EngineCore::FindFont(HudPages::kFontNames[font])) f->SetColor(colour);
  }
  void DrawPanel(float x0, float y0, float x1, float y1, uint32_t colour) override {
    // Created on first use, and again after ReleaseFonts has destroyed it. If that fails, the
    // backing is left out and the texts are still drawn.
    if (!panel_.IsCreated() && panel_.CreateImage(colour, "", 0, 0, 0, 1, 1, 0, nullptr) != 0) return;
    panel_.SetColor(colour);
    // The item takes a size while the caller gives two corners: x from 8 to 176 makes a width of
    // 168.
    panel_.SetSize(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
    panel_.SetAnchoredPosition(static_cast<int>(x0), static_cast<int>(y0), 0, 0);
    panel_.Draw(nullptr);
  }
  void DrawLogo(float x, float y, float size, uint32_t colour) override {
    // The logo belongs to OnScreen and is only borrowed here, so it is neither loaded nor released
    // by this class.
    ScreenItem* logo = GetOnScreen().GetIcon(kIconLogo);
    if (logo == nullptr) return;
    logo->SetSize(static_cast<int>(size), static_cast<int>(size));
    logo->SetColor(colour);
    logo->SetAnchoredPosition(static_cast<int>(x), static_cast<int>(y), 0, 0);
    logo->Draw(nullptr);
  }
  void DrawGauge(const CockpitGauge& gauge, const char* dial, const char* needle, float x, float y) override {
    // Dial and needle are independent: if one image is missing, the other is still drawn.
    if (ScreenItem* face = Image(dial)) {
      face->SetColor(0xFFFFFFFFu);
      // The centre is measured from the dial's corner, so twice the centre is the full size.
      face->SetSize(static_cast<int>(gauge.centreX * 2.0f), static_cast<int>(gauge.centreY * 2.0f));
      face->SetAnchoredPosition(static_cast<int>(x), static_cast<int>(y), 0, 0);
      face->Draw(nullptr);
    }
    ScreenItem* hand = Image(needle);
    if (hand == nullptr || hand->GetPoly() == nullptr) return;
    // Texture corners in the order of gauge.corners, going round the quad. Both must keep the same
    // order, or the needle's image would come out twisted.
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      // The corners are relative to the dial, so its position on the screen is added to each.
      hand->GetPoly()->SetVertex(i, x + gauge.corners[i][0], y + gauge.corners[i][1], 0.0f, uv[i][0], uv[i][1],
                                 0xFFFFFFFFu);
    }
    hand->Draw(nullptr);
  }
  int LoadCarIcons() override {
    // Also drops the names remembered as failed, so they are tried again for the new field.
    ReleaseCarIcons();
    int loaded = 0;
    for (int i = 0; i < 64; ++i) {
      const char* name = GetHudPages().GetCarIcon(i);
      // The first index without a name ends the loading. An icon not loaded here is still fetched
      // by Image when it is first drawn.
      if (name == nullptr) break;
      if (Image(name) != nullptr) ++loaded;
    }
    return loaded;
  }
  // The store holds flags, dials and the needle as well as car icons. They all go, and each is
  // loaded again at its next draw.
  void ReleaseCarIcons() override { images_.clear(); }
  bool LoadFonts() override {
    bool all = true;
    MasArchive* archive = nullptr;
    EngineCore::OpenMasFile(&archive, HudPages::kFontArchive);
    for (const char* name : HudPages::kFontNames) {
      // A font that is already loaded is used but not noted in heldFonts_, so ReleaseFonts leaves
      // it to whoever loaded it.
      if (EngineCore::FindFont(name) != nullptr) continue;
      const std::string file = std::string(name) + ".BMP";
      Font* font = nullptr;
      if (EngineCore::LoadFontEx(file.c_str(), 0, 0, 0xFFFFFFFFu, 0, 0, &font) != 0 || font == nullptr) {
        TRACE(1, "Could not load the HUD font %s: %s", file.c_str(), EngineCore::LastErrorText());
        // One failure does not stop the loop: the remaining fonts are still loaded, and false
        // reports that the set is incomplete.
        all = false;
      } else {
        heldFonts_.push_back(name);
      }
    }
    if (archive != nullptr) EngineCore::CloseMasFile(archive);
    return all;
  }
  void ReleaseFonts() override {
    for (const std::string& name : heldFonts_) {
      // The font may have been released elsewhere since it was loaded, so it is looked up again
      // first.
      if (EngineCore::FindFont(name.c_str()) != nullptr) EngineCore::ReleaseFont(name.c_str());
    }
    // With the list cleared, a second call releases no font twice.
    heldFonts_.clear();
    panel_.Destroy();
  }

 private:
  // An image by name, loaded once (from "ingame.mas" or the search paths); null when it
  // failed, which is remembered so that it is not tried every frame.
  ScreenItem* Image(const char* name) {
    auto found = images_.find(name);
    // An entry may hold null, the mark of an earlier failure, and is returned as it is.
    if (found != images_.end()) return found->second.get();
    auto item = std::make_unique<ScreenItem>();
    if (item->CreateImage(0xFFFFFFFFu, name, 0, 0, 0, 40, 40, 0, OnScreen::kIconArchive) != 0) {
      TRACE(2, "The HUD shows no %s", name);
      item.reset();
    }
    // Taken before the move, which leaves item empty. The map then owns the image, and the pointer
    // holds good until ReleaseCarIcons.
    ScreenItem* result = item.get();
    images_.emplace(name, std::move(item));
    return result;
  }

  std::map<std::string, std::unique_ptr<ScreenItem>> images_;
  // Names only, and only of fonts that LoadFonts loaded itself.
  std::vector<std::string> heldFonts_;
  ScreenItem panel_;
};

}  // namespace

HudContext& GameHudContext() {
  // Built on the first call and shared by all callers, so the images and fonts are held only once.
  static GameContext context;
  return context;
}
