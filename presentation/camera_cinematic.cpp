// Cinematic camera scripts: event parsing and the per-frame step of the player.
#include "presentation/camera_cinematic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ai/ai_db.h"
#include "audio/commentary.h"
#include "audio/speech_player.h"
#include "engine/util/ascii.h"
#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/hud_pages.h"
#include "race/steward.h"
#include "shell/random.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr float kRandomScale = 3.051851e-05f;  // 1 / 32767
// Keeps the float within int range, as converting a larger value would be undefined.
constexpr float kMaxIterations = 1.0e6f;

// A missing record, a missing key and a key without a value all give null, so callers handle one
// case.
const char* Value(const RecordNode* record, const char* key) {
  const RecordNode* n = record != nullptr ? record->FindChild(key) : nullptr;
  return n != nullptr && n->HasValue() ? n->GetValue() : nullptr;
}

bool Is(const char* text, const char* word) { return text != nullptr && AsciiCompareNoCase(text, word) == 0; }

// Text that does not start with a number, and "inf" or "nan", give the fallback, which keeps later
// comparisons and casts meaningful. Trailing text is ignored: "12abc" gives 12.
float Number(const char* text, float fallback) {
  if (text == nullptr) return fallback;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  return end != text && std::isfinite(v) ? v : fallback;
}

}  // namespace

// ===== The running game's context =====

bool CinematicContext::HasCameraManager() { return true; }
void CinematicContext::SetScriptedCameras(bool scripted) { GetCameraManager().SetMode(scripted); }
bool CinematicContext::HasCamera(const std::string& name) { return GetCameraManager().FindCamera(name.c_str()) != nullptr; }
bool CinematicContext::SelectCamera(const std::string& name) { return GetCameraManager().SelectCameraByName(name.c_str()); }
std::string CinematicContext::CurrentCamera() {
  const CameraDef* c = GetCameraManager().GetCurrentCamera();
  return c != nullptr ? c->GetName() : std::string();
}
bool CinematicContext::SelectPreferredOnboardCamera() { return GetCameraManager().SelectPreferredOnboardCamera(); }
int CinematicContext::CarCount() { return GetDynMan().GetVehicleCount(); }
// Scripts count places from 1 and the steward from 0, so the leader's place 1 becomes index 0.
int CinematicContext::CarAtPlace(int place) { return GetSteward().GetVehicleAtPlace(place - 1); }
int CinematicContext::PlayerSlot() {
  VehicleSlot* slot = GetDynMan().GetPlayerSlot();
  return slot != nullptr ? slot->GetSlotId() : -1;
}
int CinematicContext::ViewedSlot() {
  VehicleSlot* slot = GetDynMan().GetViewedSlot();
  return slot != nullptr ? slot->GetSlotId() : -1;
}
void CinematicContext::ViewCar(int slot) { GetDynMan().SetViewedVehicleBySlot(slot); }
void CinematicContext::PlayTrackIntro() { GetCommentary().PlayTrackIntro(); }
void CinematicContext::StopSpeech() { GetSpeechPlayer().StopAll(); }
float CinematicContext::FrameTime() { return static_cast<float>(GetVidMan().GetFrameTime()); }
int CinematicContext::Random15() { return static_cast<int>(GetRandom().Below(32768)); }
std::string CinematicContext::SceneFile() { return GetPlayerFile().scene.sceneFile.Get(); }
bool CinematicContext::GridSpot(int slot, Vec3f* position) {
  Vec3f orientation;
  return GetAIDatabase().GetGridSpot(slot, position, &orientation);
}
void CinematicContext::AddWalkCamera(CameraDef* camera) { GetCameraManager().AddCameraUnowned(camera); }
void CinematicContext::RemoveWalkCamera(CameraDef* camera) { GetCameraManager().RemoveCamera(camera); }
// On false the output position is left as it was.
bool CinematicContext::CarPosition(int slot, Vec3f* position) {
  VehicleSlot* car = GetDynMan().GetSlotById(slot);
  if (car == nullptr) return false;
  *position = car->GetVehicle().GetPosition();
  return true;
}
void CinematicContext::RequestHudPage(int page) { GetHudPages().RequestPage(page, true); }
void CinematicContext::AdvanceHudPage() { GetHudPages().AdvancePage(); }
void CinematicContext::PlayGridWalkSpeech() { GetCommentary().PlayGridWalkSpeech(); }
bool CinematicContext::IsSpeechPlaying() { return GetSpeechPlayer().IsPlaying(); }

// ===== Events =====

int CinematicEvent::TypeFromName(const char* name) {
  static constexpr struct {
    const char* name;
    int type;
  } kTypes[] = {{"CAMERA_ACQUIRE_CONTROL", kCameraAcquireControl},
                {"CAMERA_RELEASE_CONTROL", kCameraReleaseControl},
                {"CAMERA_SELECT", kCameraSelect},
                {"CAMERA_TARGET_SELECT", kCameraTargetSelect},
                {"CAMERA_SET_LAST", kCameraSetLast},
                {"COMMENTARY_START", kCommentaryStart},
                {"COMMENTARY_STOP", kCommentaryStop},
                {"FLY_OVER", kFlyOver},
                {"GRIDWALK", kGridWalk},
                {"WAIT", kWait},
                {"SCRIPT_END", kScriptEnd}};
  // A missing "Type" arrives as null, matches no entry and ends as kUnknown.
  for (const auto& t : kTypes) {
    if (Is(name, t.name)) return t.type;
  }
  return kUnknown;
}

// ===== The player =====

CinematicPlayer::CinematicPlayer() : tree_(std::make_unique<RecordTree>()) {}
// Defined here because the header only forward-declares RecordTree, and destroying the unique_ptr
// needs the complete type.
CinematicPlayer::~CinematicPlayer() = default;

void CinematicPlayer::SetContext(CinematicContext* context) { context_ = context; }

// A context given through SetContext wins and is not owned, so it must outlive its use here.
// Otherwise the running game's context is created on first need and kept.
CinematicContext& CinematicPlayer::Context() {
  if (context_ != nullptr) return *context_;
  if (!defaultContext_) defaultContext_ = std::make_unique<CinematicContext>();
  return *defaultContext_;
}

bool CinematicPlayer::LoadScripts() {
  std::string path = Context().SceneFile();
  const size_t dot = path.rfind('.');
  const size_t slash = path.find_last_of("\\/");
  // Only a dot after the last slash is an extension: "tracks\oval.scn" becomes "tracks\oval.cin",
  // while "v1.2\oval" becomes "v1.2\oval.cin".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot + 1);
  else path += '.';
  path += "cin";
  tree_->Clear();
  // script_ points into the tree, so it cannot outlive the tree's contents; SelectScript must be
  // called again after a load.
  script_ = nullptr;
  return tree_->Load(path.c_str());
}

bool CinematicPlayer::LoadScriptText(const std::string& text) {
  tree_->Clear();
  script_ = nullptr;
  return tree_->LoadText(text.c_str(), "script.cin");
}

// Gives back what the script took: the camera mode, the camera and the viewed car. Start does not
// zero the clocks, so a further script counts from zero only after this call.
void CinematicPlayer::Reset() {
  CinematicContext& context = Context();
  state_ = kIdle;
  eventClock_ = scriptClock_ = 0.0f;
  // A script that never acquired the cameras leaves their mode alone.
  if (acquired_) {
    context.SetScriptedCameras(false);
    acquired_ = false;
  }
  // CAMERA_SET_LAST changes this name, so a script can choose the camera it hands back to here.
  if (!lastCamera_.empty()) context.SelectCamera(lastCamera_);
  if (viewedAtStart_ >= 0) context.ViewCar(viewedAtStart_);
  originalCamera_.clear();
  lastCamera_.clear();
  viewedAtStart_ = -1;
  script_ = nullptr;
  event_ = CinematicEvent{};
}

// Null asks for the script's first event. Siblings with another name are passed over, so other
// records may stand between events.
const RecordNode* CinematicPlayer::NextEventRecord(const RecordNode* after) const {
  const RecordNode* n = after != nullptr ? after->NextSibling() : (script_ != nullptr ? script_->FirstChild() : nullptr);
  for (; n != nullptr; n = n->NextSibling()) {
    if (Is(n->GetName(), "CinematicEvent")) return n;
  }
  return nullptr;
}

// An unknown name leaves the player idle, while a script without events leaves it failed. Only the
// first event is parsed here; each later one is parsed when its predecessor is done, so its
// cameras and places reflect the race at that moment.
bool CinematicPlayer::SelectScript(const char* name) {
  state_ = kIdle;
  script_ = name != nullptr ? tree_->Find(name) : nullptr;
  if (script_ == nullptr) return false;
  state_ = kScriptChosen;
  if (!ParseEvent(NextEventRecord(nullptr))) {
    state_ = kFailed;
    return false;
  }
  return true;
}

// An empty result makes ParseEvent skip the event; a name the camera manager does not know gives
// one too.
std::string CinematicPlayer::ResolveCamera(const char* name) {
  CinematicContext& context = Context();
  if (name == nullptr || Is(name, "<none>") || Is(name, "<any trackside>")) return {};
  if (Is(name, "<original>")) return originalCamera_;
  if (Is(name, "<last>")) return lastCamera_;
  if (Is(name, "<player>")) {
    // Found by selecting it; the camera current before is selected again.
    const std::string before = context.CurrentCamera();
    if (!context.SelectPreferredOnboardCamera()) return {};
    const std::string onboard = context.CurrentCamera();
    if (!before.empty()) context.SelectCamera(before);
    return onboard;
  }
  return context.HasCamera(name) ? std::string(name) : std::string();
}

// False means only that there is no record, which Update takes as the end of the script. An
// unknown type or an unresolved target still returns true, already done and with no iterations, so
// the script moves on to the next event.
bool CinematicPlayer::ParseEvent(const RecordNode* record) {
  event_ = CinematicEvent{};
  event_.record = record;
  if (record == nullptr) return false;
  event_.type = CinematicEvent::TypeFromName(Value(record, "Type"));
  if (event_.type == CinematicEvent::kUnknown) {
    event_.state = CinematicEvent::kDone;
    event_.iterations = 0;
    return true;
  }
  event_.probability = Number(Value(record, "Probability"), 1.0f);
  const char* time = Value(record, "Time");
  // "+3" is relative and "3" absolute, both with time 3. Without a "Time" the event is relative
  // with time 0, due at once.
  event_.timeMode = time == nullptr || time[0] == '+' ? CinematicEvent::kTimeRelative : CinematicEvent::kTimeAbsolute;
  event_.time = Number(time != nullptr && time[0] == '+' ? time + 1 : time, 0.0f);
  // Counts from the file are clamped before they become integers.
  const float iterations = Number(Value(record, "Iterations"), 1.0f);
  // Fractions are cut and the result is at least 1: "2.7" gives 2, "0" and "-3" give 1, and "5e9"
  // gives 1000000.
  event_.iterations = iterations >= 1.0f ? static_cast<int>(std::min(iterations, kMaxIterations)) : 1;
  // Only "no", in either case, turns the wait off; a missing value leaves it on.
  event_.wait = !Is(Value(record, "Wait"), "no");
  bool ready = true;
  switch (event_.type) {
    case CinematicEvent::kCameraSelect:
    case CinematicEvent::kCameraSetLast:
      event_.camera = ResolveCamera(Value(record, "Camera"));
      ready = !event_.camera.empty();
      break;
    case CinematicEvent::kCameraTargetSelect: {
      const char* position = Value(record, "Position");
      // "Position" takes precedence over "Driver". The range is checked before the cast, so in a
      // field of 20 "2.9" picks place 2, while "25" leaves the argument at -1 and the event is
      // skipped.
      if (position != nullptr) {
        const float place = Number(position, 0.0f);
        if (place >= 1.0f && place <= static_cast<float>(Context().CarCount())) {
          event_.argument = Context().CarAtPlace(static_cast<int>(place));
        }
      } else if (Is(Value(record, "Driver"), "<PLAYER>")) {
        event_.argument = Context().PlayerSlot();
      }
      ready = event_.argument >= 0;
      break;
    }
    case CinematicEvent::kCommentaryStart: {
      static constexpr const char* kWords[] = {"GREETING", "WELCOME_TO_COUNTRY", "TRACK_INFO", "WEATHER", "CROWD"};
      const char* word = Value(record, "Commentary");
      // The index in the table is the commentary number, so the order matters: "TRACK_INFO" must
      // stay at 2 to match kTrackInfo.
      for (int i = 0; i < 5; ++i) {
        if (Is(word, kWords[i])) event_.argument = i;
      }
      ready = event_.argument >= 0;
      break;
    }
    default:
      break;
  }
  event_.state = ready ? CinematicEvent::kReady : CinematicEvent::kDone;
  // With iterations left, Update's done step would make the event ready again.
  if (!ready) event_.iterations = 0;
  return true;
}

// Needs a successful SelectScript first; an idle, failed or ended player returns false. Calling it
// while running changes nothing, so the recorded camera and car stay those from before the script.
// Clearing finished_ lets Finish do its work again.
bool CinematicPlayer::Start() {
  if (state_ < kFailed || state_ > kEnded) state_ = kFailed;
  if (state_ == kRunning) return true;
  if (state_ != kScriptChosen && state_ != 3) return false;
  originalCamera_ = lastCamera_ = Context().CurrentCamera();
  viewedAtStart_ = Context().ViewedSlot();
  finished_ = false;
  state_ = kRunning;
  return true;
}

// Moves the current event from ready to waiting to done, then parses the next. Time is added once
// per call, but several transitions may follow in the same frame.
int CinematicPlayer::Update() {
  if (state_ != kRunning) return state_;
  CinematicContext& context = Context();
  const float frame = context.FrameTime();
  eventClock_ += frame;
  scriptClock_ += frame;
  // The cap bounds the work in one frame. A plain event that is due takes three transitions, so
  // with a cap of 10 three can complete in one call and the rest follow in later frames.
  for (int n = 0; n < kMaxTransitions && state_ == kRunning; ++n) {
    CinematicEvent& e = event_;
    if (e.state == CinematicEvent::kReady) {
      if (e.iterations <= 0) {
        e.state = CinematicEvent::kDone;
        continue;
      }
      // The draw is scaled to about 0..1. With probability 0.5 a draw of 16383 gives 0.49998 and
      // runs, while 16384 gives 0.50002 and does not; probability 0 never runs.
      const bool runs = static_cast<float>(context.Random15()) * kRandomScale < e.probability;
      // A failed draw uses up an iteration as well, so "Iterations" counts attempts, not runs.
      e.iterations = std::max(0, e.iterations - 1);
      if (!runs) {
        e.state = CinematicEvent::kDone;
        continue;
      }
      // The walk starts before the event's time is due, though it is stepped only from then on.
      // walking_ records that a stop is owed, whichever way the script ends.
      if (e.type == CinematicEvent::kGridWalk) {
        context.StartGridWalk();
        walking_ = true;
      }
      e.state = CinematicEvent::kWaiting;
      continue;
    }
    if (e.state == CinematicEvent::kWaiting) {
      // Not due yet: the event stays waiting and is tested again next frame.
      if (e.time > eventClock_) break;
      // A break inside the switch leaves only the switch, so this flag carries the request to
      // leave the loop.
      bool stop = false;
      switch (e.type) {
        case CinematicEvent::kCameraAcquireControl:
        case CinematicEvent::kCameraReleaseControl: {
          if (!context.HasCameraManager()) {
            state_ = kFailed;
            return state_;
          }
          const bool acquire = e.type == CinematicEvent::kCameraAcquireControl;
          // A release without an earlier acquire does not touch the camera mode.
          if (acquire || acquired_) context.SetScriptedCameras(acquire);
          acquired_ = acquire;
          break;
        }
        case CinematicEvent::kCameraSelect:
          context.SelectCamera(e.camera);
          break;
        case CinematicEvent::kCameraTargetSelect:
          context.ViewCar(e.argument);
          break;
        case CinematicEvent::kCameraSetLast:
          lastCamera_ = e.camera;
          break;
        case CinematicEvent::kCommentaryStart:
          if (e.argument == CinematicEvent::kTrackInfo) context.PlayTrackIntro();
          break;
        case CinematicEvent::kCommentaryStop:
          // Stops the cue a COMMENTARY_START began, so a script never stays on it.
          context.StopSpeech();
          break;
        case CinematicEvent::kGridWalk:
          // An unfinished walk keeps the event waiting, so it is stepped once per frame until it
          // reports finished.
          if (!context.StepGridWalk()) stop = true;
          break;
        case CinematicEvent::kWait:
          // Returns at once, so the event after a WAIT begins no earlier than the next Update.
          e.state = CinematicEvent::kDone;
          return state_;
        case CinematicEvent::kScriptEnd:
          state_ = kEnded;
          break;
        default:
          break;
      }
      if (stop) break;
      e.state = CinematicEvent::kDone;
      if (state_ != kRunning) break;
      continue;
    }
    // Done.
    if (e.type == CinematicEvent::kGridWalk && walking_) {
      context.StopGridWalk();
      walking_ = false;
    }
    // Decides what the next event's time counts from. If A runs at 2 and B has time 5, B comes 5
    // after A when A waits, but only 3 after it when A has "Wait" set to "no".
    if (e.wait) eventClock_ = 0.0f;
    // The same event goes round again with a new draw, and its time is compared with the event
    // clock afresh.
    if (e.iterations > 0) {
      e.state = CinematicEvent::kReady;
      continue;
    }
    // A script that runs out of events has ended, as one that reaches SCRIPT_END.
    if (!ParseEvent(NextEventRecord(e.record))) state_ = kEnded;
  }
  if (state_ == kEnded && walking_) {
    context.StopGridWalk();
    walking_ = false;
  }
  return state_;
}

// Returns true once and then false until Start arms it again, so repeated calls do not change the
// cameras twice. A walk still under way is stopped even when the rest was already done.
bool CinematicPlayer::Finish() {
  CinematicContext& context = Context();
  if (walking_) {
    context.StopGridWalk();
    walking_ = false;
  }
  if (finished_) return false;
  // Copied because Reset clears originalCamera_. Reset selects the last camera, and the original
  // one chosen afterwards takes its place.
  const std::string original = originalCamera_;
  context.StopSpeech();
  Reset();
  if (!original.empty()) {
    context.SelectCamera(original);
  } else {
    // No camera was recorded at the start, so the onboard one is the fallback.
    context.SelectPreferredOnboardCamera();
  }
  finished_ = true;
  return true;
}

// Created on the first call and shared by each caller, so a script selected through one is the
// script the others see.
CinematicPlayer& GetCinematicPlayer() {
  static CinematicPlayer player;
  return player;
}
