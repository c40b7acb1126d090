// The running game's InfoPageContext: VidMan, the letterbox fader, NetComm, the dictionary,
// DynMan's cars and their race records, the Steward's place table, the player profile, the
// full physics model of the car driven on this machine, HWInput's pit-menu controls and the
// 2D layer (the table window, bars, the tyre picture and lines).
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "dynamics/hdvehicle.h"
#include "engine/gfx/view/view.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "presentation/cockpit_context.h"
#include "presentation/info_page_context.h"
#include "presentation/info_pages.h"
#include "presentation/letterbox_fader.h"
#include "presentation/onscreen.h"
#include "presentation/onscreen_context.h"
#include "presentation/screen_item.h"
#include "dynamics/tire_manager.h"
#include "race/pit_menu.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/controls.h"
#include "shell/dictionary.h"
#include "shell/hwinput.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The windows span the screen's width below the letterbox band and the message lines.
constexpr float kWindowTop = 0.12f;

// The serve-penalty item's name of a pending penalty's kind.
const char* PenaltyName(int kind) {
  // A kind outside these three gives null, which is also what PitValueText passes on when no stop
  // is pending.
  switch (kind) {
    case VehicleStatus::kStopAndGo: return "Stop/Go";
    case VehicleStatus::kPassThrough: return "Pass Through";
    case VehicleStatus::kEndOfLine: return "End Of Line";
    default: return nullptr;
  }
}

// The pit stop of the player's car, or null unless that car exists, has control mode 0 (driven on
// this machine) and its pit stop has an owner. The owner test matters to PitValueText, which
// dereferences GetOwner() without checking again.
PitStop* PlayerPitStop() {
  VehicleSlot* slot = GetDynMan().GetPlayerSlot();
  if (slot == nullptr || slot->GetVehicle().GetControlMode() != 0) return nullptr;
  PitStop& pit = slot->GetVehicle().GetPitStop();
  return pit.GetOwner() != nullptr ? &pit : nullptr;
}

// Each query asks the managers afresh, so no pointer to a car is kept from one call to the next.
// The Viewed methods follow the car on camera and the Pit methods the player's own car, and these
// can be different cars. The only state held here is the bar and the pictures, which all pages
// share.
class GameContext : public InfoPageContext {
 public:
  // The 2D layer's screen, which VidMan sets to the display's size: the windows, their rows
  // and their text scale are laid out on it.
  int ScreenWidth() override { return View::ScreenWidth(); }
  int ScreenHeight() override { return View::ScreenHeight(); }
  float FaderValue() override { return GetLetterboxFader().GetValue(); }
  bool NetworkGame() override { return GetNetComm().IsNetworkGame(); }
  std::string Translate(const char* key) override {
    char out[256];
    GetDictionary().Translate(key, out, sizeof(out));
    return out;
  }

  // OnScreenCarValues fills the whole record first, then the gear is overwritten from the vehicle
  // itself, so the order matters. Without a viewed car the gear stays as OnScreenCarValues left
  // it. The engine value is only there because CarEngineAndGear returns both.
  void ViewedCarValues(DisplayCarValues* out) override {
    OnScreenCarValues(out);
    if (VehicleSlot* slot = GetDynMan().GetViewedSlot()) {
      float engine = 0.0f;
      CarEngineAndGear(slot->GetVehicle(), &engine, &out->gear);
    }
  }
  void ViewedMotion(float* speed, float* rpm, float* revLimit) override {
    *speed = *rpm = *revLimit = 0.0f;
    // The outputs are already zero here, so a missing viewed car reads as standing still with no
    // revs and no limit.
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    if (slot == nullptr) return;
    const Vehicle& v = slot->GetVehicle();
    // The speed is the length of the velocity vector, so it has no sign and a reversing car reads
    // positive.
    const Vec3f& velocity = v.GetVelocity();
    *speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    float engine = 0.0f;
    int gear = 0;
    // The engine speed and the rev limit both go through EngineRpm, so the page can compare them
    // in one unit for the shift light.
    CarEngineAndGear(v, &engine, &gear);
    *rpm = EngineRpm(engine);
    *revLimit = EngineRpm(v.GetRevLimit());
  }
  int ViewedSlot() override {
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    return slot != nullptr ? slot->GetSlotId() : -1;
  }
  // This is the same control mode test that ViewedTyres uses to choose the full model. The tyre
  // page relies on it to show wear and temperatures only when they come from that model.
  bool ViewedCarDrivenHere() override {
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    return slot != nullptr && slot->GetVehicle().GetControlMode() == 0;
  }
  void ViewedTyres(InfoTyre out[4]) override {
    // All four are reset first, so without a viewed car the caller gets default tyres and no
    // values left from an earlier frame.
    for (int i = 0; i < 4; ++i) out[i] = InfoTyre();
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    if (slot == nullptr) return;
    // GetHDVehicle takes no slot: there is one full model, that of the car driven here. Reading it
    // for a viewed car with another control mode would show the wrong car's tyres.
    const bool fullModel = slot->GetVehicle().GetControlMode() == 0;
    for (int i = 0; i < 4; ++i) {
      out[i].exists = true;
      if (fullModel) {
        const HDWheel& wheel = GetHDVehicle().GetWheel(i);
        out[i].wear = static_cast<float>(wheel.treadState);
        // The full model has three tread temperatures for each wheel, which become the three
        // columns of the tyre page.
        for (int k = 0; k < 3; ++k) out[i].kelvin[k] = static_cast<float>(wheel.treadTemps[k]);
      } else {
        const SimpleWheel& wheel = slot->GetVehicle().GetWheel(i);
        out[i].wear = wheel.wear;
        // The simple wheel has a single tyre temperature, so it is repeated in all three readings.
        for (float& k : out[i].kelvin) k = wheel.tyreTemperature;
      }
    }
  }

  // Refills the caller's vector. Null list entries are skipped, so the result can be shorter than
  // GetVehicleCount, and callers must count the vector.
  void FieldCars(std::vector<InfoCar>* out) override {
    out->clear();
    DynMan& dyn = GetDynMan();
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      VehicleSlot* slot = dyn.GetListEntry(i);
      if (slot == nullptr) continue;
      InfoCar car;
      car.slot = slot->GetSlotId();
      car.place = slot->GetStatus().GetPlace();
      car.previousPlace = slot->GetStatus().GetPreviousPlace();
      // Zeroed, so the text is a valid empty string even if nothing is written into it.
      char number[16] = {};
      slot->GetNumberText(number, sizeof(number));
      car.number = number;
      car.name = slot->GetDriverName();
      out->push_back(std::move(car));
    }
  }
  // Places count from 1 and the Steward's table from 0, so place 1 reads entry 0. A place below 1
  // gives -1, which the positions page takes as no car.
  int PlaceTableSlot(int place) override { return place >= 1 ? GetSteward().GetVehicleAtPlace(place - 1) : -1; }
  // Any non-zero setting makes the positions page look up its rows in the Steward's table instead
  // of in the cars' own records.
  bool FidelitySwitch() override { return GetPlayerFile().game.fidelityUnilateralNeutralizer.Get() != 0; }

  bool PitControlPressed(PitMenuControl control) override {
    // The enum's value is the index, so the entries must stand in the order of PitMenuControl's
    // values. A fifth control would need an entry here or it would read past the end.
    static constexpr int kControls[4] = {kControlPitMenuUp, kControlPitMenuDown, kControlPitMenuIncrease,
                                         kControlPitMenuDecrease};
    return GetHWInput().IsControlPressed(kControls[static_cast<int>(control)]);
  }
  // The pit menu of the car driven on this machine; without one every item offers no
  // choice, so the page lists empty rows and nothing can be selected.
  int PitChoiceCount(int item) override {
    PitStop* pit = PlayerPitStop();
    return pit != nullptr ? pit->GetChoiceCount(item) : 0;
  }
  void PitNextChoice(int item) override {
    if (PitStop* pit = PlayerPitStop()) pit->NextChoice(item);
  }
  void PitPreviousChoice(int item) override {
    if (PitStop* pit = PlayerPitStop()) pit->PreviousChoice(item);
  }
  // The value texts are formatted from the menu each frame, so there is nothing to refresh.
  void RefreshPitMenu() override {}
  std::string PitLabel(int item) override { return PlayerPitStop() != nullptr ? PitMenu::GetLabel(item) : ""; }
  std::string PitValueText(int item) override {
    PitStop* pit = PlayerPitStop();
    if (pit == nullptr) return "";
    const PitMenu& menu = pit->GetMenu();
    std::string compound;
    // Only the compound item needs a name; for the others the string stays empty.
    if (item == PitMenu::kCompound) {
      const TireBrand* brand = GetHDVehicle().GetTireBrand();
      // The menu's choice is checked against the brand before it is used as an index. With three
      // compounds, choices 0 to 2 give a name, while -1, 3 or a missing brand leave it empty.
      const TireCompound* chosen = brand != nullptr && menu[item].current >= 0 &&
                                               menu[item].current < brand->GetCompoundCount()
                                       ? brand->GetCompound(menu[item].current)
                                       : nullptr;
      if (chosen != nullptr) compound = chosen->name;
    }
    // The owner cannot be null here, because PlayerPitStop returns only a pit stop that has one.
    const VehicleStatus& status = pit->GetOwner()->GetStatus();
    const VehicleStatus::Penalty& penalty = status.GetPenalty(0);
    // The first penalty's kind is named only while stops are pending. Its lapsLeft is passed on
    // either way, so the null text is what marks that there is nothing to serve.
    const char* penaltyText = status.pendingStops > 0 ? PenaltyName(penalty.kind) : nullptr;
    char text[128];
    menu.FormatValue(item, text, sizeof(text), compound.c_str(), penaltyText, penalty.lapsLeft);
    return text;
  }

  int CreateWindow(ScreenItem& window, int rows) override {
    // White with the background's alpha in the top byte: 0.3 x 255 is 76.5, cut to 76 (0x4C),
    // which gives 0x4CFFFFFF.
    const uint32_t colour = static_cast<uint32_t>(InfoPage::kBackgroundAlpha * 255.0f) << 24 | 0x00FFFFFFu;
    // The height grows with the rows so that each keeps the same size: 6 rows take 0.18 of the
    // screen and 13 take 0.39, from 0.12 downward. A non-zero result means failure.
    if (window.CreateRows(rows, "", colour, InfoPage::kBackground, 0.0f, kWindowTop, 0, 1.0f,
                          InfoPage::kRowHeight * static_cast<float>(rows), 0, OnScreen::kIconArchive) != 0) {
      TRACE(1, "Could not make an info page's window");
      return 1;
    }
    // The scale is stored in the window, and RowText and Text read it back from there.
    window.SetTextScale(TextScaleX(), TextScaleY());
    return 0;
  }
  // The wear bar and the pictures go with the windows: the pages are released when the
  // display is (OnScreen::Post), and the next session may draw on another device.
  void ReleaseWindow(ScreenItem& window) override {
    // The bar and the pictures are shared, so releasing one page drops them for the others too.
    // Bar and Picture make them again when next called.
    window.DestroyRows();
    bar_.Destroy();
    // This also forgets the null entries of pictures that could not be made, so they are tried
    // again afterwards.
    pictures_.clear();
  }
  void WindowRect(ScreenItem& window, float* x, float* y, float* width, float* height) override {
    int ix = 0, iy = 0, depth = 0, w = 0, h = 0;
    // The rectangle is in whole pixels. GetPosition also gives a depth, which the pages do not
    // use.
    window.GetPosition(&ix, &iy, &depth);
    window.GetSize(&w, &h);
    *x = static_cast<float>(ix);
    *y = static_cast<float>(iy);
    *width = static_cast<float>(w);
    *height = static_cast<float>(h);
  }
  // Call this before the frame's texts: the scale set here stays in the window and sizes each
  // RowText and Text that follows. The pit page passes 0.8 to make its 13 rows smaller, and the
  // other pages pass 1.
  void DrawWindow(ScreenItem& window, float scale) override {
    window.SetTextScale(TextScaleX() * scale, TextScaleY() * scale);
    window.Draw(nullptr);
  }
  // Here x is a fraction of the window's width, and align says which part of the text stands
  // there: 0 its left edge, 1 its right edge, 2 its middle.
  void RowText(ScreenItem& window, int row, const char* text, float x, int align, uint32_t colour) override {
    if (text == nullptr || text[0] == '\0') return;
    float sx = 1.0f, sy = 1.0f;
    window.GetTextScale(&sx, &sy);
    int tw = 0, th = 0;
    // Measured with the same font and scale as it is drawn with below; otherwise right-aligned and
    // centred texts would be off.
    ScreenItem::MeasureText(text, InfoPage::kFont, sx, sy, &tw, &th);
    int w = 0, h = 0;
    window.GetSize(&w, &h);
    // In a window 1280 pixels wide, x = 0.35 is pixel 448. A text 100 pixels wide then starts at
    // 448 for align 0, at 348 for align 1 and at 398 for align 2.
    float left = x * static_cast<float>(w);
    if (align == 1) left -= static_cast<float>(tw);
    if (align == 2) left -= static_cast<float>(tw) / 2.0f;
    // DrawTextInRow takes its x as a fraction of the screen, so the pixel position is divided by
    // the screen's width. The minimum of 1 prevents a division by zero.
    const float screenWidth = static_cast<float>(std::max(1, ScreenWidth()));
    window.DrawTextInRow(text, left / screenWidth, row, 0, colour, sx, sy, 6, InfoPage::kFont, false);
  }
  // Unlike RowText this takes screen pixels and does no alignment; only the text scale comes from
  // the window.
  void Text(ScreenItem& window, const char* text, float x, float y, uint32_t colour) override {
    float sx = 1.0f, sy = 1.0f;
    window.GetTextScale(&sx, &sy);
    DrawText2DPixels(InfoPage::kFont, text, x, y, 0, colour, sx, sy, nullptr);
  }
  void Bar(float x, float y, float width, float height, uint32_t colour) override {
    // One item serves for every bar: made on first use as a single pixel, then recoloured,
    // resized, moved and drawn on each call. If it cannot be made, nothing is drawn and the next
    // call tries again.
    if (!bar_.IsCreated() && bar_.CreateImage(colour, "", 0, 0, 0, 1, 1, 0, nullptr) != 0) return;
    bar_.SetColor(colour);
    // Sizes are cut to whole pixels, so a bar less than one pixel wide gets width 0.
    bar_.SetSize(static_cast<int>(width), static_cast<int>(height));
    bar_.SetAnchoredPosition(static_cast<int>(x), static_cast<int>(y), 0, 0);
    bar_.Draw(nullptr);
  }
  void Picture(const char* name, float x, float y, float width, float height) override {
    // Each picture is made once and kept under its name. A failure is kept as well, as a null
    // item, so a missing picture is not loaded and traced again on every frame.
    auto found = pictures_.find(name);
    if (found == pictures_.end()) {
      auto item = std::make_unique<ScreenItem>();
      if (item->CreateImage(0xFFFFFFFFu, name, 0, 0, 0, 1, 1, 0, OnScreen::kIconArchive) != 0) {
        TRACE(2, "The info pages show no %s", name);
        item.reset();
      }
      found = pictures_.emplace(name, std::move(item)).first;
    }
    ScreenItem* item = found->second.get();
    // Null marks a picture that could not be made; the rest of the page is still drawn.
    if (item == nullptr) return;
    item->SetSize(static_cast<int>(width), static_cast<int>(height));
    item->SetAnchoredPosition(static_cast<int>(x), static_cast<int>(y), 0, 0);
    item->Draw(nullptr);
  }
  void Line(float x0, float y0, float x1, float y1, uint32_t colour) override {
    GameOnScreenContext().DrawLine(x0, y0, x1, y1, colour);
  }

 private:
  // The text is 0.75 of its full size on a 1280 x 1024 screen and follows each axis separately:
  // 1920 x 1080 gives 1.125 across and about 0.79 down, so letters widen with the screen.
  float TextScaleX() { return static_cast<float>(ScreenWidth()) / 1280.0f * 0.75f; }
  float TextScaleY() { return static_cast<float>(ScreenHeight()) / 1024.0f * 0.75f; }

  ScreenItem bar_;
  std::map<std::string, std::unique_ptr<ScreenItem>> pictures_;
};

}  // namespace

// Never destroyed: its screen items hold device polygons, and the graphics device may be gone
// before static objects are destroyed at program exit.
InfoPageContext& GameInfoPageContext() {
  // Made on the first call, then the same object for every caller, which is how the pages come to
  // share the bar and pictures.
  static GameContext& context = *new GameContext;
  return context;
}
