// The running game's OnScreenContext: VidMan, Game, Replay, HWInput, the player profile,
// DynMan's cars and their race records, the Steward, the camera manager, NetComm, the
// letterbox fader, the message log and the 2D overlay layer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/view/view.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/graphics_utils.h"
#include "presentation/hud_pages.h"
#include "presentation/letterbox_fader.h"
#include "presentation/onscreen.h"
#include "presentation/onscreen_context.h"
#include "presentation/screen_item.h"
#include "race/caution_lineup.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/input_devices.h"
#include "shell/message_log.h"
#include "shell/message_log_draw.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Whether anything sees the display's drawing (GraphicsDevice::SetDrawingSeen): unseen, the
// icons keep their size, colour and place but are not drawn, nor are lines and texts.
bool DrawingSeen() { return GraphicsDevice::Global().IsDrawingSeen(); }

// Metres from the camera to the followed car. Beyond this FollowTarget reports nothing and no line
// is drawn.
constexpr float kFollowFarLimit = 200.0f;
// Space between the driving HUD's read-outs and the message lines below them (of the height).
constexpr float kMessageGap = 0.01f;

// The message lines' top (a fraction of the screen height): their own, or below what the HUD
// drew at the window's top in this frame when that reaches further down.
float MessageLinesTop() {
  const float height = static_cast<float>(GetVidMan().GetHeight());
  // A height of zero would divide by zero below, so the log's own top is used.
  if (!(height > 0.0f)) return kMessageLogTop;
  return std::max(kMessageLogTop, GetHudPages().GetTopOverlayBottom() / height + kMessageGap);
}
// Cars with a slot id from this number up get no tag entry.
constexpr int kTaggedSlots = 10;

// The leader has started the last lap of a limited race.
bool LastLapRunning() {
  const int length = GetSteward().GetRaceLength();
  // A race length of zero or less means no lap limit, so there is no last lap.
  if (length <= 0) return false;
  VehicleSlot* leader = GetDynMan().GetSlotById(GetSteward().GetVehicleAtPlace(0));
  // The last lap runs once the leader has completed all but one: in a 10-lap race that is from 9
  // completed laps on, and it stays true after the finish. Without a leader the answer is false.
  return leader != nullptr && leader->GetStatus().laps >= length - 1;
}

// Pit road is closed while the caution keeps the pits shut (phases 1 and 2) and under the
// red flag (8), the cautions whose stops are penalised.
bool PitRoadClosed() {
  const int caution = GetSteward().GetCautionPhase();
  return caution == 1 || caution == 2 || caution == 8;
}

// Holds no game state of its own. Each call asks the owning manager afresh, so two calls in one
// frame can differ if something changed in between. Its one member is the drawing helper, whose
// polygon must be freed through ReleaseDrawing.
class GameContext : public OnScreenContext {
 public:
  bool IsDedicatedServer() override { return GetNetComm().IsDedicatedServer(); }
  int ScreenWidth() override { return GetVidMan().GetWidth(); }
  int ScreenHeight() override { return GetVidMan().GetHeight(); }
  float FrameTime() override { return static_cast<float>(GetVidMan().GetFrameTime()); }
  double SessionClock() override { return GetDynMan().GetGameClock(); }
  int SessionType() override { return GetGame().GetSession(); }
  int SessionPhase() override { return GetGame().GetSessionPhase(); }
  bool IsPaused() override { return GetGame().IsPaused(); }
  bool IsReplayPlayback() override { return GetReplay().IsPlayingBack(); }
  bool HasPlayerCar() override { return GetDynMan().HasPlayerVehicle(); }

  bool KeyboardBusy() override { return GameKeyboardBusy(); }
  bool KeyPressed(int scanCode) override { return GameKeyPressed(scanCode); }
  bool NameTagControlPressed() override { return GetHWInput().IsControlPressed(kControlVehicleLabels); }
  bool ShowStatusTabs() override { return GetPlayerFile().game.showRaceStatusTabs.Get(); }
  // Goes straight into the player's profile, so the choice is not tied to this session's display.
  void SetShowStatusTabs(bool on) override { GetPlayerFile().game.showRaceStatusTabs.Set(on ? 1 : 0); }

  bool StripInputs(IconStripInputs* out) override {
    // The strip follows the viewed car, which need not be the player's. With none, false is
    // returned and the output is left untouched.
    VehicleSlot* slot = GetDynMan().GetViewedSlot();
    if (slot == nullptr) return false;
    const VehicleStatus& status = slot->GetStatus();
    out->sessionPhase = GetGame().GetSessionPhase();
    out->finishState = status.finishState;
    out->penaltyPending = status.pendingStops > 0;
    out->firstPenaltyKind = status.GetPenalty(0).kind;
    out->statusWord = status.GetStatusWord();
    // LastLapRunning looks only at laps and race length, so the session type has to be tested
    // first to keep it false outside a race.
    out->lastLapRunning = GetGame().GetSession() == 7 && LastLapRunning();
    out->pitClosed = PitRoadClosed();
    out->fuel = slot->GetVehicle().GetFuel();
    out->fuelLapFactor = slot->GetVehicle().GetLapsPerFuelUnit();
    return true;
  }
  void ViewedCarValues(DisplayCarValues* out) override { OnScreenCarValues(out); }
  // Picks the car to follow, then projects it. The pace car is the starting choice, and the car
  // ahead in the viewed car's own line replaces it when there is one. False is returned without a
  // view, viewed car or target, and when the target is too far away or out of view.
  bool FollowTarget(float* x, float* y) override {
    VehicleSlot* viewed = GetDynMan().GetViewedSlot();
    View* view = GetCameraManager().GetMainView();
    if (viewed == nullptr || view == nullptr) return false;
    VehicleSlot* target = GetDynMan().GetPaceCar(0);
    // The car ahead of the viewed car in its line of the line-up.
    const CautionLineup& lineup = GetCautionLineup();
    const int id = viewed->GetSlotId();
    const bool outside = lineup.IsInOutsideLine(id);
    // Stays -1 when the viewed car heads its line, and the pace car then remains the target.
    int ahead = -1;
    for (int i = 0; i < lineup.GetCount(); ++i) {
      const uint8_t entry = lineup.GetEntry(i);
      // Bit 128 of an entry tells the lines apart: entries with it clear are kept for a car in the
      // outside line, entries with it set for the others.
      if (((entry & 128) == 0) != outside) continue;
      // The low six bits are the slot id, so entry 133 is slot 5 with the line bit set. The test
      // comes before the assignment, so ahead still holds the previous car of the same line when
      // the viewed car is reached.
      if ((entry & 63) == id) break;
      ahead = entry & 63;
    }
    // A line-up entry whose slot cannot be found leaves the pace car as the target.
    if (ahead >= 0 && GetDynMan().GetSlotById(ahead) != nullptr) target = GetDynMan().GetSlotById(ahead);
    if (target == nullptr) return false;
    const Vec3f position = target->GetVehicle().GetPosition();
    const Vec3f d = position - view->EyePosition();
    // Measured from the camera's eye, not from the viewed car, so a distant camera can lose the
    // line although the cars are close together.
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kFollowFarLimit) return false;
    Vec2f screen;
    // The outputs are written only after this succeeds, so a false result leaves the caller's
    // values alone.
    if (!ProjectToOverlay(*view, position, GetVidMan().GetHeight(), &screen)) return false;
    *x = screen.x;
    *y = screen.y;
    return true;
  }
  bool TracksideCamera() override {
    const CameraDef* camera = GetCameraManager().GetCurrentCamera();
    // The group name is compared without regard to case. With no current camera the answer is
    // false, which gives the tags their shorter range.
    return camera != nullptr && strcasecmp(camera->GetGroup().c_str(), CameraManager::kGroupTrackside) == 0;
  }
  bool AllCarsFinished() override { return GetSteward().AllCarsFinished(); }
  bool HudPageCurrent() override { return GetHudPages().HasCurrentPage(); }
  // Appends one entry for each car with a slot id in range and does not clear the list, which the
  // caller must do. Cars that are hidden, unused or the player's are included with their flags
  // set, so the choice of tags is not made here.
  void TagCars(std::vector<TagCar>* out) override {
    View* view = GetCameraManager().GetMainView();
    if (view == nullptr) return;
    DynMan& dyn = GetDynMan();
    const Vec3f eye = view->EyePosition();
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      VehicleSlot* slot = dyn.GetListEntry(i);
      if (slot == nullptr || slot->GetSlotId() < 0 || slot->GetSlotId() >= kTaggedSlots) continue;
      TagCar car;
      car.slot = slot->GetSlotId();
      // An unused vehicle still takes its place in the list, marked as not present.
      car.present = slot->GetVehicle().GetControlMode() != kModeUnused;
      car.isPlayer = slot->IsPlayer();
      Vec3f point = slot->GetVehicle().GetPosition();
      // The y axis points up in the world, so this aims at a point above the car. Both the
      // distance and the screen position are taken from the raised point.
      point.y += NameTags::kHeightAboveCar;
      const Vec3f d = point - eye;
      car.distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      Vec2f screen;
      // A false result still adds the car. Its screen position means nothing then, so projected
      // has to be checked before screenX and screenY are used.
      car.projected = ProjectToOverlay(*view, point, GetVidMan().GetHeight(), &screen);
      car.screenX = screen.x;
      car.screenY = screen.y;
      // Zeroed, so a car without a number text yields an empty string, which TagCar defines as
      // showing no number.
      char number[16] = {};
      slot->GetNumberText(number, sizeof(number));
      car.number = number;
      car.name = slot->GetDriverName();
      car.lapsCompleted = slot->GetStatus().laps;
      car.place = slot->GetStatus().GetPlace();
      car.networked = slot->GetVehicle().GetUpdateMode() == 2;
      car.roundTripSeconds = static_cast<float>(GetNetComm().GetRoundTripTime(car.slot));
      const Vec3f& velocity = slot->GetVehicle().GetVelocity();
      // Speed is the length of the whole velocity vector, vertical part included, and so is never
      // negative.
      car.speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
      out->push_back(car);
    }
  }
  // Below the letterbox band and what the HUD drew at the top, and below the message lines
  // while any show.
  float TopMargin() override {
    const float height = static_cast<float>(GetVidMan().GetHeight());
    // The height of the live lines as a fraction of the screen, like MessageLinesTop. It is zero
    // when no message is showing, and the log then takes no room.
    const float lines = static_cast<float>(GetMessageLog().CountLive()) * MessageLog::kLineHeight;
    // The larger of two pixel values. At 600 pixels high, a bar fraction of 0.1 against a HUD
    // reaching down to 30 gives 60.
    float top = std::max(height * GetLetterboxFader().GetBarFraction(), GetHudPages().GetTopOverlayBottom());
    // The three fractions are added before the change to pixels. The same top is used by
    // DrawMessageLines, so the tags begin just under the lines really drawn.
    if (lines > 0.0f) top = std::max(top, height * (MessageLinesTop() + lines + kMessageGap));
    return top;
  }
  DisplayNetState NetState() override {
    // Returned by value, so the caller works on a copy that does not change while it decides on an
    // icon.
    DisplayNetState net;
    NetComm& comm = GetNetComm();
    net.networkGame = comm.IsNetworkGame();
    net.mode = comm.GetMode();
    net.activePlayers = comm.GetActivePlayerCount();
    // Mode 1 is the dedicated-server host. It raises the number of players needed before a network
    // icon shows.
    net.dedicatedHost = comm.GetMode() == 1;
    net.changingTrack = comm.IsChangingTrack();
    net.changeCountdown = comm.GetSessionChangeCountdown();
    net.waitingTime = comm.GetLinkWaitingTime();
    net.linkLost = comm.IsConnectionLost();
    return net;
  }

  void ResetFader() override {
    GetLetterboxFader().ResetForScreen(static_cast<float>(GetVidMan().GetWidth()),
                                       static_cast<float>(GetVidMan().GetHeight()));
  }
  void UpdateFader() override { GetLetterboxFader().Update(); }
  void ShowPitPrompt() override {
    // The player's slot is tested again here, so the call is harmless even if the caller did not
    // ask HasPlayerCar first.
    if (VehicleSlot* player = GetDynMan().GetPlayerSlot()) player->GetVehicle().GetPitStop().ShowPitPrompt();
  }
  void DrawMessageLines() override {
    // With drawing unseen nothing is painted, yet OnScreen still marks the lines as drawn for the
    // frame.
    if (DrawingSeen()) DrawMessageLog(GetMessageLog(), nullptr, MessageLinesTop());
  }
  void AddMessage(const char* text) override { GetMessageLog().AddMessage(text, 1); }
  void ClearMessages() override { GetMessageLog().Clear(); }
  void RaceOverlayStep() override { GetOptions().DrawInGamePopups(); }
  // Always true, so with this context the display never reaches its own test of linkLost. NetComm
  // alone decides when the message appears.
  bool RunNetworkConnectionCheck() override {
    GetNetComm().CheckConnection();
    return true;
  }

  void DrawIcon(int icon, float x, float y, float width, float height, uint32_t colour) override {
    // The icon number is resolved through the display's own table. An unknown number or an icon
    // that failed to load comes back null, and DisplayDrawing skips it.
    drawing_.DrawIcon(GetOnScreen().GetIcon(icon), x, y, width, height, colour);
  }
  void DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) override {
    drawing_.DrawLine(x0, y0, x1, y1, colour);
  }
  void MeasureTagText(const char* text, float scale, int* width, int* height) override {
    // Measuring and drawing both pass the current screen size, so the measured box fits the text
    // drawn in the same frame.
    drawing_.MeasureTagText(text, scale, ScreenWidth(), ScreenHeight(), width, height);
  }
  void DrawTagText(const char* text, float x, float y, float scale) override {
    drawing_.DrawTagText(text, x, y, scale, ScreenWidth(), ScreenHeight());
  }
  void ReleaseDrawing() override { drawing_.Release(); }

 private:
  // Owns the line polygon. DisplayDrawing has no destructor that frees it, so Release must run
  // before the engine goes down.
  DisplayDrawing drawing_;
};

}  // namespace

bool GameKeyboardBusy() {
  const KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  // Any one of three states makes it busy: no keyboard device, a disabled one, or no keyboard
  // focus.
  return !keyboard.IsPresent() || !keyboard.IsEnabled() || !GetHWInput().HasKeyboardFocus();
}

bool GameKeyPressed(int scanCode) {
  const KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  for (int i = 0; i < keyboard.GetEventCount(); ++i) {
    // Only the Num Lock bit is masked out. A key event with another modifier bit set keeps it and
    // does not match the plain scan code.
    if ((keyboard.GetEvent(i) & ~kKeyModNumLock) == scanCode) return true;
  }
  return false;
}

// Resets the whole output first, so without a viewed car the caller gets the defaults and can tell
// by present. Timing comes from the car's race status, fuel and gear from the vehicle, and the
// gaps from OnScreen::GetGap.
void OnScreenCarValues(DisplayCarValues* out) {
  *out = DisplayCarValues();
  VehicleSlot* slot = GetDynMan().GetViewedSlot();
  if (slot == nullptr) return;
  const VehicleStatus& status = slot->GetStatus();
  const Vehicle& v = slot->GetVehicle();
  out->present = true;
  out->sessionType = GetGame().GetSession();
  out->sessionPhase = GetGame().GetSessionPhase();
  out->now = GetDynMan().GetGameClock();
  out->raceLength = GetSteward().GetRaceLength();
  out->unlimitedRace = LapCountIsOpen(out->raceLength);
  out->carCount = GetDynMan().GetVehicleCount();
  out->timingState = status.GetTimingState();
  out->lapStart = status.GetLapStart();
  out->finishState = status.finishState;
  out->notYetCrossed = status.HasNotCrossed();
  // Lap times are indexed from 0, so after 3 completed laps the last one is entry 2. Before the
  // first lap is complete, -1 stands for no time and the index -1 is never used.
  out->lastLap = status.laps > 0 ? status.GetLapTime(status.laps - 1) : -1.0f;
  out->bestLap = status.bestLap;
  out->sector = status.sector;
  // The remainder keeps the index within 0 to 2.
  out->bestSector = status.GetBestSector(status.sector % 3);
  out->lapsCompleted = status.laps;
  // A race shows the previous place, other sessions the current one.
  out->place = out->sessionType == 7 ? status.GetPreviousPlace() : status.GetPlace();
  out->fuelLitres = v.GetFuel();
  out->fuelLapFactor = v.GetLapsPerFuelUnit();
  out->usUnits = GetPlayerFile().game.measurementUnits.Get() == 1;
  out->penaltyPending = status.pendingStops > 0;
  // Uses the session type stored above, so that assignment has to stay before this line.
  out->lastLapRunning = out->sessionType == 7 && LastLapRunning();
  out->gear = v.GetGear();
  out->plannedStop = slot->GetVehicle().GetPitStop().GetNextPlannedStop();
  // Neighbours on track with the gaps the front end shows too.
  VehicleSlot* ahead = GetDynMan().GetSlotById(status.GetCarAhead());
  VehicleSlot* behind = GetDynMan().GetSlotById(status.GetCarBehind());
  // The car itself is refused as its own neighbour. Name and gap then keep their defaults.
  if (ahead != nullptr && ahead != slot) {
    out->carAhead = ahead->GetDriverName();
    // GetGap expects the car in front as its first argument, so the viewed car is second here and
    // first in the call for the car behind. Its result is not read: it zeroes both outputs before
    // any test, so a refused pair shows 0 seconds and 0 laps.
    GetOnScreen().GetGap(ahead->GetSlotId(), slot->GetSlotId(), &out->gapAheadSeconds, &out->gapAheadLaps);
  }
  if (behind != nullptr && behind != slot) {
    out->carBehind = behind->GetDriverName();
    GetOnScreen().GetGap(slot->GetSlotId(), behind->GetSlotId(), &out->gapBehindSeconds, &out->gapBehindLaps);
  }
}

bool ProjectToOverlay(const View& view, const Vec3f& world, int screenHeight, Vec2f* out) {
  const bool visible = ProjectToScreen(view, world, out);
  // Turns the y axis over: on a 600-pixel screen a projected y of 450 becomes 150. This is done
  // even for a point that is not visible, so the result and not the coordinates tells whether to
  // use it.
  out->y = static_cast<float>(screenHeight) - out->y;
  return visible;
}

void DisplayDrawing::DrawIcon(ScreenItem* item, float x, float y, float width, float height, uint32_t colour) {
  if (item == nullptr) return;
  // Position and size are cut to whole pixels: a width of 37.5 becomes 37. The box is set before
  // each draw because one image object serves every use of that icon.
  item->SetBox(static_cast<int>(width), static_cast<int>(height), colour, static_cast<int>(x), static_cast<int>(y), 0, 0);
  if (DrawingSeen()) item->Draw(nullptr);
}

// A line is a quad one pixel wide along the segment.
void DisplayDrawing::DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) {
  if (!DrawingSeen()) return;
  // The polygon is made at the first visible line and then reused for all lines. If creation fails
  // the pointer is put back to null, this line is skipped and the next one tries again.
  if (line_ == nullptr &&
      EngineCore::CreateOverlayPoly(&line_, 2, nullptr, screen_draw::kAlpha, ScreenItem::kPolyFlagsSingle) != 0) {
    line_ = nullptr;
  }
  if (line_ == nullptr) return;
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A line whose ends coincide has no direction, and dividing by its length below would fail.
  if (length <= 0.0f) return;
  // Half a pixel at right angles to the line. For a segment from (0, 0) to (10, 0) this gives nx 0
  // and ny 0.5, so the quad reaches from y -0.5 to 0.5.
  const float nx = -dy / length * 0.5f, ny = dx / length * 0.5f;
  // The corners go round the outline: start and end on one side, then end and start on the other.
  // Swapping the last two would cross the quad over itself.
  line_->SetVertex(0, x0 + nx, y0 + ny, 0.0f, 0.0f, 0.0f, colour);
  line_->SetVertex(1, x1 + nx, y1 + ny, 0.0f, 0.0f, 1.0f, colour);
  line_->SetVertex(2, x1 - nx, y1 - ny, 0.0f, 1.0f, 1.0f, colour);
  line_->SetVertex(3, x0 - nx, y0 - ny, 0.0f, 1.0f, 0.0f, colour);
  line_->Draw(nullptr);
}

void DisplayDrawing::Release() {
  if (line_ != nullptr) EngineCore::DestroyOverlayPoly(line_);
  // Clearing the pointer makes a second Release harmless.
  line_ = nullptr;
}

void DisplayDrawing::MeasureTagText(const char* text, float scale, int screenWidth, int screenHeight, int* width,
                                    int* height) {
  // Width and height are scaled separately from 800 x 600. A scale of 0.5 becomes 1.0 both ways at
  // 1600 x 1200, while at 1920 x 1080 the factors are 2.4 and 1.8, so the letters come out wider.
  ScreenItem::MeasureText(text, kTagFont, scale * static_cast<float>(screenWidth) / 800.0f,
                          scale * static_cast<float>(screenHeight) / 600.0f, width, height);
}

void DisplayDrawing::DrawTagText(const char* text, float x, float y, float scale, int screenWidth, int screenHeight) {
  // Measuring has no such test, so the tag layout is the same whether or not the drawing is seen.
  if (!DrawingSeen()) return;
  // These factors must stay equal to those in MeasureTagText. Otherwise the text no longer fits
  // the box and the stacking computed from its measured size.
  DrawText2DPixels(kTagFont, text, x, y, 0, 0xFFFFFFFFu, scale * static_cast<float>(screenWidth) / 800.0f,
                   scale * static_cast<float>(screenHeight) / 600.0f, nullptr);
}

OnScreenContext& GameOnScreenContext() {
  // One context for the whole run, so every caller shares the same line polygon and a single
  // ReleaseDrawing frees it.
  static GameContext context;
  return context;
}
