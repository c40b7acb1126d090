// Steward: the lifecycle, the session clock, the race start, the running order, the track
// sections and the lights. The results file is in results_file.cpp.
#include "race/steward.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/ai_db.h"
#include "audio/commentary.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/actor/actor_registry.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/probe/probe_table.h"
#include "engine/gfx/scene/scene.h"
#include "engine/math/math_routines.h"
#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "engine/util/record_tree.h"
#include "engine/util/safe_snprintf.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "player/career_history.h"
#include "player/plrfile.h"
#include "presentation/camera_cinematic.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "replay/replay.h"
#include "shell/call_log.h"
#include "shell/controls.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/hwinput.h"
#include "shell/input_devices.h"
#include "shell/message_log.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_slot.h"

using namespace race;

namespace {

constexpr float kMphToMs = 0.44704f;
constexpr float kPreSessionStart = 5.0f;
constexpr float kReconnaissanceEnd = 1800.0f;
constexpr float kReconnaissanceWithWalkEnd = 1500.0f;
constexpr float kPitCloseAfterStart = 900.0f;
constexpr float kWalkthroughLength = 300.0f;
constexpr float kDefaultDuration = 3600.0f;
constexpr float kLightsLead = 3.0f;
constexpr float kNetworkLightsLead = 1.5f;
constexpr float kNetworkStartClock = 31.0f;
constexpr float kSkipScriptElapsed = 1.5f;
constexpr const char* kPreRaceScript = "PreRacePresentation";
constexpr double kSectionResend = 5.0;
constexpr double kGapInterval = 1.0;
constexpr int kForcedOrderEvery = 16;
constexpr int kSectionsPerEvent = 16;
constexpr int kScanSpace = 57;
constexpr int kPracticeWithoutMode = 4;
constexpr int kChampionshipMode = 4;
constexpr int kRunningOrderHeader = 13;

// Missing race-control lights and polygons: a track without them races without those
// lights or line crossings, which the trace reports.
constexpr int kMissingObjectLevel = 1;

const char* const kSkipMessage = "Press SPACE To Skip Pace Lap";
const char* const kTrackOrderMessage = "Withholding Green Flag Until Track Order";

// Each car's nearest-waypoint hint for its lap distance, and the last pit line its probes
// reported with the time of that report. The nearest-waypoint search answers the same for the
// same position and hint, so the last question and its answer are kept: a car standing still
// (the parked pace car, a stopped car) is not searched for again every frame.
struct CrossingTrack {
  const Waypoint* hint = nullptr;
  Vec3f askedPosition;
  const Waypoint* askedHint = nullptr;
  Waypoint* answer = nullptr;
  int pitLine = 0;
  double pitTime = 0.0;
};

// A car's probes reach across a line for two or three contact passes, and several probes hit
// it in each: a report of the pit line the car reported last, within this long of it, is the
// same crossing.
constexpr double kPitRepeatWindow = 1.0;
CrossingTrack gTracks[DynMan::kSlots];

template <typename Apply>
void ForEachCar(Apply apply) {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetListEntry(i)) apply(*slot);
  }
}

VehicleSlot* PaceCarSlot() { return GetDynMan().GetPaceCar(0); }

// The record value as a float, false when absent or not a number.
bool ReadFloat(const RecordNode* record, const char* key, float* out) {
  const RecordNode* node = record != nullptr ? record->FindChild(key) : nullptr;
  if (node == nullptr || !node->HasValue()) return false;
  char* end = nullptr;
  const float v = std::strtof(node->GetValue(), &end);
  if (end == node->GetValue()) return false;
  *out = v;
  return true;
}

const char* ReadText(const RecordNode* record, const char* key) {
  const RecordNode* node = record != nullptr ? record->FindChild(key) : nullptr;
  return node != nullptr && node->HasValue() ? node->GetValue() : nullptr;
}

// The current race's record under "SeasonRaces": by scene name, then the profile's track.
const RecordNode* CurrentSeasonRace() {
  const RecordNode* races = GetGameDatabase().Find("SeasonRaces");
  if (races == nullptr) return nullptr;
  char name[64] = {};
  if (const SceneEntry* scene = GetSceneList().GetCurrent()) SafeSnprintf(name, sizeof name - 1, "%s", scene->name);
  const RecordNode* race = name[0] != '\0' ? races->FindChild(name) : nullptr;
  if (race == nullptr) {
    const char* track = GetPlayerFile().GetCurrentTrackName();
    if (track != nullptr && track[0] != '\0') race = races->FindChild(track);
  }
  return race;
}

// A speed key in miles per hour: positive and finite, or the value stays.
void ReadSpeed(const RecordNode* record, const char* key, float* out) {
  float mph = 0.0f;
  if (!ReadFloat(record, key, &mph)) return;
  const float ms = mph * kMphToMs;
  if (std::isfinite(ms) && ms > 0.0f) {
    *out = ms;
  } else {
    TRACE(1, "Steward: %s %s is not a positive speed; keeping %f", key, ReadText(record, key), *out);
  }
}

}  // namespace

Steward& GetSteward() {
  static Steward manager;
  return manager;
}

// ===== Lights =====

// The state is shown as that frame of each instance's sections whose material's first stage
// has frames (one per state); an instance without such a material looks the same in every
// state.
void StewardLight::SetState(int state) {
  state_ = state;
  for (Instance* instance : {light_, glow_}) {
    if (instance == nullptr) continue;
    instance->SetDisplayState(state);
    instance->SetTextureFrame(instance->GetDisplayState(), nullptr, 0);
  }
}

// ===== Lifecycle =====

void Steward::Setup() {
  TRACE(2, "Entered Steward::Setup()");
  // The registry keeps the first registration of a name (the same callbacks).
  EngineCore::AddActor("VEHICLE", VehicleActor, 0);
  EngineCore::AddResponse("TIMING", TimingResponse, 0);
  EngineCore::AddResponse("PITSTOP", PitResponse, 0);
}

int Steward::VehicleActor(ActorDispatch* /*record*/) { return 0; }

namespace {
// The car whose instance acts in a dispatch.
VehicleSlot* ActingCar(const ActorDispatch* record) {
  if (record == nullptr || record->acting == nullptr) return nullptr;
  DynMan& dyn = GetDynMan();
  for (int id = 0; id < DynMan::kSlots; ++id) {
    VehicleSlot* slot = dyn.GetSlotById(id);
    if (slot != nullptr && slot->GetVehicle().GetGraphics().GetRootInstance() == record->acting) return slot;
  }
  return nullptr;
}

int PolygonId(const ActorDispatch* record) {
  uint32_t value = 0;
  if (record->met != nullptr) record->met->GetSpecial(&value, 0x800);
  return static_cast<int32_t>(value);
}

// When the car crossed the met line: from the first of its probes that hit the line (the
// probes keep their hits while the dispatch runs), else the car's own time.
float CrossingTime(const Vehicle& car, const Instance* line) {
  if (const Instance* root = car.GetGraphics().GetRootInstance()) {
    ProbeHitRecord hit;
    for (int p = 0; p < Vehicle::kProbes; ++p) {
      if (root->GetProbeHit(p, &hit) != 0 && hit.target == line) return car.GetLineCrossingTime(hit);
    }
  }
  return static_cast<float>(car.GetLastStepTime());
}

}  // namespace

int Steward::TimingResponse(ActorDispatch* record) {
  VehicleSlot* slot = ActingCar(record);
  if (slot == nullptr) return 0;
  GetSteward().OnTimingCrossing(*slot, PolygonId(record), CrossingTime(slot->GetVehicle(), record->met));
  return 0;
}

int Steward::PitResponse(ActorDispatch* record) {
  VehicleSlot* slot = ActingCar(record);
  if (slot == nullptr) return 0;
  const int id = PolygonId(record);
  CrossingTrack& track = gTracks[slot->GetSlotId()];
  const double now = slot->GetVehicle().GetLastStepTime();
  if (track.pitLine == id && now >= track.pitTime && now - track.pitTime < kPitRepeatWindow) return 0;
  track.pitLine = id;
  track.pitTime = now;
  GetSteward().OnPitCrossing(*slot, id);
  return 0;
}

int Steward::QuickRaceFirstSession(int runSessions) {
  // The weekend the player chose: every session from practice, qualifying first, or the race.
  constexpr int kRunAll = 0, kRunQualifyAndRace = 1;
  if (runSessions == kRunAll) return kPracticeWithoutMode;
  return runSessions == kRunQualifyAndRace ? kQualifying : kRace;
}

int Steward::Init() {
  TRACE(2, "Entered Steward::Init()");
  FindLights();
  FindPolygons();
  const float lap = GetAIDatabase().GetLapLength();
  SetSectionCount(lap > 0.0f ? static_cast<int>(lap * 0.005f + 1.0f) : 0);
  // The first session by game mode.
  Game& game = GetGame();
  switch (GameMode()) {
    case 1: game.SetSession(kTesting); break;
    case 2: game.SetSession(QuickRaceFirstSession(RunSessions())); break;
    case 5: game.SetSession(kPracticeWithoutMode); break;
    case 6:
      if (IsAuthoritative()) game.SetSession(kDrivingSchool);
      break;
    default: break;
  }
  // A missing "Track Type" leaves the track a speedway.
  roadCourse_ = false;
  if (const char* type = ReadText(CurrentSeasonRace(), "Track Type")) roadCourse_ = AsciiEqualNoCase(type, "Road Course");
  // The pre-race show's jet comes with the track scene.
  GetOptions().LoadJetFlyover();
  return 0;
}

void Steward::FindLights() {
  Scene* scene = GetVidMan().GetTrackScene();
  auto find = [scene](const char* name) -> Instance* {
    Instance* found = scene != nullptr ? scene->FindInstance(name) : nullptr;
    return found;
  };
  auto bind = [&](StewardLight& light, const char* lightName, const char* glowName) {
    Instance* l = find(lightName);
    Instance* g = find(glowName);
    if (l == nullptr) TRACE(kMissingObjectLevel, "Could not find light \"%s\"", lightName);
    if (g == nullptr) TRACE(kMissingObjectLevel, "Could not find glow \"%s\"", glowName);
    light.Bind(l, g);
  };
  bind(startLights_, "STLITE", "STGLOW");
  bind(pitLight2_, "PTLIT02", "PTGLOW02");
  bind(pitLight1_, "PTLIT01", "PTGLOW01");
  cautionLights_.clear();
  if (scene == nullptr) return;
  // The scene reader keeps names in upper case, so the caution lights' names are matched
  // without regard to case (a case-sensitive search for "Caution_Light" found none).
  static const char kCaution[] = "Caution_Light";
  for (int i = 0; i < scene->GetInstanceCount(); ++i) {
    Instance* instance = scene->GetInstance(i);
    if (instance == nullptr) continue;
    char name[128];
    instance->GetName(name, sizeof name);
    const char* at = FindNoCase(name, kCaution);
    if (at == nullptr) continue;
    // Its glow carries the light's number, in the scene's upper case.
    char glowName[160];
    SafeSnprintf(glowName, sizeof glowName - 1, "%s%s", "Caution_Glow", at + sizeof kCaution - 1);
    Instance* glow = find(AsciiUpperInPlace(glowName));
    if (glow == nullptr) TRACE(kMissingObjectLevel, "Could not find glow \"%s\"", glowName);
    StewardLight light;
    light.Bind(instance, glow);
    cautionLights_.push_back(light);
  }
  // Pit light 1's lap distance: the main-path waypoint nearest its instance.
  pitLight1Distance_ = 0.0f;
  if (Instance* l = pitLight1_.GetLight()) {
    if (const Waypoint* w = GetAIDatabase().FindNearestWaypoint(l->Position())) pitLight1Distance_ = w->pathDistance;
  }
}

void Steward::FindPolygons() {
  static const struct {
    const char* name;
    int id;
    const char* missing;
  } kPolygons[] = {
      {"XPITIN", kPitInLine, "No pit-in poly found"},     {"XPITOUT", kPitOutLine, "No pit-out poly found"},
      {"XPITBAD", kPitBadLine, nullptr},                  {"XFINISH", kFinishLine, "No finish poly found"},
      {"XSECTOR1", kSector1Line, "No sector 1 poly found"}, {"XSECTOR2", kSector2Line, "No sector 2 poly found"},
  };
  Scene* scene = GetVidMan().GetTrackScene();
  for (int i = 0; i < 6; ++i) {
    Instance* p = scene != nullptr ? scene->FindInstance(kPolygons[i].name) : nullptr;
    polygons_[i] = p;
    if (p != nullptr) {
      p->SetSpecial(static_cast<uint32_t>(kPolygons[i].id), 0x800);
    } else if (kPolygons[i].missing != nullptr) {
      TRACE(kMissingObjectLevel, "%s", kPolygons[i].missing);
    }
  }
}

Instance* Steward::GetLinePolygon(int id) const {
  static const int kIds[] = {kPitInLine, kPitOutLine, kPitBadLine, kFinishLine, kSector1Line, kSector2Line};
  for (int i = 0; i < 6; ++i) {
    if (kIds[i] == id) return polygons_[i];
  }
  return nullptr;
}

void Steward::ReadSessionKeys() {
  const char* key = GetSessionName(GetGame().GetSession(), false);
  const int session = GetGame().GetSession();
  const RecordNode* records[2] = {GetGameDatabase().Find("DefaultScoring"), CurrentSeasonRace()};
  char name[64];
  for (const RecordNode* record : records) {
    if (record == nullptr) continue;
    ReadSpeed(record, "FormationSpeedMPH", &formationSpeed_);
    ReadSpeed(record, session == kWarmup || session == kRace ? "RacePitMPH" : "NormalPitMPH", &pitRoadSpeedLimit_);
    SafeSnprintf(name, sizeof name - 1, "%sDay", key);
    if (const char* day = ReadText(record, name)) SafeSnprintf(dayName_, sizeof dayName_ - 1, "%s", day);
    SafeSnprintf(name, sizeof name - 1, "%sStart", key);
    if (const char* start = ReadText(record, name)) {
      int hours = 0, minutes = 0;
      float seconds = 0.0f;
      const int n = std::sscanf(start, "%d:%d:%f", &hours, &minutes, &seconds);
      if (n >= 2 && hours >= 0 && hours < 48 && minutes >= 0 && minutes < 60) {
        if (n < 3 || !(seconds >= 0.0f && seconds < 60.0f)) seconds = 0.0f;
        timeOfDay_ = static_cast<float>(hours * 3600 + minutes * 60) + seconds;
      }
    }
  }
}

namespace {

// Chooses the race's pre-race show; false when the scene has no such script. It starts
// playing when the race reaches its walkthrough. `showScene` names the scene whose scripts
// the show player holds: they are read again only when it changes.
bool ChoosePreRaceShow(std::string* showScene) {
  CinematicPlayer& show = GetCinematicPlayer();
  if (show.IsRunning()) show.Finish();
  const std::string scene = show.Context().SceneFile();
  if (scene != *showScene) {
    *showScene = scene;
    show.LoadScripts();
  }
  return show.SelectScript(kPreRaceScript);
}

// Plays the chosen show's frame: started on its first one.
void PlayShow() {
  CinematicPlayer& show = GetCinematicPlayer();
  if (show.GetState() == CinematicPlayer::kScriptChosen) show.Start();
  if (show.IsRunning()) show.Update();
}

// Ends the show: one that played gives the cameras, the viewed car and the speech back to
// the player; one that never started is only put aside, touching nothing.
void FinishShow(bool* running) {
  if (!*running) return;
  *running = false;
  LogCall("CinematicScript::Finish");
  CinematicPlayer& show = GetCinematicPlayer();
  if (show.GetState() == CinematicPlayer::kScriptChosen) {
    show.Reset();
  } else {
    show.Finish();
  }
}

// True once a show that played is over (at its SCRIPT_END, its last event or a failure).
bool ShowEnded(bool running) {
  const CinematicPlayer& show = GetCinematicPlayer();
  return running && show.GetState() != CinematicPlayer::kScriptChosen && !show.IsRunning();
}

}  // namespace

void Steward::Restart() {
  TRACE(2, "Entered Steward::Restart()");
  GetOptions().ResetJetFlyover();
  resultsEligible_ = resultsWritten_ = skipRequested_ = presentationRunning_ = greenGiven_ = restartHeld_ = false;
  leftCars_.clear();
  flaggedCars_ = 0;
  tracedPhase_ = -1;
  raceLengthFactor_ = 1.0f;
  gapTime_ = 0.0;
  runningOrderTimer_ = 0.0f;
  sendCounter_ = 0;
  sectionResendTimer_ = kSectionResend;
  lineupTimer_ = 1.0f;
  startLights_.SetState(0);
  pitLight2_.SetState(kPitOpen);
  pitLight1_.SetState(kPitClosed);
  ClearSectionStates();
  std::memset(sentSectionStates_, 0, sizeof sentSectionStates_);
  startLightsTime_ = kNever;
  greenTime_ = kNever;
  cautionPhase_ = 0;
  cautionLength_ = 5;
  debrisCount_ = 0;
  incidentGroup_ = 0;
  cautionStartDistance_ = 0.0f;
  restartTime_ = -1.0f;
  paceLapSpoken_ = false;
  disabledCars_ = disabledSeen_ = 0;
  GetCautionLineup().Clear();
  // Every car starts the session off pit road: the pit-lane flag is cleared only as a car
  // leaves pit road, so a car that ended the last session there kept it and was taken for a
  // car in the pits (no incident, no line-up under caution) until it next drove pit road.
  // The cars' placement that follows sets it again for a car that starts on pit road.
  DynMan& dyn = GetDynMan();
  for (int id = 0; id < DynMan::kSlots; ++id) {
    if (VehicleSlot* slot = dyn.GetSlotById(id)) slot->GetVehicle().SetPitLaneFlag(0);
  }
  leaderLaps_ = 0;
  newLapFlag_ = false;
  pitExitWarning_ = false;
  formationSpeed_ = kDefaultSpeed;
  pitRoadSpeedLimit_ = kDefaultSpeed;
  SafeSnprintf(dayName_, sizeof dayName_ - 1, "%s", "Wednesday");
  timeOfDay_ = 9.0f * 3600.0f;
  for (CrossingTrack& t : gTracks) t = CrossingTrack();
  lastStepTime_ = -1.0f;
  ReadSessionKeys();

  Game& game = GetGame();
  const int session = game.GetSession();
  char key[64];
  const char* keyName = GetSessionName(session, false);
  const RecordNode* race = CurrentSeasonRace();
  if (session == kTesting || session == kDrivingSchool) {
    game.SetSessionPhase(kPhaseGreen);
    raceLength_ = kNoLapLimit;
    startTime_ = 0.0f;
    endTime_ = kNever;
    pitLight1_.SetState(kPitOpen);
  } else if (session >= 1 && session <= kWarmup) {
    game.SetSessionPhase(kPhaseBefore);
    startTime_ = kPreSessionStart;
    pitLight1_.SetState(kPitClosed);
    float duration = session == kQualifying ? kNever : kDefaultDuration;
    float minutes = 0.0f;
    SafeSnprintf(key, sizeof key - 1, "%sDuration", keyName);
    if (ReadFloat(race, key, &minutes) && std::isfinite(minutes) && minutes > 0.0f) duration = minutes * 60.0f;
    raceLength_ = session == kQualifying ? QualifyLaps() : kNoLapLimit;
    float laps = 0.0f;
    SafeSnprintf(key, sizeof key - 1, "%sLaps", keyName);
    if (ReadFloat(race, key, &laps) && laps >= 1.0f && laps < 1e9f) raceLength_ = static_cast<int>(laps);
    endTime_ = duration >= kNever ? kNever : startTime_ + duration;
  } else if (session == kRace) {
    LogCall("CinematicScript::Start(PreRacePresentation)");
    presentationRunning_ = ChoosePreRaceShow(&showScene_);
    raceLength_ = RaceLaps();
    float laps = 0.0f;
    SafeSnprintf(key, sizeof key - 1, "%sLaps", keyName);
    if (ReadFloat(race, key, &laps) && laps >= 0.0f && laps < 1e9f) {
      raceLengthFactor_ = (laps + 1.0f) / static_cast<float>(raceLength_ + 1);
    }
    startTime_ = 0.0f;
    endTime_ = kNever;
    if (Reconnaissance()) {
      game.SetSessionPhase(kPhaseBefore);
      startTime_ = kPreSessionStart;
      endTime_ = GridWalkthrough() ? kReconnaissanceWithWalkEnd : kReconnaissanceEnd;
    } else if (GridWalkthrough()) {
      game.SetSessionPhase(kPhaseWalkthrough);
      endTime_ = kWalkthroughLength;
    } else if (FormationLap()) {
      // The formation lap as the only start option: the grid's 30 s count from the session's
      // start.
      game.SetSessionPhase(kPhaseFormation);
      endTime_ = 0.0f;
    } else {
      game.SetSessionPhase(kPhaseCountdown);
      startTime_ = endTime_ = startLightsTime_ = kNever;
    }
    pitLight1_.SetState(kPitClosed);
    GetCautionLineup().Clear();
  }
  qualifyingCar_ = -1;
  const int count = GetDynMan().GetVehicleCount();
  if (session == kQualifying && !IsNetworkGame() && count > 0) {
    int pick = static_cast<int>(GetSimulationRandom().Below(static_cast<uint32_t>(count)));
    VehicleSlot* slot = GetDynMan().GetListEntry(pick);
    if (slot != nullptr && slot->GetVehicle().GetControlMode() != kModeSimplified) pick = (pick + 1) % count;
    qualifyingCar_ = pick;
  }
  std::memset(places_, kEmptyPlace, sizeof places_);
  for (StewardLight& light : cautionLights_) light.SetState(0);
  phaseTime_ = Now();
}

void Steward::ResetForPhase() {
  runningOrderTimer_ = 0.0f;
  sendCounter_ = 0;
  gapTime_ = 0.0;
  sectionResendTimer_ = kSectionResend;
  lineupTimer_ = 1.0f;
  phaseTime_ = Now();
}

void Steward::Update() {
  Game& game = GetGame();
  if (game.IsPaused() || GetReplay().IsPlayingBack()) {
    if (GetReplay().IsPlayingBack()) startLights_.SetState(0);
    return;
  }
  // A skip request: the skip key pressed while no menu is up. The next step takes it.
  if (GetHWInput().GetKeyboard().GetKeyState(kScanSpace) & kKeyEvent) skipRequested_ = true;
  CheckRestartControl();
  // The pre-race show is seen, so it plays one frame's time a frame, on every machine.
  if (presentationRunning_ && game.GetSession() == kRace && game.GetSessionPhase() == kPhaseWalkthrough) PlayShow();
  // The front end's race bookkeeping: the winner's finish timer and the jet's flight.
  GetOptions().UpdateFinishTimer();
  UpdatePitLight();
  GetCommentary().UpdateSpotter();
}

bool Steward::RestartControlAsks(const RestartControlState& s) {
  if (!s.pressed || !s.authoritative || s.networkGame || s.playingBack || s.session != kRace) return false;
  if (s.phase != kPhaseFormation && (s.phase < kPhaseGreen || s.phase > kPhaseCheckered)) return false;
  return !s.requestStanding && !s.monitor;
}

void Steward::CheckRestartControl() {
  Game& game = GetGame();
  Options& options = GetOptions();
  RestartControlState s;
  s.pressed = GetHWInput().IsControlPressed(kControlRestartRace);
  s.authoritative = IsAuthoritative();
  s.networkGame = IsNetworkGame();
  s.playingBack = GetReplay().IsPlayingBack();
  s.session = game.GetSession();
  s.phase = game.GetSessionPhase();
  s.requestStanding = options.IsRestartRequested();
  s.monitor = options.IsMonitorMode();
  if (RestartControlAsks(s)) options.RequestRestart();
}

void Steward::Step() {
  Game& game = GetGame();
  if (game.IsPaused() || GetReplay().IsPlayingBack()) return;
  const float now = Now();
  UpdateSessionClock();
  UpdateLapDistances();
  if (IsAuthoritative()) {
    if (stateChanged_) RepostRaceState();
    NoteDisabledCars();
    if (game.GetSession() == kRace) UpdateStart(now);
    const int phase = game.GetSessionPhase();
    if (phase >= kPhaseGreen) {
      if (endTime_ < kNever && now >= 0.5f * (startTime_ + endTime_)) resultsEligible_ = true;
      UpdateRunningOrder(false);
      if (game.GetSession() == kRace) {
        GetPaceCar().Update();
        UpdateGaps(now);
        UpdateSections(now);
      }
    }
  }
  if (game.GetSession() == kRace) {
    // Each step of the start (walkthrough, formation, countdown, green, flag) once.
    if (game.GetSessionPhase() != tracedPhase_) {
      tracedPhase_ = game.GetSessionPhase();
      TRACE(2, "Race session phase %d", tracedPhase_);
    }
    TraceFinishers();
    WriteNetworkRaceResults();
  }
  // The players' rule checks: every other car here, the player's car from DynMan's tick.
  const float interval = lastStepTime_ >= 0.0f ? now - lastStepTime_ : 0.0f;
  ForEachCar([&](VehicleSlot& slot) {
    if (!slot.IsDrivenByPlayer()) slot.GetStatus().CheckRules(interval, slot.GetVehicle().GetControlMode());
  });
  lastStepTime_ = now;
}

void Steward::TraceFinishers() {
  ForEachCar([&](VehicleSlot& slot) {
    const int id = slot.GetSlotId();
    if (id < 0 || id >= 32 || slot.GetStatus().finishState != VehicleStatus::kFinished) return;
    const uint32_t bit = 1u << id;
    if ((flaggedCars_ & bit) != 0) return;
    flaggedCars_ |= bit;
    TRACE(2, "Car %d took the chequered flag", slot.GetCarNumber());
  });
}

void Steward::WriteNetworkRaceResults() {
  if (resultsWritten_ || !IsNetworkGame() || !resultsEligible_ || GetDynMan().GetVehicleCount() == 0 || !AllCarsFinished()) {
    return;
  }
  resultsWritten_ = true;
  const std::string path = WriteResultsFile();
  if (!path.empty()) TRACE(2, "Race results written to %s", path.c_str());
}

void Steward::Post() {
  TRACE(2, "Entered Steward::Post()");
  if (!resultsWritten_) WriteResultsFile();
  resultsWritten_ = false;
  leftCars_.clear();
  FinishShow(&presentationRunning_);
  SetSectionCount(0);
  // The session's result goes into the player's history, except in a championship, whose
  // front end records the race itself.
  if (GameMode() != kChampionshipMode) {
    CareerHistory& history = GetPlayerFile().GetCareerHistory();
    // A race left before its green flag was never run: no start to count.
    if (GetGame().GetSession() == kRace && !greenGiven_) history.SetRaceCounts(false);
    history.RecordRaceResult();
  }
  ForEachCar([](VehicleSlot& slot) { slot.GetStatus().Free(); });
}

// ===== Session clock =====

void Steward::UpdateSessionClock() {
  Game& game = GetGame();
  const int session = game.GetSession();
  const int phase = game.GetSessionPhase();
  const float now = Now();
  if (session >= 1 && session <= kWarmup) {
    if (phase == kPhaseBefore && now >= startTime_) {
      game.SetSessionPhase(kPhaseGreen);
      pitLight1_.SetState(kPitOpen);
    } else if (phase == kPhaseGreen && now >= endTime_) {
      game.SetSessionPhase(kPhaseCheckered);
      pitLight1_.SetState(kPitClosed);
    } else if (phase == kPhaseRed && endTime_ < kNever) {
      endTime_ += static_cast<float>(DynMan::kFieldStep);
    }
  } else if (session == kRace) {
    UpdateRaceClock(now);
  }
}

void Steward::UpdateRaceClock(float now) {
  Game& game = GetGame();
  switch (game.GetSessionPhase()) {
    case kPhaseBefore:
      if (now >= startTime_) {
        game.SetSessionPhase(kPhaseReconnaissance);
        pitLight1_.SetState(kPitOpen);
      }
      break;
    case kPhaseReconnaissance:
      if (now >= startTime_ + kPitCloseAfterStart) pitLight1_.SetState(kPitClosed);
      if (now >= endTime_) {
        if (GridWalkthrough()) {
          endTime_ += kWalkthroughLength;
          game.SetSessionPhase(kPhaseWalkthrough);
        } else if (FormationLap()) {
          game.SetSessionPhase(kPhaseFormation);
        } else {
          startTime_ = endTime_ = startLightsTime_ = kNever;
          game.SetSessionPhase(kPhaseCountdown);
        }
      }
      break;
    case kPhaseWalkthrough:
      // The show plays on every machine, frame by frame (Update); race control moves the
      // race on at its end.
      if (now >= endTime_) {
        if (FormationLap()) {
          game.SetSessionPhase(kPhaseFormation);
        } else {
          startTime_ = endTime_ = startLightsTime_ = kNever;
          game.SetSessionPhase(kPhaseCountdown);
        }
        AdvancePreRaceShow();
      }
      break;
    case kPhaseFormation:
      FinishShow(&presentationRunning_);
      // The player's car keeps its order on the pace lap, whoever drives it.
      if (!GetNetComm().IsDedicatedServer()) {
        TakePlayerForPaceLap();
        CheckPlayerOrder();
      }
      break;
    case kPhaseCountdown:
      FinishShow(&presentationRunning_);
      if (startLightsTime_ < kNever && greenTime_ < kNever) {
        if (now >= greenTime_) {
          // The lights go off and the pace lap begins behind the pace car.
          startLights_.SetState(0);
          startTime_ = kNever;
          greenTime_ = kNever;
          game.SetSessionPhase(kPhaseFormation);
          // The pace car leads the pace lap and pits at its end; on a short track with two
          // pit lanes its own crossing sends it in.
          GetPaceCar().Deploy();
          const AIDatabase& db = GetAIDatabase();
          if (!(db.fileTrackType == 2 && db.pitLaneCount >= 2)) GetPaceCar().SendToPits();
        } else if (now >= startLightsTime_) {
          startLights_.SetState(std::min(5, 1 + static_cast<int>(now - startLightsTime_)));
        }
      }
      break;
    case kPhaseGreen:
      // The player's car waiting for the green before its first lap keeps its order.
      if (VehicleSlot* player = GetDynMan().GetPlayerSlot()) {
        const VehicleStatus& status = player->GetStatus();
        if (status.GetStatusWord() == VehicleStatus::kWaitingForGreen && status.HasNotCrossed()) CheckPlayerOrder();
      }
      if (pitLight1_.GetState() == kPitClosed) {
        bool past = false;
        ForEachCar([&](VehicleSlot& slot) { past = past || slot.GetStatus().GetLineState() >= 1; });
        if (past) pitLight1_.SetState(kPitOpen);
      }
      break;
    default:
      break;
  }
}

// ===== Start procedure =====

void Steward::UpdateStart(float now) {
  Game& game = GetGame();
  const int phase = game.GetSessionPhase();
  switch (phase) {
    case kPhaseBefore:
    case kPhaseReconnaissance:
      if (!skipRequested_) return;
      if (GridWalkthrough()) {
        PostPhase(kPhaseWalkthrough, now + kWalkthroughLength);
      } else if (FormationLap()) {
        PostPhase(kPhaseFormation, endTime_);
      } else {
        ScheduleStartLights();
      }
      return;
    case kPhaseWalkthrough: {
      // The player's car stays at the computer's hands through the walkthrough.
      TakePlayerForPaceLap();
      // The show's clock is its elapsed value; without a show, the time in the phase. A show
      // that has ended moves the race on unless reconnaissance laps were run.
      const float elapsed = presentationRunning_ ? GetCinematicPlayer().GetScriptClock() : now - phaseTime_;
      const bool ended = ShowEnded(presentationRunning_) && !Reconnaissance();
      if ((skipRequested_ && elapsed >= kSkipScriptElapsed) || ended) {
        FinishShow(&presentationRunning_);
        if (FormationLap()) {
          PostPhase(kPhaseFormation, endTime_);
        } else {
          ScheduleStartLights();
        }
        GetCommentary().OnRaceEvent(21, kPhaseFormation);
        skipRequested_ = false;
      }
      AdvancePreRaceShow();
      return;
    }
    case kPhaseFormation: {
      UpdateFormation(now);
      MessageLog& log = GetMessageLog();
      if (!IsNetworkGame() && !greenGiven_) log.AddMessage(kSkipMessage, 2);
      if (skipRequested_) {
        skipRequested_ = false;
        log.RemoveMessage(kSkipMessage);
        log.RemoveMessage(kTrackOrderMessage, true);
        SkipPaceLap();
      }
      return;
    }
    case kPhaseCountdown:
      // A countdown nothing scheduled would hold the race in this phase for good.
      if (!(startLightsTime_ < kNever)) ScheduleStartLights();
      return;
    default:
      return;
  }
}

void Steward::AdvancePreRaceShow() {
  if (!GetOptions().UpdatePreRaceShow()) return;
  // Every machine's show takes the step (class 2, type 9).
  EventRecord& r = GetSecondRaceEventQueue().Append();
  r.SetHeader(EventRecord::kClassAppearance, 9, 1, EventRecord::kNoCar, Now(), 3);
  r.ClearPayload(0, 1);
}

void Steward::RepostRaceState() {
  stateChanged_ = false;
  PostPhase(GetGame().GetSessionPhase(), endTime_);
  // The section states go at the next section update, the running order at the next order
  // update, changed or not.
  sectionResendTimer_ = 0.0;
  forceOrderPost_ = true;
  if (cautionPhase_ != kCautionGreen) {
    // The caution event as PostCautionPhase writes it (255: no car), without starting the
    // phase again here.
    constexpr int kNoCautionCar = 255;
    EventRecord& r = PostRaceEvent(22, EventRecord::kNoCar, 2);
    r.SetU8(0, static_cast<uint8_t>(cautionPhase_));
    r.SetU8(1, static_cast<uint8_t>(cautionDetail_ >= 0 && cautionDetail_ < kNoCautionCar ? cautionDetail_ : kNoCautionCar));
    lineupTimer_ = 0.0f;
  }
}

void Steward::PostPhase(int phase, float endTime) {
  EventRecord& r = PostRaceEvent(21, EventRecord::kNoCar, 8);
  r.SetI32(0, phase);
  r.SetF32(4, endTime);
}

void Steward::ScheduleStartLights() {
  const float now = Now();
  float lights = now + kLightsLead;
  if (IsNetworkGame()) {
    if (now < kNetworkStartClock) return;
    lights = now + kNetworkLightsLead;
  }
  const float r = GetSimulationRandom().NextUniform();
  const float green = lights + 2.0f * r + 1.0f;
  EventRecord& e = PostRaceEvent(20, EventRecord::kNoCar, 8);
  e.SetF32(0, lights);
  e.SetF32(4, green);
  // Marked at once so one step posts one countdown; the event sets the same values.
  startLightsTime_ = lights;
}

void Steward::ApplyStart(float lightsTime, float greenTime) {
  LogCall("Steward::ApplyStart");
  skipRequested_ = false;
  startLightsTime_ = lightsTime;
  greenTime_ = greenTime;
  endTime_ = greenTime + static_cast<float>(RaceTimeMinutes()) * 60.0f;
  GetGame().SetSessionPhase(kPhaseCountdown);
  ForEachCar([&](VehicleSlot& slot) { slot.GetStatus().ApplyCountdown(greenTime); });
}

void Steward::ApplyPhaseChange(int phase, float endTime, float now) {
  LogCall("Steward::ApplyPhaseChange");
  phaseTime_ = now;
  endTime_ = endTime;
  GetGame().SetSessionPhase(phase);
}

void Steward::SkipPaceLap() {
  AIDatabase& db = GetAIDatabase();
  Vec3f first, firstAngles;
  if (!db.GetTeleportSpot(0, &first, &firstAngles) || (first.x == 0.0f && first.y == 0.0f && first.z == 0.0f)) return;
  const int count = GetDynMan().GetVehicleCount();
  ForEachCar([&](VehicleSlot& slot) {
    VehicleStatus& status = slot.GetStatus();
    const int index = std::clamp(status.GetStartPlace() - 1, 0, std::max(0, count - 1));
    Vec3f p, angles;
    if (!db.GetTeleportSpot(index, &p, &angles)) return;
    Mat3f orientation;
    EulerToMatrix(angles, orientation);
    Vehicle& car = slot.GetVehicle();
    car.Teleport(p, orientation);
    // Rolling at the formation speed with its wheels turning at that speed and a gear that
    // suits it (the car looks down its -z axis). Moved with its wheels standing, every car
    // skidded on locked wheels from the green, and the field spun and braked itself to a
    // crawl on the straight.
    car.SetVelocity(orientation.Column(2) * -formationSpeed_);
    car.GetPitStop().SetOnTrack();
    status.SetLineState(2);
    status.ForgetPlacement();
    gTracks[slot.GetSlotId()] = CrossingTrack();
  });
  GetPaceCar().TakeOff();
  VehicleSlot* player = GetDynMan().GetPlayerSlot();
  if (player != nullptr && player->IsDrivenByPlayer() && player->GetVehicle().GetControlMode() == kModeSimplified) {
    GetMessageLog().AddMessage("Prepare For Manual Control", 2);
  }
  GetGame().SetSessionPhase(kPhaseGreen);
  GiveGreenFlag(Now(), EventRecord::kNoCar);
  greenGiven_ = true;
}

void Steward::GiveGreenFlag(float time, int car) {
  LogCall("Steward::GiveGreenFlag");
  startTime_ = time;
  greenGiven_ = true;
  GetGame().SetSessionPhase(kPhaseGreen);
  ForEachCar([&](VehicleSlot& slot) { slot.GetStatus().ApplyGreen(time, slot.GetSlotId() == car); });
  EventRecord& r = PostRaceEvent(38, car >= 0 && car < EventRecord::kNoCar ? car : EventRecord::kNoCar, 0);
  r.SetArgumentFloat(time);
  GetMessageLog().AddMessage("Green Flag", 3);
  GetCommentary().OnRaceEvent(0, 0);
}

void Steward::CheckPlayerOrder() {
  VehicleSlot* player = GetDynMan().GetPlayerSlot();
  // The player's slot that no player drives is judged with the computer cars (CheckRules).
  if (player == nullptr || !player->IsDrivenByPlayer() || FlagRules() < 1) return;
  player->GetStatus().CheckCautionOrder(VehicleStatus::kOrderEachFrame, DynMan::kFieldStep);
}

void Steward::TakePlayerForPaceLap() {
  VehicleSlot* player = GetDynMan().GetPlayerSlot();
  if (player != nullptr) player->GetVehicle().SetAutoControl(true, Vehicle::kAutoControlRaceControl);
}

void Steward::ApplyGreenFlag(float time, int car) {
  LogCall("Steward::ApplyGreenFlag");
  if (VehicleSlot* player = GetDynMan().GetPlayerSlot()) {
    player->GetVehicle().SetAutoControl(false, Vehicle::kAutoControlReleaseAll);
  }
  startTime_ = time;
  greenGiven_ = true;
  GetGame().SetSessionPhase(kPhaseGreen);
  ForEachCar([&](VehicleSlot& slot) { slot.GetStatus().ApplyGreen(time, slot.GetSlotId() == car); });
  MessageLog& log = GetMessageLog();
  log.RemoveMessage(kTrackOrderMessage, true);
  log.AddMessage("Green Flag", 3);
  GetCommentary().OnRaceEvent(0, 0);
}

// ===== Lap distances and crossings =====

namespace {
constexpr float kNoLapDistance = -1.0f;
constexpr float kOnPitLane = -2.0f;

// The car's distance along the main path: the nearest waypoint's, plus the car's offset
// along that waypoint's segment; kOnPitLane when the nearest waypoint is a pit-lane one,
// kNoLapDistance when there is none.
float LapDistanceOf(const Vehicle& car, CrossingTrack& track) {
  AIDatabase& db = GetAIDatabase();
  const float lap = db.GetLapLength();
  if (!(lap > 0.0f) || db.GetWaypointCount() <= 0) return kNoLapDistance;
  const Vec3f& position = car.GetPosition();
  const bool same = track.answer != nullptr && track.askedHint == track.hint &&
                    std::memcmp(&track.askedPosition, &position, sizeof position) == 0 &&
                    db.IndexOf(track.answer) >= 0;
  if (!same) {
    // The car's own track position answers when its last search asked the same question
    // (mostly it did, at the end of the last field step).
    Waypoint* own = car.LastNearestAnswer(position, track.hint);
    track.answer = own != nullptr && db.IndexOf(own) >= 0 ? own : db.FindNearestWaypoint(position, track.hint);
    track.askedPosition = position;
    track.askedHint = track.hint;
  }
  Waypoint* w = track.answer;
  if (w == nullptr) return kNoLapDistance;
  // Only the main path measures the lap; a car nearest a pit-lane waypoint keeps its last.
  if (w->branchId != 0) return kOnPitLane;
  track.hint = w;
  float d = w->pathDistance + Dot(position - w->position, w->direction);
  // Within the lap the remainder is the distance itself.
  if (d >= 0.0f && d < lap) return d;
  d = std::fmod(d, lap);
  if (d < 0.0f) d += lap;
  return d;
}
}  // namespace

void Steward::UpdateLapDistances() {
  // The distance the running order uses, by line state and zone.
  auto refresh = [&](VehicleSlot& slot) {
    const float d = LapDistanceOf(slot.GetVehicle(), gTracks[slot.GetSlotId()]);
    if (d >= 0.0f) slot.GetStatus().SetLapDistance(d);
    else if (d == kOnPitLane) slot.GetStatus().MarkLapDistanceKept();
  };
  ForEachCar(refresh);
  if (VehicleSlot* pace = PaceCarSlot()) refresh(*pace);
}

void Steward::OnTimingCrossing(VehicleSlot& slot, int line, float time) {
  if (line < 0 || line > 2) return;
  LogCall("Steward::OnTimingCrossing", slot.GetSlotId());
  if (slot.GetSlotId() != DynMan::kPaceCarSlot) {
    slot.GetStatus().OnLineCrossing(line, time);
    return;
  }
  if (slot.GetVehicle().GetControlMode() != kModeSimplified) return;
  PaceCar& pace = GetPaceCar();
  const int before = pace.GetLineState();
  pace.OnLineCrossing(line);
  if (pace.GetLineState() != before) {
    EventRecord& r = PostRaceEvent(8, EventRecord::kPaceCarIndex, 8);
    r.SetF32(0, 0.0f);
    r.SetU16(4, static_cast<uint16_t>(line));
    r.SetU16(6, 65535);
  }
}

void Steward::OnPitCrossing(VehicleSlot& slot, int id) {
  const bool pace = slot.GetSlotId() == DynMan::kPaceCarSlot;
  const int phase = GetGame().GetSessionPhase();
  if (id == kPitBadLine) {
    const bool paceEntry = pace && GetAIDatabase().fileTrackType == 2 && (phase == kPhaseFormation || cautionPhase_ >= 6);
    if (!paceEntry) {
      if (!pace) slot.GetVehicle().GetPitStop().ReportWrongEntrance();
      return;
    }
    id = kPitInLine;
  }
  if (id == kPitInLine) {
    if (!pace) slot.GetStatus().NotePitEntry(Now());
    LogCall("Driver::HandleRaceEvent(4)", slot.GetSlotId());
    slot.HandleRaceEvent(Driver::kEventServiceBegins, 0);
    slot.GetVehicle().GetPitStop().EnterPitLane();
  } else if (id == kPitOutLine) {
    LogCall("Driver::HandleRaceEvent(5)", slot.GetSlotId());
    slot.HandleRaceEvent(Driver::kEventServiceDone, 0);
    slot.GetVehicle().GetPitStop().LeavePitLane();
  }
}

// ===== Field =====

int Steward::GetVehicleAtPlace(int index) const {
  DynMan& dyn = GetDynMan();
  if (index >= 0 && index < kPlaces && places_[index] != kEmptyPlace) {
    VehicleSlot* slot = dyn.GetSlotById(places_[index]);
    if (slot != nullptr && slot->GetVehicle().GetControlMode() != kModeUnused) return places_[index];
  }
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* slot = dyn.GetListEntry(i);
    if (slot != nullptr && slot->GetStatus().GetPlace() == index + 1) return slot->GetSlotId();
  }
  VehicleSlot* first = dyn.GetVehicleCount() > 0 ? dyn.GetListEntry(0) : nullptr;
  return first != nullptr ? first->GetSlotId() : 0;
}

bool Steward::AllCarsFinished() const {
  bool all = true;
  ForEachCar([&](VehicleSlot& slot) { all = all && slot.GetStatus().finishState != VehicleStatus::kRunning; });
  return all;
}

void Steward::FinishFirstRunningCar() {
  DynMan& dyn = GetDynMan();
  for (int id = 0; id < DynMan::kListSize; ++id) {
    VehicleSlot* slot = dyn.GetSlotById(id);
    if (slot == nullptr || slot->GetVehicle().GetControlMode() == kModeUnused) continue;
    if (slot->GetStatus().finishState == VehicleStatus::kRunning) {
      slot->GetStatus().Finish();
      return;
    }
  }
}

bool Steward::TakeLeaderLap(int laps) {
  if (leaderLaps_ > laps || leaderLaps_ >= raceLength_) return false;
  ++leaderLaps_;
  return true;
}

// ===== Start places =====

bool Steward::GetStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  const Game& game = GetGame();
  const int session = game.GetSession(), phase = game.GetSessionPhase();
  if (session == kQualifying && !slot.IsDrivenByPlayer()) {
    const TrackSpot spot = GetAIDatabase().GetGridSpot(1);
    *position = spot.position;
    *orientation = spot.orientation;
    return false;
  }
  const bool onGrid = slot.GetSlotId() != DynMan::kPaceCarSlot && slot.GetStatus().finishState == VehicleStatus::kRunning;
  if (session == kRace && phase >= kPhaseWalkthrough && phase <= kPhaseCountdown && onGrid) {
    GetGridStartPosition(slot, position, orientation);
    return false;
  }
  GetGarageStartPosition(slot, position, orientation);
  return true;
}

void Steward::GetGridStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  const TrackSpot spot = GetAIDatabase().GetGridSpot(slot.GetStatus().GetStartPlace());
  *position = spot.position;
  *orientation = spot.orientation;
}

void Steward::GetGarageStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  VehicleSlot& car = const_cast<VehicleSlot&>(slot);
  if (car.GetPitSpotIndex() < 0) car.AssignGarageIndex();  // a car without a pit index gets one first
  const TrackSpot spot = GetAIDatabase().GetGarageSpot(car.GetPitSpotIndex());
  *position = spot.position;
  *orientation = spot.orientation;
}

void Steward::GetPitStartPosition(const VehicleSlot& slot, Vec3f* position, Mat3f* orientation) const {
  VehicleSlot& car = const_cast<VehicleSlot&>(slot);
  if (car.GetPitSpotIndex() < 0) car.AssignGarageIndex();
  const TrackSpot spot = GetAIDatabase().GetPitSpot(car.GetPitSpotIndex());
  *position = spot.position;
  *orientation = spot.orientation;
}

// ===== Running order =====

namespace {
// The distance into the lap the order compares: a car still in sector 2 that reached the
// first zone has run a whole lap; a car past the line that is still in the last zone none.
float OrderDistance(const VehicleSlot& slot) {
  const VehicleStatus& s = slot.GetStatus();
  const float lap = GetAIDatabase().GetLapLength();
  const float d = s.GetLapDistance();
  const float s1 = GetAIDatabase().sector1Length, s2 = GetAIDatabase().sector2Length;
  const int zone = d < s1 ? 0 : (d < s2 ? 1 : 2);
  if (s.GetLineState() == 2 && zone == 0) return lap;
  if (s.GetLineState() == 0 && zone == 2) return 0.0f;
  return d;
}
}  // namespace

bool Steward::RunsAhead(const VehicleSlot& a, const VehicleSlot& b, bool race) {
  const VehicleStatus& x = a.GetStatus();
  const VehicleStatus& y = b.GetStatus();
  const bool xdq = x.finishState == VehicleStatus::kDisqualified, ydq = y.finishState == VehicleStatus::kDisqualified;
  if (xdq != ydq) return ydq;
  auto byPlace = [&]() {
    const int px = x.GetPlace() > 0 ? x.GetPlace() : 1000, py = y.GetPlace() > 0 ? y.GetPlace() : 1000;
    if (px != py) return px < py;
    return a.GetSlotId() < b.GetSlotId();
  };
  if (!race) {
    const bool xb = x.bestLap > 0.0f, yb = y.bestLap > 0.0f;
    if (xb != yb) return xb;
    if (xb && x.bestLap != y.bestLap) return x.bestLap < y.bestLap;
    return byPlace();
  }
  if (x.laps != y.laps) return x.laps > y.laps;
  const bool xf = x.finishState == VehicleStatus::kFinished, yf = y.finishState == VehicleStatus::kFinished;
  if (xf != yf) return !xf;
  if (xf && yf && x.totalRaceTime != y.totalRaceTime) return x.totalRaceTime < y.totalRaceTime;
  if (x.HasNotCrossed() != y.HasNotCrossed()) return !x.HasNotCrossed();
  if (x.GetLineState() != y.GetLineState()) return x.GetLineState() > y.GetLineState();
  const float dx = OrderDistance(a), dy = OrderDistance(b);
  if (dx != dy) return dx > dy;
  return byPlace();
}

void Steward::UpdateRunningOrder(bool force) {
  runningOrderTimer_ += static_cast<float>(DynMan::kFieldStep);
  if (!force && runningOrderTimer_ < kRunningOrderPeriod && cautionPhase_ != 1) return;
  runningOrderTimer_ = 0.0f;
  std::vector<VehicleSlot*> cars;
  ForEachCar([&](VehicleSlot& slot) { cars.push_back(&slot); });
  if (cars.empty()) return;
  const bool race = GetGame().GetSession() == kRace;
  std::sort(cars.begin(), cars.end(), [race](const VehicleSlot* a, const VehicleSlot* b) { return RunsAhead(*a, *b, race); });
  bool changed = false;
  for (size_t i = 0; i < cars.size() && i < kPlaces; ++i) {
    if (places_[i] != cars[i]->GetSlotId() || cars[i]->GetStatus().GetPlace() != static_cast<int>(i) + 1) changed = true;
  }
  ++sendCounter_;
  if (changed || forceOrderPost_ || sendCounter_ % kForcedOrderEvery == 0) {
    forceOrderPost_ = false;
    const int n = std::min<int>(static_cast<int>(cars.size()), kPlaces);
    EventRecord& r = PostRaceEvent(7, EventRecord::kNoCar, kRunningOrderHeader + n);
    const VehicleStatus& leader = cars[0]->GetStatus();
    r.SetF32(0, leader.bestLap > 0.0f ? leader.bestLap : 0.0f);
    r.SetF32(4, leader.GetBestLapSector(1) > 0.0f ? leader.GetBestLapSector(1) : 0.0f);
    r.SetF32(8, leader.GetBestLapSector(2) > 0.0f ? leader.GetBestLapSector(2) : 0.0f);
    r.SetU8(12, newLapFlag_ ? 1 : 0);
    newLapFlag_ = false;
    for (int i = 0; i < n; ++i) r.SetU8(kRunningOrderHeader + i, static_cast<uint8_t>(cars[static_cast<size_t>(i)]->GetSlotId()));
  }
  for (size_t i = 0; i < kPlaces; ++i) places_[i] = i < cars.size() ? static_cast<uint8_t>(cars[i]->GetSlotId()) : kEmptyPlace;
}

void Steward::SetRunningOrderEntry(int place, int slot) {
  if (place >= 0 && place < kPlaces) places_[place] = slot >= 0 && slot < 255 ? static_cast<uint8_t>(slot) : kEmptyPlace;
}

int Steward::GetRunningOrderEntry(int place) const {
  return place >= 0 && place < kPlaces && places_[place] != kEmptyPlace ? places_[place] : -1;
}

// Gap bytes: each car's distance behind the leader against the last car's, 0 for the leader.
void Steward::UpdateGaps(float now) {
  if (gapOption_ <= 0) return;
  const int count = GetDynMan().GetVehicleCount();
  if (count < 2 || now - gapTime_ < kGapInterval) return;
  gapTime_ = now;
  const float lap = GetAIDatabase().GetLapLength();
  std::vector<float> behind;
  float leader = -1e30f, last = 0.0f;
  ForEachCar([&](VehicleSlot& slot) {
    const float run = static_cast<float>(slot.GetStatus().laps) * lap + OrderDistance(slot);
    behind.push_back(run);
    leader = std::max(leader, run);
  });
  for (float& b : behind) {
    b = leader - b;
    last = std::max(last, b);
  }
  EventRecord& r = PostRaceEvent(9, EventRecord::kNoCar, count);
  for (int i = 0; i < count; ++i) {
    const float g = last > 0.0f ? behind[static_cast<size_t>(i)] / last : 0.0f;
    r.SetU8(i, static_cast<uint8_t>(std::lround(std::clamp(g, 0.0f, 1.0f) * 255.0f)));
  }
}

// ===== Track sections =====

void Steward::SetSectionCount(int count) {
  sectionCount_ = std::clamp(count, 0, kMaxSections);
  ClearSectionStates();
}

void Steward::ClearSectionStates() { std::memset(sectionStates_, 0, sizeof sectionStates_); }

void Steward::SetSectionState(int index, int state) {
  if (index < 0 || index >= sectionCount_) return;
  LogCall("Steward::SetSectionState");
  sectionStates_[index] = static_cast<uint8_t>(state & 63);
}

int Steward::GetSectionState(int index) const { return index >= 0 && index < sectionCount_ ? sectionStates_[index] : 0; }

void Steward::UpdateSections(float /*now*/) {
  ClearSectionStates();
  const VehicleSlot* leader = GetDynMan().GetSlotById(GetVehicleAtPlace(0));
  const bool finished = GetGame().GetSessionPhase() == kPhaseCheckered;
  if (FlagRules() == 2 && !finished && (leader == nullptr || leader->GetStatus().laps < raceLength_)) {
    DetectIncidents();
  } else if (finished && cautionPhase_ != kCautionGreen) {
    // A caution that runs into the finish ends with it: the caution driver no longer runs, so
    // the phase would stay and the pace car stay out with the field behind it.
    PostCautionPhase(kCautionGreen, EventRecord::kNoCar);
  }
  if (sectionCount_ <= 0) return;
  sectionResendTimer_ -= DynMan::kFieldStep;
  const bool changed = std::memcmp(sectionStates_, sentSectionStates_, static_cast<size_t>(sectionCount_)) != 0;
  if (!changed && sectionResendTimer_ > 0.0) return;
  sectionResendTimer_ = kSectionResend;
  std::memcpy(sentSectionStates_, sectionStates_, static_cast<size_t>(sectionCount_));
  for (int first = 0; first < sectionCount_; first += kSectionsPerEvent) {
    const int n = std::min(kSectionsPerEvent, sectionCount_ - first);
    EventRecord& r = PostRaceEvent(first == 0 ? 10 : 11, EventRecord::kNoCar, 2 * n);
    for (int i = 0; i < n; ++i) {
      r.SetU16(2 * i, static_cast<uint16_t>((first + i) * 64 + sectionStates_[first + i]));
    }
  }
}

// ===== Lights, cautions, pit road =====

void Steward::UpdatePitLight() {
  if (pitLight1_.GetState() == kPitClosed) return;
  const bool approaching = pitExitWarning_ && GetRandom().NextUniform() >= 0.5f;
  pitLight1_.SetState(approaching ? kPitCarApproaching : kPitOpen);
}

void Steward::SetPitExitWarning(bool on) {
  LogCall(on ? "Steward::SetPitExitWarning(1)" : "Steward::SetPitExitWarning(0)");
  pitExitWarning_ = on;
}

void Steward::HandleGridOrderLeave(int slot, float /*time*/) {
  LogCall("Steward::HandleGridOrderLeave", slot);
  VehicleSlot* leaving = GetDynMan().GetSlotById(slot);
  if (leaving == nullptr || !IsAuthoritative()) return;
  const int place = leaving->GetStatus().GetStartPlace();
  ForEachCar([&](VehicleSlot& other) {
    if (&other != leaving && other.GetStatus().GetStartPlace() > place) other.GetStatus().MoveUpGridOrder();
  });
}
