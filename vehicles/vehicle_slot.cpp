// VehicleSlot: identity, flags, the session lifecycle of one car and its driver status.
#include "vehicles/vehicle_slot.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "ai/ai_db.h"
#include "ai/running_order.h"
#include "engine/util/ascii.h"
#include "engine/util/safe_snprintf.h"
#include "frontend/screens/career_number_text.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "player/career.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/cockpit.h"
#include "race/field_selector.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/dyn_object_manager.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"

namespace {

// "Never" for the last part refresh: the lowest float.
constexpr float kNever = std::numeric_limits<float>::lowest();
// Engine speed in revolutions per minute from radians per second.
constexpr double kRadPerSecToRpm = 9.549296;
constexpr int kRaceSession = 7;
// The game mode ("Settings Type") of a career.
constexpr int kGameModeCareer = 8;
// Together with the countdown phase, one of the two race phases in which MoveToStart() resets the
// engine speed of cars not on the full model.
constexpr int kFormationLapPhase = 3;
constexpr int kCountdownPhase = 4;

// Copies at most size-1 characters and terminates.
void CopyText(char* out, size_t size, const char* text) {
  // The size must be at least 1, or the subtraction wraps round. A null text is stored as an empty
  // one.
  SafeSnprintf(out, size - 1, "%s", text != nullptr ? text : "");
}

}  // namespace

VehicleSlot::VehicleSlot() {
  // Set here because ResetIdentity() leaves the slot number alone.
  slotId_ = -1;
  ResetIdentity();
  Driver::SetOwner(this);
}

// The number is held both here and in the Driver base; setting it through this method keeps the
// two equal.
void VehicleSlot::SetSlotId(int id) {
  slotId_ = id;
  Driver::SetSlotId(id);
}

void VehicleSlot::SetDriverName(const char* name) {
  CopyText(driverName_, sizeof driverName_, name);
  // The short name is derived from the stored name, so it has to be rebuilt after the copy.
  BuildShortName();
}

// Makes an initial and the rest from the translated name, in capitals: "Alan Smith" gives "A.
// SMITH". The split is at the first blank, so everything after it counts as the surname; a name
// without a blank is kept whole, up to 15 characters.
void VehicleSlot::BuildShortName() {
  char name[Dictionary::kSharedSize];
  GetDictionary().Translate(driverName_, name, sizeof name);
  // The translation buffer has its own size, so the text is cut here to the length a stored name
  // can have.
  name[kNameSize - 1] = '\0';
  char shortName[kShortNameSize + 1];
  const char* blank = std::strchr(name, ' ');
  if (blank != nullptr) {
    // The precision caps the rest at 12 characters; with the initial, the point and the blank that
    // makes 15, the same limit as below.
    SafeSnprintf(shortName, sizeof shortName - 1, "%c. %-.12s", name[0], blank + 1);
  } else {
    SafeSnprintf(shortName, sizeof shortName - 1, "%-.15s", name);
  }
  // The cast to unsigned char is needed because toupper() is undefined for negative values, which
  // accented letters can have in a signed char.
  for (char* c = shortName; *c != '\0'; ++c) {
    *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  CopyText(shortName_, sizeof shortName_, shortName);
}

// Only a backslash separates folders here; a path without one is returned whole. The pointer leads
// into vehicleFile_ and follows its next change.
const char* VehicleSlot::GetVehicleFileName() const {
  const char* slash = std::strrchr(vehicleFile_, '\\');
  return slash != nullptr ? slash + 1 : vehicleFile_;
}

void VehicleSlot::SetVehicleFile(const char* path) { CopyText(vehicleFile_, sizeof vehicleFile_, path); }

// Copies the identity of list entry n into the slot. An unknown entry leaves everything as it was,
// so the slot never holds a mix of two definitions.
void VehicleSlot::SetDefinition(int n) {
  const VehicleDefinition* d = GetVehicleList().GetDefinition(n);
  if (d == nullptr) {
    TRACE(1, "No vehicle definition %d for slot %d", n, slotId_);
    return;
  }
  SetDriverName(d->driverName);
  CopyText(description_, sizeof description_, d->description);
  CopyText(shortText_, sizeof shortText_, d->number);
  CopyText(team_, sizeof team_, d->team);
  // atoi() gives 0 for a text that does not start with a number, so 0 can also mean a number that
  // is not numeric.
  carNumber_ = std::atoi(d->number);
  commId_ = std::atoi(d->commId);
  // A cut path could name another file: one that does not fit is left out.
  if (d->filePath.size() < sizeof vehicleFile_) {
    CopyText(vehicleFile_, sizeof vehicleFile_, d->filePath.c_str());
  } else {
    vehicleFile_[0] = '\0';
    TRACE(1, "Vehicle file too long for slot %d: %s", slotId_, d->filePath.c_str());
  }
  // Kept because GetPhysicsFile() and GetNumberText() look the definition up again through this
  // index instead of storing copies.
  definitionIndex_ = n;
}

const char* VehicleSlot::GetPhysicsFile() const {
  const VehicleDefinition* d = GetVehicleList().GetDefinition(definitionIndex_);
  return d != nullptr ? d->physicsFile.c_str() : "";
}

// The choice goes through the list's current entry, which is shared: after this call the list
// itself points at the selected vehicle.
void VehicleSlot::SetDefinitionByPrefix(const char* prefix) {
  VehicleList& list = GetVehicleList();
  list.SelectByPrefix(prefix);
  SetDefinition(list.GetCurrentIndex());
}

// A null path clears the file. One that does not fit is dropped whole, as in SetDefinition(),
// since a cut path could name another file.
void VehicleSlot::SetSetupFile(const char* path) {
  if (path == nullptr || std::strlen(path) < sizeof setupFile_) {
    CopyText(setupFile_, sizeof setupFile_, path != nullptr ? path : "");
  } else {
    setupFile_[0] = '\0';
    TRACE(1, "Setup file too long for slot %d: %s", slotId_, path);
  }
}

void VehicleSlot::GetNumberText(char* out, int size) const {
  if (out == nullptr || size < 1) return;
  const VehicleDefinition* d = GetVehicleList().GetDefinition(definitionIndex_);
  const char* text = "";
  if (d != nullptr) {
    PlayerFile& profile = GetPlayerFile();
    // The career number replaces the definition's only if all three hold: the game is in career
    // mode, this is the player's slot, and its vehicle file is the career's, compared without
    // regard to case.
    const bool careerCar = profile.game.settingsType.Get() == kGameModeCareer &&
                           IsPlayer() && AsciiEqualNoCase(d->filePath.c_str(), GetCareerVehicleFile());
    text = careerCar ? GetCareerNumberText() : d->number;
  }
  CopyText(out, static_cast<size_t>(size), text);
}

// Empties the slot for another car but keeps slotId_, which belongs to the place in the list and
// not to the car.
void VehicleSlot::ResetIdentity() {
  driverName_[0] = description_[0] = shortText_[0] = team_[0] = shortName_[0] = '\0';
  vehicleFile_[0] = setupFile_[0] = '\0';
  // -1 stands for "none"; for pitSpotIndex_ it also makes PitSpotForLookup() assign a new spot.
  carNumber_ = definitionIndex_ = commId_ = pitSpotIndex_ = garageSubIndex_ = -1;
  remoteStatus_ = 0;
  lastPartRefresh_ = kNever;
  lastReceivedTime_ = lastMessageTime_ = sendCountdown_ = 0.0f;
  // A plain assignment, so flags set during the session are dropped unless they belong to the
  // identity flags.
  flags_ = kIdentityFlags;
}

void VehicleSlot::SetCollidable(bool on) {
  if (on) {
    flags_ |= kFlagCollidable;
  } else {
    flags_ &= ~kFlagCollidable;
  }
}

// Switching off also stops the car's motion; switching on only sets the flag and gives no motion
// back.
void VehicleSlot::SetPhysicsActive(bool on) {
  if (on) {
    flags_ |= kFlagPhysicsActive;
    return;
  }
  flags_ &= ~kFlagPhysicsActive;
  LogCall("Vehicle::StopMotion", slotId_);
  GetVehicle().StopMotion();
}

void VehicleSlot::SetInputControl(bool on) {
  VehicleGraphics& graphics = GetVehicle().GetGraphics();
  if (on) {
    flags_ |= kFlagDriven;
    const bool viewed = GetDynMan().GetViewedSlot() == this;
    // Only the car being watched takes the camera's in-car view; any other car is drawn from
    // outside even when it is driven.
    graphics.SetViewMode(viewed ? GetCameraManager().GetInCarViewKind() : VehicleGraphics::kViewExterior, true);
    return;
  }
  // Sounds are stopped only where they play: in the frame loop.
  if ((flags_ & (1u << 1)) != 0 && GetGame().GetPhase() == kPhaseFrame) {
    LogCall("VehicleSounds::Stop", slotId_);
    GetVehicle().GetSounds().Stop();
  }
  flags_ &= ~kFlagDriven;
  graphics.SetViewMode(VehicleGraphics::kViewNose, true);
}

bool VehicleSlot::IsPlayer() const {
  DynMan& dyn = GetDynMan();
  // The slot test first: it settles the question for every car but one, and costs less
  // than asking the profile and the network whether this machine has a player at all.
  const VehicleSlot* player = dyn.GetListEntry(dyn.GetPlayerIndex());
  // Slot numbers are compared, not pointers. The null test must come first, as there may be no
  // entry at the player's index.
  return player != nullptr && player->slotId_ == slotId_ && dyn.HasPlayer();
}

// Stricter than IsPlayer(): the full model counts at once, while the simplified model counts only
// when the pit lane or race control has taken over. A player's car simplified for another reason
// gives false.
bool VehicleSlot::IsDrivenByPlayer() const {
  if (!IsPlayer()) return false;
  const Vehicle& car = GetVehicle();
  if (car.GetControlMode() == kModeFullModel) return true;
  constexpr uint32_t kHandedOver = Vehicle::kAutoControlPitLane | Vehicle::kAutoControlRaceControl;
  return car.GetControlMode() == kModeSimplified && (car.GetAutoControlReasons() & kHandedOver) != 0;
}

void VehicleSlot::AssignGarageIndex() {
  if (slotId_ >= 0 && slotId_ < kPaceCarSlot) {
    const int place = GetStatus().GetPlace();
    // Place 1 takes spot 0, and so on. A car without a place falls back on its slot number,
    // wrapped to the number of spots.
    pitSpotIndex_ = place >= 1 ? place - 1 : slotId_ % AIDatabase::kPitSpots;
    garageSubIndex_ = 0;
  } else if (slotId_ == kPaceCarSlot) {
    // The pace car takes the last spot: with 20 spots that is index 19.
    pitSpotIndex_ = GetAIDatabase().GetPitSpotCount() - 1;
    garageSubIndex_ = 0;
  }
}

// Assigns on first use, so the place held at that moment decides. The spot then stays fixed, even
// if the place changes, until Init() or Post() sets it back to -1.
int VehicleSlot::PitSpotForLookup() {
  if (pitSpotIndex_ == -1) AssignGarageIndex();
  return pitSpotIndex_;
}

// Loads what the car needs for a session and resets its records; Post() is the counterpart.
// Restart() then puts the loaded car on its start place.
void VehicleSlot::Init(int flag) {
  Vehicle& car = GetVehicle();
  // The paint scheme the field selection chose for this slot (none: the graphics keep their
  // own, the definition's first).
  const int scheme = GetSlotPaintScheme(slotId_);
  // Has to precede the load below, so that the graphics load with the chosen scheme.
  if (scheme >= 0) car.GetGraphics().SetSchemeIndex(scheme);
  LogCall("VehicleGraphics::Load", slotId_);
  car.GetGraphics().Load(flag != 0);
  car.LoadSceneInstance();
  // The cockpit instruments are one shared set, so only the player's own full-model car loads
  // them.
  if (IsPlayer() && car.GetControlMode() == kModeFullModel) {
    LogCall("CockpitInstruments::Load", slotId_);
    GetCockpitInstruments().Load();
  }
  LogCall("VehicleSounds::Init", slotId_);
  car.GetSounds().Init();
  LogCall("PitStop::Init", slotId_);
  car.GetPitStop().Init();
  LogCall("VehicleStatus::Initialise", slotId_);
  GetStatus().Initialise();
  LogCall("RunningOrder::Reset", slotId_);
  GetRunningOrder().Reset();
  pitSpotIndex_ = -1;
  garageSubIndex_ = -1;
  referenceSlot_ = -1;
  // A full-model car carries the name from the player's profile in place of the definition's.
  if (car.GetControlMode() == kModeFullModel) {
    char name[kNameSize];
    GetPlayerFile().GetProfileName(name, sizeof name);
    CopyText(driverName_, sizeof driverName_, name);
  }
  LogCall("DynObjectManager::RegisterCar", slotId_);
  GetDynObjectManager().RegisterCar(this);
}

// Rebuilds the car and returns it to its start. A non-zero flag marks a fresh start, which also
// restarts the status, places the car early and idles the driver; with zero those steps are
// skipped, but MoveToStart() still moves the car.
void VehicleSlot::Restart(int flag) {
  Vehicle& car = GetVehicle();
  LogCall("VehicleGraphics::Restart", slotId_);
  car.GetGraphics().Restart(flag != 0);
  LogCall("Vehicle::Build", slotId_);
  car.Build();
  LogCall("DynObjectManager::UpdateCarSphere", slotId_);
  GetDynObjectManager().UpdateCarSphere(this);
  if (flag != 0) {
    LogCall("VehicleStatus::Restart", slotId_);
    GetStatus().Restart(flag);
  }
  AIDatabase& db = GetAIDatabase();
  // A pace car has no grid or garage spot and takes only the pit spot below. The start place comes
  // from the status, so this must follow its restart.
  if (paceCarFlag_ == 0) {
    LogCall("AIDatabase::GetGridSpot", slotId_);
    gridSpot = db.GetGridSpot(GetStatus().GetStartPlace());
    LogCall("AIDatabase::GetGarageSpot", slotId_);
    garageSpot = db.GetGarageSpot(PitSpotForLookup());
  }
  LogCall("AIDatabase::GetPitSpot", slotId_);
  pitSpot = db.GetPitSpot(PitSpotForLookup());
  if (flag != 0) {
    Vec3f position;
    Mat3f orientation;
    LogCall("Steward::GetStartPosition", slotId_);
    // The result, whether the start is in a stall, is not needed yet: MoveToStart() asks again and
    // acts on it.
    GetSteward().GetStartPosition(*this, &position, &orientation);
    LogCall("Vehicle::Teleport", slotId_);
    car.Teleport(position, orientation);
  }
  // A session starts with the driver idle on its start place: a car still racing from the
  // last session would drive off its grid spot before the green.
  if (flag != 0) SetAIMode(Driver::kModeIdle);
  LogCall("Driver::Restart", slotId_);
  Driver::Restart(flag);
  MoveToStart(true);
  lastPartRefresh_ = kNever;
  // Written as a negated comparison so that a total that is not a number also leads to computing
  // the profile, along with zero and negative ones.
  if (!(db.GetPathTotal() > 0.0f)) {
    LogCall("Vehicle::ComputeSpeedProfile", slotId_);
    car.ComputeSpeedProfile();
  }
  if (IsPlayer()) {
    SetInputControl(true);
    // While the game is paused the flag is left as it stands.
    if (!GetGame().IsPaused()) SetCollidable(true);
  }
}

// Puts the car on its start position and resets the driver there. After a restart the car is moved
// in any case; otherwise the status may let it keep its place, and then only the driver and
// perhaps the engine are reset.
void VehicleSlot::MoveToStart(bool fromRestart) {
  Vehicle& car = GetVehicle();
  VehicleStatus& status = GetStatus();
  LogCall("VehicleStatus::ResetForStart", slotId_);
  status.ResetForStart();
  Vec3f position;
  Mat3f orientation;
  LogCall("Steward::GetStartPosition", slotId_);
  const bool inStall = GetSteward().GetStartPosition(*this, &position, &orientation);
  bool keep = false;
  if (!fromRestart) {
    LogCall("VehicleStatus::KeepsPlace", slotId_);
    keep = status.KeepsPlace();
  }
  if (fromRestart || !keep) {
    LogCall("Vehicle::Teleport", slotId_);
    car.Teleport(position, orientation);
    LogCall("Vehicle::UpdateGraphicsPose", slotId_);
    // Follows the teleport at once, so the drawn car does not stay at its old position.
    car.UpdateGraphicsPose();
    LogCall("Vehicle::SetSwitch", slotId_);
    car.SetSwitch(0, false, true);
    // The pit stop state must match the position just taken: in a stall or on the track. The pit
    // lane flag is added only for the player in a race.
    if (inStall) {
      LogCall("PitStop::SetInStall", slotId_);
      car.GetPitStop().SetInStall();
      if (IsPlayer() && GetGame().GetSession() == kRaceSession) car.SetPitLaneFlag(1);
    } else {
      LogCall("PitStop::SetOnTrack", slotId_);
      car.GetPitStop().SetOnTrack();
    }
  }
  LogCall("Driver::ResetAtStart", slotId_);
  // Runs for a car that kept its place too, as the driver starts afresh either way.
  ResetAtStart();
  const int phase = GetGame().GetSessionPhase();
  if (GetGame().GetSession() == kRaceSession && (phase == kFormationLapPhase || phase == kCountdownPhase) &&
      car.GetControlMode() != kModeFullModel) {
    LogCall("Vehicle::ResetEngineSpeed", slotId_);
    car.ResetEngineSpeed();
  }
}

// Undoes Init(). The car is unregistered first, while it is still whole, so the object manager
// holds no car whose parts are being released.
void VehicleSlot::Post() {
  Vehicle& car = GetVehicle();
  LogCall("DynObjectManager::UnregisterCar", slotId_);
  GetDynObjectManager().UnregisterCar(this);
  LogCall("Vehicle::Reset", slotId_);
  car.Reset();
  car.ReleaseSceneInstance();
  LogCall("VehicleGraphics::Release", slotId_);
  car.GetGraphics().Release();
  LogCall("VehicleSounds::Release", slotId_);
  car.GetSounds().Release();
  LogCall("VehicleStatus::ResetForSessionEnd", slotId_);
  GetStatus().ResetForSessionEnd();
  LogCall("RunningOrder::Reset", slotId_);
  GetRunningOrder().Reset();
  DynMan& dyn = GetDynMan();
  // Goes through every slot, this one included, so that no driver goes on referring to a car that
  // has left.
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* other = dyn.GetSlot(i);
    LogCall("Driver::ForgetVehicle", other->GetSlotId());
    other->ForgetVehicle(this);
  }
  pitSpotIndex_ = -1;
  garageSubIndex_ = -1;
  // Comes last and clears the names and flags; the slot number survives, so the calls above can
  // still log it and the slot can be filled again.
  ResetIdentity();
}

// The first matching state wins, so the order of tests is the priority: network, pause, not
// driven, engine off, pending stop, driving. A paused player with the engine off is therefore
// reported as paused.
int VehicleSlot::GetDriverStatus() const {
  const Vehicle& car = GetVehicle();
  if (car.GetControlMode() == kModeNetworked) {
    // A remote car reports the status it last sent until its records have been missing for longer
    // than kSilentAfter; at exactly that time it still counts as heard.
    return GetNetComm().GetTimeSinceLastRecord(slotId_) > kSilentAfter ? kStatusSilent : remoteStatus_;
  }
  if (IsPlayer() && GetGame().IsPaused()) {
    // While paused, the garage and the chat have their own status; any other input context is a
    // plain pause.
    switch (GetOptions().GetFrontEndInputContext()) {
      case Options::kInputGarage: return kStatusPausedGarage;
      case Options::kInputChat: return kStatusPausedChat;
      default: return kStatusPaused;
    }
  }
  if ((flags_ & (1u << 1)) == 0) return kStatusNotDriven;
  // The factor is positive, so only the sign of the engine speed decides; a negative speed counts
  // as off too.
  if (car.GetEngineSpeed() * kRadPerSecToRpm <= 0.0) return kStatusEngineOff;
  if (GetStatus().pendingStops > 0) return kStatusPendingStop;
  return kStatusDriving;
}
