// OnScreen: lifecycle, the icon table, the per-frame order, the icon strip, name tags,
// the network icon, the info-page keys and the gap between two cars.
#include "presentation/onscreen.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "engine/core/engine_core.h"
#include "presentation/cockpit.h"
#include "presentation/hud_pages.h"
#include "presentation/info_pages.h"
#include "presentation/onscreen_context.h"
#include "presentation/screen_item.h"
#include "race/vehicle_status.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kSessionQualifying = 5;
// Tested against SessionType() by the icon strip, the tag view and the positions page.
constexpr int kSessionRace = 7;
// The icon strip stays away in every phase numbered below this one.
constexpr int kPhaseFormation = 3;
constexpr uint32_t kIconLoadColour = 0xFF000000u;
constexpr uint32_t kFollowLineFrom = 0x00333333u;
constexpr uint32_t kFollowLineTo = 0x88FF7777u;
constexpr float kFollowLinePhase = 0.67f;
constexpr int kFollowSegments = 7;
constexpr uint32_t kNetIconFrom = 0x08FFFFFFu;
constexpr uint32_t kNetIconTo = 0xFFFFFFFFu;
// Seconds of link silence before the problem icon shows. A host tolerates 20, every other mode
// only 1.25, and NetworkIcon picks between the two by mode.
constexpr float kHostWait = 20.0f;
constexpr float kClientWait = 1.25f;
constexpr int kModeClientConnected = 3;
constexpr uint32_t kPointerOuter = 0x88AAAAAAu;
constexpr uint32_t kPointerInner = 0x88BBBBBBu;
constexpr uint32_t kTagBox = 0x88FFFFFFu;

// A car of the session by its slot id, or null.
VehicleSlot* SessionCar(int id) {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* slot = dyn.GetListEntry(i);
    if (slot != nullptr && slot->GetSlotId() == id) return slot;
  }
  return nullptr;
}

}  // namespace

// Built on the first call and alive until the program ends. That is later than the graphics
// device, so icons, pages and the line polygon are freed by Post and Exit, not left to the
// destructor.
OnScreen& GetOnScreen() {
  static OnScreen manager;
  return manager;
}

// Constructor and destructor are defined here because the header only forward-declares ScreenItem
// and InfoPage. Destroying the unique_ptr members needs the complete types.
OnScreen::OnScreen() = default;
OnScreen::~OnScreen() = default;

// Looked up on every call, so a context given through SetContext takes effect at the next use, and
// setting null returns to the game's own.
OnScreenContext& OnScreen::Context() { return context_ != nullptr ? *context_ : GameOnScreenContext(); }

// ---------------------------------------------------------------- lifecycle

int OnScreen::Enter() {
  TRACE(2, "Entered OnScreen::Enter()");
  return 0;
}

int OnScreen::Setup() {
  TRACE(2, "Entered OnScreen::Setup()");
  return 0;
}

int OnScreen::Init() {
  TRACE(2, "Entered OnScreen::Init()");
  OnScreenContext& ctx = Context();
  // This return comes before anything is loaded, so on a dedicated server the icons and info pages
  // stay null. The getters and StepInfoPage accept that.
  if (ctx.IsDedicatedServer()) return 1;
  ctx.ResetFader();
  GetHudPages().Init();
  LoadInfoPages();
  // The result of Init is that of the icon archive alone. Info pages that fail to load are only
  // traced.
  GetCockpitInstruments().Load();
  // The message log keeps its lines until Restart clears them.
  return LoadIcons();
}

int OnScreen::Restart() {
  TRACE(2, "Entered OnScreen::Restart()");
  lcdPage_ = 0;
  SetLcdFace(lcdPage_);
  GetHudPages().Restart();
  // No info page is open after a restart, name tags are off, and the lost-connection message may
  // be shown once more.
  selectedPage_ = -1;
  nameTags_ = false;
  connectionLostShown_ = false;
  OnScreenContext& ctx = Context();
  ctx.ClearMessages();
  // Placed for the screen size of this moment. Switching the strip on with its key lays it out
  // again.
  strip_.Layout(ctx.ScreenWidth(), ctx.ScreenHeight());
  return 0;
}

int OnScreen::Post() {
  TRACE(2, "Entered OnScreen::Post()");
  GetHudPages().Release();
  ReleaseInfoPages();
  GetCockpitInstruments().Release();
  FreeIcons();
  return 0;
}

int OnScreen::Exit() {
  TRACE(2, "Entered OnScreen::Exit()");
  // Post has normally freed the icons already. Resetting an empty pointer does nothing, so both
  // may do it in either order.
  FreeIcons();
  Context().ReleaseDrawing();
  return 0;
}

// ---------------------------------------------------------------- icons

int OnScreen::LoadIcons() {
  // Drops an earlier set first, so after a failed open the table is empty instead of holding old
  // images.
  FreeIcons();
  MasArchive* archive = nullptr;
  if (EngineCore::OpenMasFile(&archive, kIconArchive) != 0 || archive == nullptr) {
    TRACE(1, "Could not open %s: the race display shows no icons", kIconArchive);
    return 1;
  }
  for (int i = 0; i < kIconCount; ++i) {
    auto item = std::make_unique<ScreenItem>();
    // Zero means success. A failed image leaves its entry null and the loop goes on, so one
    // missing file costs one icon and LoadIcons still returns 0.
    if (item->CreateImage(kIconLoadColour, kDisplayIconFiles[i], 0, 0, 0, kIconSize, kIconSize, 0, nullptr) == 0) {
      icons_[i] = std::move(item);
    } else {
      TRACE(1, "Could not load the display icon %s: %s", kDisplayIconFiles[i], EngineCore::LastErrorText());
    }
  }
  // Reached whether or not single images failed, so an opened archive is closed on every path.
  EngineCore::CloseMasFile(archive);
  return 0;
}

void OnScreen::FreeIcons() {
  for (auto& icon : icons_) icon.reset();
}

ScreenItem* OnScreen::GetIcon(int index) const {
  // An index outside the table gives null, the same answer as an icon that did not load, so
  // callers need one test only.
  return index >= 0 && index < kIconCount ? icons_[index].get() : nullptr;
}

int OnScreen::LoadedIconCount() const {
  return static_cast<int>(std::count_if(std::begin(icons_), std::end(icons_), [](const auto& p) { return p != nullptr; }));
}

// ---------------------------------------------------------------- the frame

void OnScreen::Update() {
  OnScreenContext& ctx = Context();
  // The order matters from here on. The letterbox bars and the HUD go first because the message
  // lines start below what the HUD drew, and the name tags then start below the bars, the HUD and
  // the message lines.
  ctx.UpdateFader();
  GetHudPages().Update();
  GetCockpitInstruments().Update();
  UpdateIconStrip();
  if (ctx.HasPlayerCar()) ctx.ShowPitPrompt();
  if (!ctx.IsReplayPlayback()) {
    ctx.DrawMessageLines();
    // Stays set until EndFrame clears it, so code that runs later in the frame can tell that the
    // lines are already drawn.
    drewMessages_ = true;
  }
  UpdateNameTags();
  DrawNetworkIcon();
  HandleInfoPageKeys();
  ctx.RaceOverlayStep();
  CheckConnection();
}

bool OnScreen::FunctionKey(int scanCode) {
  OnScreenContext& ctx = Context();
  // Function keys count for nothing while the keyboard is busy, for instance during text entry.
  return !ctx.KeyboardBusy() && ctx.KeyPressed(scanCode);
}

// ---------------------------------------------------------------- icon strip

void OnScreen::UpdateIconStrip() {
  OnScreenContext& ctx = Context();
  // This test precedes the key check, so the status-tab key does nothing outside a race, before
  // the formation phase or during replay playback.
  if (ctx.SessionType() != kSessionRace || ctx.SessionPhase() < kPhaseFormation || ctx.IsReplayPlayback()) return;
  if (FunctionKey(kKeyStatusTabs)) {
    const bool on = !ctx.ShowStatusTabs();
    ctx.SetShowStatusTabs(on);
    // The switch is read back from the context, not taken from the local value. The strip is laid
    // out afresh each time it is turned on, which also picks up a changed screen size.
    if (ctx.ShowStatusTabs()) strip_.Layout(ctx.ScreenWidth(), ctx.ScreenHeight());
  }
  if (!ctx.ShowStatusTabs()) return;
  IconStripInputs in;
  // Without a viewed car the strip is neither stepped nor drawn, so its state waits unchanged.
  if (!ctx.StripInputs(&in)) return;
  strip_.Step(in, ctx.FrameTime(), ctx.ScreenWidth(), ctx.ScreenHeight());
  DrawIconStrip();
}

void OnScreen::DrawIconStrip() {
  OnScreenContext& ctx = Context();
  for (int i = 0; i < IconStrip::kSlots; ++i) {
    const IconSlot& slot = strip_.Slot(i);
    if (!slot.shown) continue;
    // A slot squeezed below a tenth of its width is not drawn. The scaled size is measured from
    // the slot's left top corner, so the icon shrinks towards that corner.
    if (slot.scaleX >= 0.1f) {
      ctx.DrawIcon(slot.icon, slot.x, slot.y, slot.width * slot.scaleX, slot.height * slot.scaleY,
                   IconStrip::SlotColour(slot));
    }
    // Only the last slot has the line to the followed car. It stands outside the scale test, so
    // the line shows even in frames where the icon is too narrow to draw.
    if (i == IconStrip::kSlots - 1) DrawFollowLine(slot);
  }
}

void OnScreen::DrawFollowLine(const IconSlot& slot) {
  OnScreenContext& ctx = Context();
  float x = 0.0f, y = 0.0f;
  if (!ctx.FollowTarget(&x, &y)) return;
  const float w = static_cast<float>(ctx.ScreenWidth()), h = static_cast<float>(ctx.ScreenHeight());
  // No line is drawn to a car in the outer 5 percent of the screen. At 800 x 600 the target has to
  // lie within x 40 to 760 and y 30 to 570.
  if (x < w * 0.05f || x > w * 0.95f || y < h * 0.05f || y > h * 0.95f) return;
  const uint32_t colour = DisplayBlink(kFollowLineFrom, kFollowLineTo, kFollowLinePhase, ctx.SessionClock());
  // The icon's box: its four corners and three edge mid-points all lead to the car.
  const float left = slot.x, top = slot.y, right = slot.x + slot.width, bottom = slot.y + slot.height;
  const float from[kFollowSegments][2] = {{left, top},     {right, top},    {right, bottom}, {left, bottom},
                                          {(left + right) / 2, top}, {right, (top + bottom) / 2},
                                          {(left + right) / 2, bottom}};
  for (const auto& p : from) ctx.DrawLine(p[0], p[1], x, y, colour);
}

// ---------------------------------------------------------------- name tags

void OnScreen::UpdateNameTags() {
  OnScreenContext& ctx = Context();
  // Leaving before the control is read means that a press made while paused, with a HUD page up or
  // after all cars finished does not toggle the tags.
  if (ctx.IsPaused() || ctx.HudPageCurrent() || ctx.AllCarsFinished()) return;
  if (ctx.NameTagControlPressed()) nameTags_ = !nameTags_;
  if (!nameTags_) return;
  TagView view;
  view.screenWidth = ctx.ScreenWidth();
  view.screenHeight = ctx.ScreenHeight();
  view.topMargin = ctx.TopMargin();
  view.trackside = ctx.TracksideCamera();
  view.race = ctx.SessionType() == kSessionRace;
  view.networkGame = ctx.NetState().networkGame;
  static std::vector<TagCar> cars;  // kept from frame to frame
  cars.clear();
  ctx.TagCars(&cars);
  const std::vector<NameTag>& tags = tags_.Collect(cars, view);
  const float range = NameTags::Range(view.trackside);
  // Tags stay in the upper third: at 600 pixels high the limit is 200.4.
  const float limit = static_cast<float>(view.screenHeight) * NameTags::kTopThird;
  float runningY = view.topMargin;
  int drawn = 0;
  for (const NameTag& tag : tags) {
    // The limit is tested against a tag's top before it is drawn, so the last tag may reach below
    // it. Collect may return more than kMaxTags entries, and the count is cut here.
    if (drawn == NameTags::kMaxTags || runningY > limit) break;
    const TagCar* car = nullptr;
    // A tag carries only slot, distance and position, so the car is looked up again for its text.
    // The pointer goes into the static vector and must not outlive this frame.
    for (const TagCar& c : cars) {
      if (c.slot == tag.slot) car = &c;
    }
    if (car == nullptr) continue;
    const std::string text = NameTags::Text(*car, view);
    const float scale = NameTags::FontScale(tag.distance, range);
    int w = 0, h = 0;
    ctx.MeasureTagText(text.c_str(), scale, &w, &h);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float x = tag.x;
    const float pointerTop = runningY + fh + 4.0f;
    // The pointer covers 95 percent of the way to the car and stops short of it. With runningY 20
    // and tag.y 220 it ends at 24 + 190 = 214.
    const float end = runningY + 4.0f + 0.95f * (tag.y - runningY);
    for (int dx = 1; dx <= 3; ++dx) ctx.DrawLine(x - static_cast<float>(dx), pointerTop, x, end, kPointerOuter);
    ctx.DrawLine(x, pointerTop, x, end, kPointerInner);
    ctx.DrawLine(x - 4.0f, pointerTop, x, end, kPointerInner);
    // Drawing order is pointer, box, text, so the text lies on top. The box adds 4 pixels on each
    // side, which puts its bottom edge exactly at pointerTop.
    ctx.DrawIcon(kIconVehicleDisplay, x - fw / 2 - 4.0f, runningY - 4.0f, fw + 8.0f, fh + 8.0f, kTagBox);
    ctx.DrawTagText(text.c_str(), x - fw / 2, runningY, scale);
    // Tags stack downwards, nearest first. The step of text height plus 8 makes the next box begin
    // where this one ends: with 20-pixel text the tops are 0, 28 and 56.
    runningY += fh + 8.0f;
    ++drawn;
  }
}

// ---------------------------------------------------------------- network icon

int OnScreen::NetworkIcon(const DisplayNetState& net) {
  if (!net.networkGame) return kIconNone;
  // A host with nobody to wait for shows nothing. A dedicated host needs 3 active players and
  // others 2, while a connected client skips this test.
  if (net.mode != kModeClientConnected && net.activePlayers < (net.dedicatedHost ? 3 : 2)) return kIconNone;
  // The order sets the priority: a track change hides a session countdown, and either hides a link
  // problem.
  if (net.changingTrack) return kIconNextTrack;
  if (net.changeCountdown > 0.0f) return kIconNextSession;
  const bool host = net.mode == 1 || net.mode == 2;
  if (net.waitingTime >= (host ? kHostWait : kClientWait)) return kIconNetProblem;
  return kIconNone;
}

void OnScreen::DrawNetworkIcon() {
  OnScreenContext& ctx = Context();
  if (ctx.IsPaused()) return;
  const int icon = NetworkIcon(ctx.NetState());
  if (icon == kIconNone) return;
  const float w = static_cast<float>(ctx.ScreenWidth()), h = static_cast<float>(ctx.ScreenHeight());
  const float size = h / 8.0f;
  // Placed at the right edge, 4 pixels in, and centred vertically. At 800 x 600 the icon is 75
  // pixels square at x 721, y 262.5.
  ctx.DrawIcon(icon, w - size - 4.0f, h / 2.0f - h / 16.0f, size, size,
               DisplayBlink(kNetIconFrom, kNetIconTo, 0.0f, ctx.SessionClock()));
}

void OnScreen::CheckConnection() {
  OnScreenContext& ctx = Context();
  // When the context has run its own check it also shows the message, so the test below must not
  // repeat it.
  if (ctx.RunNetworkConnectionCheck()) return;
  const DisplayNetState net = ctx.NetState();
  if (!net.networkGame || !net.linkLost || connectionLostShown_) return;
  ctx.AddMessage("Connection lost");
  // Limits the message to one until Restart clears the mark.
  connectionLostShown_ = true;
}

// ---------------------------------------------------------------- info pages

void OnScreen::ShowInfoPage(int page, bool open) {
  if (page < 0 || page >= kInfoPages) return;
  if (open) {
    selectedPage_ = page;
  } else if (selectedPage_ == page) {
    selectedPage_ = -1;
  }
}

void OnScreen::HandleInfoPageKeys() {
  OnScreenContext& ctx = Context();
  const int session = ctx.SessionType();
  const bool positionsAllowed = session == kSessionQualifying || session == kSessionRace;
  for (int page = 0; page < kInfoPages; ++page) {
    if (!FunctionKey(kKeyFirstInfoPage + page)) continue;
    if (page == kCurrentPositionsPage && !positionsAllowed) continue;
    // The key of the open page closes it and another key switches to its page. With several keys
    // in one frame they are handled in page order, so the last one decides.
    selectedPage_ = selectedPage_ == page ? -1 : page;
  }
  // Closes the positions page when the session changes to one that does not allow it, without a
  // key press.
  if (selectedPage_ == kCurrentPositionsPage && !positionsAllowed) selectedPage_ = -1;
  StepInfoPage(selectedPage_);
}

void OnScreen::StepInfoPage(int page) {
  // Page -1 gives null from GetInfoPage, so with nothing selected, or a page that failed to load,
  // this does nothing.
  if (InfoPage* selected = GetInfoPage(page)) selected->Step();
}

// Every page is made and loaded; a page whose window cannot be made is not kept, so
// selecting it draws nothing.
void OnScreen::LoadInfoPages() {
  ReleaseInfoPages();
  // The context is handed over as each page is made, so SetInfoPageContext has to come before Init
  // to have an effect on the pages.
  InfoPageContext& context = infoContext_ != nullptr ? *infoContext_ : GameInfoPageContext();
  for (int i = 0; i < kInfoPages; ++i) {
    std::unique_ptr<InfoPage> page = MakeInfoPage(i, context);
    if (page->Load() != 0) {
      TRACE(1, "The info page %d could not be loaded", i);
      // A failed load may have left parts behind, so the page is released before it is dropped and
      // its entry stays null.
      page->Release();
      continue;
    }
    pages_[i] = std::move(page);
  }
}

void OnScreen::ReleaseInfoPages() {
  for (auto& page : pages_) {
    // Release runs before the object is destroyed. Null entries are skipped, which allows repeated
    // calls.
    if (page != nullptr) page->Release();
    page.reset();
  }
}

InfoPage* OnScreen::GetInfoPage(int index) const {
  return index >= 0 && index < kInfoPages ? pages_[index].get() : nullptr;
}

// ---------------------------------------------------------------- gaps

int OnScreen::GetGap(int carA, int carB, float* seconds, int* laps) const {
  *seconds = 0.0f;
  *laps = 0;
  VehicleSlot* a = SessionCar(carA);
  VehicleSlot* b = SessionCar(carB);
  if (a == nullptr || b == nullptr) return 1;
  const int lapsA = a->GetStatus().laps, lapsB = b->GetStatus().laps;
  // The outputs are already zero here, so a refused pair reads as 0 seconds and 0 laps.
  if (lapsA < lapsB) return 1;
  const float positionA = lapPosition_ != nullptr ? lapPosition_(carA) : a->GetVehicle().GetPathReferenceValue();
  const float positionB = lapPosition_ != nullptr ? lapPosition_(carB) : b->GetVehicle().GetPathReferenceValue();
  // Tells whether A's lap lead is complete. A on lap 8 against B on lap 5 gives 3 laps, or 2 when
  // A is behind on the lap. One lap up but behind gives seconds: with a total of 30, A at 2 and B
  // at 28, the gap is 30 - 28 + 2 = 4.
  const bool behindOnLap = positionA < positionB;
  if (lapsA == lapsB) {
    *seconds = positionA - positionB;
  } else if (lapsA == lapsB + 1 && behindOnLap) {
    *seconds = GetAIDatabase().GetPathTotal() - positionB + positionA;
  } else {
    *laps = lapsA - lapsB - (behindOnLap ? 1 : 0);
  }
  return 0;
}
