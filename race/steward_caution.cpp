// Steward: the full-course caution. The incident scan, the caution driver that walks the
// caution phases, the phase changes every machine applies, the pits-open rule, the restart
// test and the formation lap behind the pace car. docs/race-status.md describes the rules.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "audio/commentary.h"
#include "engine/math/math_types.h"
#include "engine/util/record_tree.h"
#include "engine/util/safe_snprintf.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "presentation/vehgfx.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

using namespace race;

namespace {

// Incidents.
constexpr int kIncidentGroups = 4;
// In m/s. The standing test compares full speed with it and the slide test ground speed, so a car
// that is sliding is never also standing.
constexpr float kStandingSpeed = 0.1f;
// Seconds after the green during which a motionless car is no incident, so a slow getaway from the
// grid does not bring out a caution.
constexpr float kGreenGrace = 10.0f;
constexpr float kSidewaysAlignment = 0.5f;  // cos 60 degrees
// Detached parts counted per car: the four wheels and fourteen body parts.
constexpr int kCountedParts = 4 + 14;
// Parts lost since the previous caution's count, over the whole field, that make an oval caution a
// full one.
constexpr int kFullCautionParts = 3;
// Caution lengths are in pace-car laps. The pits-open-to-all phase ends one lap short of them, and
// a length below this one also skips the phase for lead-lap cars only.
constexpr int kFullCautionLength = 5;
constexpr int kQuickieCautionLength = 4;
constexpr int kRoadCourseCautionLength = 2;
// Pits open.
constexpr float kPitReferenceBefore = 100.0f;
// Reaches past the reference point D, so a pace car that has just passed D still reads as beyond
// it instead of wrapping to the start of the window.
constexpr float kPitWindowLead = 30.0f;
constexpr float kMinPitMargin = 200.0f;
constexpr float kPitMarginFactor = 1.25f;
constexpr float kMaxMarginOval = 0.75f;
constexpr float kMaxMarginRoad = 0.6f;
// Restart.
constexpr float kRestartLapFraction = 0.75f;
constexpr float kPastTeleportSpot = 20.0f;
// Seconds without a change in the line-up before the green may be given; a new change starts the
// wait again.
constexpr double kLineupSettle = 5.0;
constexpr float kLineupBroadcastPeriod = 1.0f;
constexpr float kFormationGridWait = 30.0f;
constexpr int kCautionLightYellow = 1;
constexpr int kCautionLightRed = 2;
constexpr int kCautionLightGreen = 3;
constexpr int kNoCarNumber = 255;

// At 52 characters this fits the 53 bytes that IsRestartReady copies into event 6; a longer text
// would be cut there.
const char* const kWithholdingMessage = "Withholding Green Flag Until Track Order Has Settled";

template <typename Apply>
void ForEachCar(Apply apply) {
  // Visits the cars in DynMan's list order and skips empty entries, so the callbacks can take a
  // valid slot for granted.
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetListEntry(i)) apply(*slot);
  }
}

// The network service's red-flag test: no red flag is ever called yet.
bool RedFlagCalled() { return false; }

// The current season race's "AIRaceTimeMid" (s), 0 when absent.
float RaceTimeMid() {
  // Looks up SeasonRaces, then the current track, then the value. A missing step, or a value that
  // is not finite and positive, gives 0, which leaves GetPitOpenMargin on its 200 m minimum.
  const RecordNode* races = GetGameDatabase().Find("SeasonRaces");
  const char* track = GetPlayerFile().GetCurrentTrackName();
  const RecordNode* race = races != nullptr && track != nullptr && track[0] != '\0' ? races->FindChild(track) : nullptr;
  const RecordNode* node = race != nullptr ? race->FindChild("AIRaceTimeMid") : nullptr;
  if (node == nullptr || !node->HasValue()) return 0.0f;
  const float v = std::strtof(node->GetValue(), nullptr);
  return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

void CheckOrderOnPhaseChange(VehicleSlot& slot) {
  if (FlagRules() >= 1) slot.GetStatus().CheckCautionOrder(VehicleStatus::kOrderPhaseChange, 0.0);
}

}  // namespace

// ===== Requests from outside =====

void Steward::RequestCaution(const char* message) {
  // Counted before the checks below, so requests that start no caution are in the total too.
  ++cautionRequests_;
  if (GetGame().GetSession() != kRace || FlagRules() != 2) return;
  // After the checkered flag no caution starts.
  if (GetGame().GetSessionPhase() == kPhaseCheckered) return;
  if (message != nullptr && message[0] != '\0') GetMessageLog().AddMessage(message, 2);
  // The -1 means no car is named. Only the green phase reacts to the incident flag, so during a
  // caution this starts no second one: the driver just takes its usual step for the current phase.
  RunCautionDriver(true, -1);
}

void Steward::PostCautionPhase(int phase, int car) {
  // A car outside 0 to 254 travels as 255, so the -1 of an outside request becomes 255 in the
  // record, while the local call below keeps the value as given. Applying the phase here at once
  // lets the rest of the same step see it; a second delivery of the same phase ends early in
  // SetCautionPhase.
  EventRecord& r = PostRaceEvent(22, EventRecord::kNoCar, 2);
  r.SetU8(0, static_cast<uint8_t>(phase));
  r.SetU8(1, static_cast<uint8_t>(car >= 0 && car < kNoCarNumber ? car : kNoCarNumber));
  SetCautionPhase(phase, car);
}

void Steward::NoteDisabledCar(int slot) {
  LogCall("Steward::NoteDisabledCar", slot);
  // Keeps the shift below within the bit mask.
  if (slot < 0 || slot >= DynMan::kSlots) return;
  const uint32_t bit = 1u << slot;
  if ((disabledCars_ & bit) != 0) return;
  disabledCars_ |= bit;
  PostRaceEvent(44, slot, 0);
}

bool Steward::IsDisabledCar(int slot) const {
  return slot >= 0 && slot < DynMan::kSlots && (disabledCars_ & (1u << slot)) != 0;
}

// Works on changes: disabledSeen_ holds last step's reading, so a car is reported when it becomes
// disabled and taken off the list when that reading clears, not on each step in between.
void Steward::NoteDisabledCars() {
  ForEachCar([&](VehicleSlot& slot) {
    const int id = slot.GetSlotId();
    if (id < 0 || id >= DynMan::kSlots) return;
    const uint32_t bit = 1u << id;
    const bool disabled = slot.GetVehicle().GetDamageState() == Vehicle::kDamageDisabled;
    if (disabled && (disabledSeen_ & bit) == 0) NoteDisabledCar(id);
    // Damage reset: the car runs again. A car listed by its full model's engine failure,
    // which leaves the damage state alone, stays listed.
    if (!disabled && (disabledSeen_ & bit) != 0) disabledCars_ &= ~bit;
    disabledSeen_ = disabled ? disabledSeen_ | bit : disabledSeen_ & ~bit;
  });
}

// ===== Incidents =====

void Steward::DetectIncidents() {
  // The scan for new incidents runs only under green. In any other phase this call is what moves
  // the caution forward, so it has to keep being made during one.
  if (cautionPhase_ != kCautionGreen) {
    RunCautionDriver(false, -1);
    return;
  }
  DynMan& dyn = GetDynMan();
  const int count = dyn.GetVehicleCount();
  // A quarter of the field is checked per call. With 43 cars the size is 10: the groups are 0-9,
  // 10-19, 20-29 and 30-42, the last taking the remainder. With fewer than four cars the first
  // three groups are empty and the last holds everyone.
  const int size = count / kIncidentGroups;
  const int group = incidentGroup_;
  incidentGroup_ = (incidentGroup_ + 1) % kIncidentGroups;
  const int first = group * size;
  const int end = group == kIncidentGroups - 1 ? count : first + size;
  bool crossed = false;
  // Until at least one car has crossed the line nothing counts as an incident, which keeps the
  // start itself from raising a caution.
  ForEachCar([&](VehicleSlot& slot) { crossed = crossed || !slot.GetStatus().HasNotCrossed(); });
  if (!crossed) return;
  const float now = Now();
  for (int i = first; i < end; ++i) {
    VehicleSlot* slot = dyn.GetListEntry(i);
    if (slot == nullptr || slot->GetStatus().finishState != VehicleStatus::kRunning) continue;
    Vehicle& car = slot->GetVehicle();
    const float speed = Length(car.GetVelocity());
    const bool standing = speed < kStandingSpeed && now - startTime_ >= kGreenGrace && car.GetPitLaneFlag() == 0 &&
                          !car.IsFarOffTrack();
    // A car on pit road (a car raised on its jacks in its stall moves up and down) is no
    // incident.
    const bool sideways =
        car.GetPitLaneFlag() == 0 && IsSlidingSideways(car.GetVelocity(), -car.GetOrientation().Column(2));
    if (!standing && !sideways) continue;
    // A car that has stood in its grid spot since the green (one whose driver never drove
    // off) blocks nobody: it is no incident, as the stuck check leaves it alone too.
    if (standing && !sideways && slot->GetStatus().HasNotCrossed() && car.IsNearGridSpot()) continue;
    const float lap = GetAIDatabase().GetLapLength();
    if (lap > 0.0f && sectionCount_ > 0) {
      // Maps lap distance to a section index: 1510 m of a 2000 m lap with 100 sections gives 75.
      // The clamp below covers a distance at or beyond either end of the lap, so 2000 m gives 99
      // and not 100.
      const int section = static_cast<int>(slot->GetStatus().GetLapDistance() / lap * static_cast<float>(sectionCount_));
      SetSectionState(std::clamp(section, 0, sectionCount_ - 1), 1);
    }
    // The first car found ends the scan, since the phase is no longer green and further cars
    // belong to the same caution.
    RunCautionDriver(true, slot->GetSlotId());
    return;
  }
}

// Compares the dot product with half the product of the lengths, which avoids normalising. At 20
// m/s and 70 degrees to a unit heading, 6.8 is below 10: sideways. At 45 degrees, 14.1 is not. The
// absolute value means a car rolling straight backwards does not count.
bool Steward::IsSlidingSideways(const Vec3f& velocity, const Vec3f& forward) {
  const Vec3f ground(velocity.x, 0.0f, velocity.z);
  const float speed = Length(ground);
  // Written as a negation so that a speed that is not a number is also rejected.
  if (!(speed > kStandingSpeed)) return false;
  const Vec3f heading(forward.x, 0.0f, forward.z);
  const float length = Length(heading);
  // A nose pointing straight up or down has no heading over the ground: any motion is across.
  if (!(length > 0.0f)) return true;
  return std::fabs(Dot(ground, heading)) < kSidewaysAlignment * speed * length;
}

int Steward::CountDetachedParts() const {
  int parts = 0;
  ForEachCar([&](VehicleSlot& slot) {
    const VehicleGraphics& graphics = slot.GetVehicle().GetGraphics();
    for (int p = 0; p < kCountedParts && p < VehicleGraphics::kPartNumbers; ++p) parts += graphics.IsPartDetached(p) ? 1 : 0;
  });
  return parts;
}

// ===== Caution driver =====

int Steward::FindCautionLeadCar() const {
  // From the pits-closed phase on, the line-up decides who leads; before that it is the running
  // order. Either way, cars whose position is not known are passed over, and -1 means none
  // qualifies.
  DynMan& dyn = GetDynMan();
  const CautionLineup& lineup = GetCautionLineup();
  if (cautionPhase_ >= kCautionPitsClosed) {
    for (int n = 0; n < lineup.GetCount(); ++n) {
      const VehicleSlot* slot = dyn.GetSlotById(lineup.GetLeadCar(n));
      if (slot != nullptr && CautionLineup::IsPositionKnown(*slot)) return slot->GetSlotId();
    }
    return -1;
  }
  for (int place = 0; place < dyn.GetVehicleCount(); ++place) {
    const VehicleSlot* slot = dyn.GetSlotById(GetVehicleAtPlace(place));
    if (slot != nullptr && CautionLineup::IsPositionKnown(*slot)) return slot->GetSlotId();
  }
  return -1;
}

// One step of the caution's state machine, moving at most one phase per call. The lead car is
// looked up before the switch, so it belongs to the phase the call began in.
void Steward::RunCautionDriver(bool incident, int car) {
  const VehicleSlot* lead = GetDynMan().GetSlotById(FindCautionLeadCar());
  PaceCar& pace = GetPaceCar();
  // Called after the new phase is posted, because posting applies it locally and the drivers then
  // decide with it in force.
  auto askPitDecisions = [] {
    ForEachCar([](VehicleSlot& slot) {
      LogCall("Driver::CheckPitUnderCaution", slot.GetSlotId());
      slot.CheckPitUnderCaution();
    });
  };
  switch (cautionPhase_) {
    case kCautionGreen:
      if (!incident) break;
      GetCautionLineup().Clear();
      cautionLength_ = kFullCautionLength;
      PostCautionPhase(kCautionDetected, car);
      break;
    case kCautionDetected: {
      // The caution proper waits until the lead car has begun to count it.
      if (lead == nullptr || !lead->GetStatus().IsCountingCaution()) break;
      const int parts = CountDetachedParts();
      // Only damage since the last count matters: with 2 parts off then and 5 now, the difference
      // of 3 makes a full caution. The new total is stored as the next caution's baseline.
      const bool full = parts - debrisCount_ >= kFullCautionParts;
      debrisCount_ = parts;
      cautionLength_ = roadCourse_ ? kRoadCourseCautionLength : full ? kFullCautionLength : kQuickieCautionLength;
      GetMessageLog().AddMessage(!roadCourse_ && full ? "Full Caution" : "Quickie Caution", 2);
      PostCautionPhase(RedFlagCalled() ? kCautionRed : kCautionPitsClosed, EventRecord::kNoCar);
      break;
    }
    case kCautionPitsClosed:
      if (!PitsMayOpen(0)) break;
      // Quickie and road-course cautions are shorter than 5 laps, so they open the pits to
      // everyone straight away.
      PostCautionPhase(cautionLength_ < kFullCautionLength ? kCautionPitsAll : kCautionPitsLeadLap, EventRecord::kNoCar);
      askPitDecisions();
      break;
    case kCautionPitsLeadLap:
      // Asks for one pace-car lap more than the lead-lap opening did.
      if (!PitsMayOpen(1)) break;
      PostCautionPhase(kCautionPitsAll, EventRecord::kNoCar);
      askPitDecisions();
      break;
    case kCautionPitsAll:
    case kCautionPitsAll + 1:
      // A length of 5 waits for 4 pace-car laps, 4 for 3, and the road-course length of 2 for 1.
      if (pace.GetLapCount() < cautionLength_ - 1) break;
      PostCautionPhase(RedFlagCalled() ? kCautionRed : kCautionRestart, EventRecord::kNoCar);
      break;
    case kCautionRestart:
      // The request is made once; later steps see it standing and only wait, as IsRestartReady
      // refuses while the pace car is out.
      if (pace.IsDeployed() && !pace.IsPitRequested()) {
        pace.SendToPits();
        LogCall("Commentary::RestartSpeech");
      }
      if (IsRestartReady()) PostCautionPhase(kCautionWithheld, EventRecord::kNoCar);
      break;
    case kCautionWithheld:
      // Full green returns once the lead car has stopped counting the caution, or at once if there
      // is no lead car to wait for.
      if (!pace.IsDeployed() && (lead == nullptr || !lead->GetStatus().IsCountingCaution())) {
        PostCautionPhase(kCautionGreen, EventRecord::kNoCar);
      }
      break;
    default:
      break;
  }
  // Tested after the switch, so a phase entered in this very step counts. In a network game the
  // line-up is then sent about once a second.
  if (cautionPhase_ >= kCautionPitsClosed && IsNetworkGame()) {
    lineupTimer_ -= static_cast<float>(DynMan::kFieldStep);
    if (lineupTimer_ <= 0.0f) {
      lineupTimer_ = kLineupBroadcastPeriod;
      GetCautionLineup().Broadcast(Now());
    }
  }
}

// ===== Pits open =====

float Steward::GetPitOpenMargin() const {
  const float lap = GetAIDatabase().GetLapLength();
  // Metres covered at formation speed in the race's mid time, plus a quarter. 30 s at 22.2 m/s
  // gives about 833 m. On a 1000 m lap the cap below cuts that to 750 m on an oval and 600 m on a
  // road course; the cap also wins over the 200 m minimum on a very short lap.
  const float margin = std::max(kMinPitMargin, RaceTimeMid() * formationSpeed_ * kPitMarginFactor);
  return std::min(margin, (roadCourse_ ? kMaxMarginRoad : kMaxMarginOval) * lap);
}

bool Steward::PitsMayOpenAt(float paceDistance, int paceLaps, float cautionStart, int lapsAsked, float pitLaneStart,
                            float lap, float margin) {
  // Without a positive lap length the wrapping below has no meaning, so the pits stay closed.
  if (!(lap > 0.0f)) return false;
  const float d = pitLaneStart - kPitReferenceBefore;
  // Both distances taken into the window [D - L + 30, D + 30).
  auto into = [&](float s) {
    const float low = d - lap + kPitWindowLead;
    // fmod keeps the sign of its input, hence the correction below that brings a negative
    // remainder back into the window.
    s = std::fmod(s - low, lap);
    if (s < 0.0f) s += lap;
    return low + s;
  };
  const float p = into(paceDistance);
  const float q = into(cautionStart);
  // A caution that began within the margin before D, or just past it, costs an extra lap. With a
  // 2000 m lap, D at 1500 and a margin of 400, a start at 1200 needs one lap and a start at 800
  // none; a start at 1600 wraps to -400 and needs none.
  const int needed = lapsAsked + (d - margin < q ? 1 : 0);
  // Because the window ends at D + 30, this holds only while the pace car is in the 30 m after D:
  // with D at 1500, 1510 passes but 1540 wraps to -460 and fails. The test must therefore be
  // repeated every step, or the chance is missed for a lap.
  return p > d && paceLaps >= needed;
}

bool Steward::PitsMayOpen(int lapsAsked) const {
  const PaceCar& pace = GetPaceCar();
  return PitsMayOpenAt(pace.GetLapDistance(), pace.GetLapCount(), cautionStartDistance_, lapsAsked,
                       GetTrackInfo().GetPitLaneStart(), GetAIDatabase().GetLapLength(), GetPitOpenMargin());
}

// ===== Restart =====

bool Steward::IsRestartReady() {
  // restartHeld_ is rewritten on each call and ends up true only when the settling time was the
  // one thing missing. The next call uses it to notice that the field was kept waiting.
  const bool wasHeld = restartHeld_;
  restartHeld_ = false;
  if (GetPaceCar().IsDeployed()) return false;
  const CautionLineup& lineup = GetCautionLineup();
  VehicleSlot* first = GetDynMan().GetSlotById(lineup.GetLeadCar(0));
  // With no first car there is nobody to wait for.
  if (first == nullptr) return true;
  const VehicleStatus& status = first->GetStatus();
  const float lap = GetAIDatabase().GetLapLength();
  // 1. The first car near the end of its lap.
  const float unwrapped = UnwrapLapDistance(status.GetLapDistance(), status.GetLineState());
  // The first car must be in the last quarter of its lap, from 1500 m on a 2000 m one.
  if (unwrapped < kRestartLapFraction * lap) {
    // The first car was held at the restart point and is now early in a lap again, so the field
    // went round without a green. As the flag was cleared above, this is announced once per missed
    // restart.
    if (wasHeld && status.GetLapsBehindPace() == 1) {
      PostRaceEvent(40, EventRecord::kNoCar, 0);
      if (IsNetworkGame()) {
        EventRecord& r = PostRaceEvent(6, EventRecord::kNoCar, 54);
        for (int i = 0; kWithholdingMessage[i] != '\0' && i < 53; ++i) r.SetU8(i, static_cast<uint8_t>(kWithholdingMessage[i]));
      } else {
        GetMessageLog().AddMessage(kWithholdingMessage, 2);
      }
    }
    return false;
  }
  // 2. Past the restart zone that begins at the first teleport spot.
  AIDatabase& db = GetAIDatabase();
  Vec3f spot, angles;
  // A spot at the exact origin is treated as not set; the zone test is then skipped and only the
  // settling time remains.
  if (db.GetTeleportSpot(0, &spot, &angles) && !(spot.x == 0.0f && spot.y == 0.0f && spot.z == 0.0f)) {
    const Waypoint* w = db.FindNearestWaypoint(spot);
    if (w != nullptr) {
      const float ref = w->pathDistance;
      float d = status.GetLapDistance();
      // Brings the distance to within half a lap of the spot. With a 2000 m lap and the spot at
      // 50, a car at 1950 becomes -50 and is still short of 70. In the last 20 m of the lap the
      // distance is left alone, so a car at 1985 passes.
      if (d <= lap - kPastTeleportSpot) {
        while (d < ref - 0.5f * lap) d += lap;
        while (d >= ref + 0.5f * lap) d -= lap;
      }
      if (d < ref + kPastTeleportSpot) return false;
    }
  }
  // 3. The line-up settled.
  if (Now() - lineup.GetChangeTime() >= kLineupSettle) return true;
  // Everything but the settling time is met; remembered for the next call.
  restartHeld_ = true;
  return false;
}

// ===== Formation lap =====

void Steward::UpdateFormation(float now) {
  // The start-lights time doubles as the state: while it is still kNever no countdown has been
  // scheduled, and the field is waiting on the grid.
  if (!(startLightsTime_ < kNever)) {
    // Before the countdown: the grid must have settled for 30 s past the end time.
    if (now < endTime_ + kFormationGridWait) return;
    // Starts true, so one car off its spot is enough to put off the countdown until a later step.
    bool settled = true;
    ForEachCar([&](VehicleSlot& slot) { settled = settled && slot.GetStatus().IsOnGridSpot(false); });
    if (settled) ScheduleStartLights();
    return;
  }
  // Repeated each step, and before IsRestartReady below, which reads the line-up's first car and
  // the time of its last change.
  GetCautionLineup().SetFromGrid(now);
  UpdateRunningOrder(false);
  if (greenGiven_) return;
  if (!paceLapSpoken_) {
    paceLapSpoken_ = true;
    LogCall("Commentary::PaceLapSpeech");
  }
  // The formation lap uses the same readiness test as a restart after a caution, so the pace car
  // has to be in here too.
  if (IsRestartReady()) GiveGreenFlag(now, EventRecord::kNoCar);
}

// ===== Phase changes (every machine) =====

void Steward::SetCautionPhase(int phase, int detail) {
  LogCall("Steward::SetCautionPhase");
  const int old = cautionPhase_;
  cautionPhase_ = phase;
  cautionDetail_ = detail;
  // A repeated phase stores its detail but has no other effect, so receiving an event twice does
  // not repeat messages or resets.
  if (phase == old) return;
  Game& game = GetGame();
  MessageLog& log = GetMessageLog();
  VehicleSlot* player = GetDynMan().GetPlayerSlot();
  // Race control gives the player's car back when a caution begins and when the restart is
  // reached.
  if (player != nullptr && ((old == kCautionGreen) || phase == kCautionWithheld)) {
    player->GetVehicle().SetAutoControl(false, Vehicle::kAutoControlRaceControl);
  }
  GetCommentary().OnRaceEvent(phase, old);
  switch (phase) {
    case kCautionGreen:
      if (game.GetSessionPhase() != kPhaseCheckered) log.AddMessage("Green Flag: Resume Normal Racing", 2);
      ForEachCar([](VehicleSlot& slot) { slot.GetStatus().SetCautionCount(false); });
      break;
    case kCautionDetected: {
      const VehicleSlot* car = detail >= 0 && detail < kNoCarNumber ? GetDynMan().GetSlotById(detail) : nullptr;
      char number[16] = {};
      if (car != nullptr) car->GetNumberText(number, sizeof number);
      // Falls back to the numeric car number when the slot has no number text; if both are
      // lacking, the message names no car.
      if (car != nullptr && number[0] == '\0' && car->GetCarNumber() >= 0) {
        SafeSnprintf(number, sizeof number - 1, "%d", car->GetCarNumber());
      }
      char text[96];
      if (number[0] != '\0') {
        SafeSnprintf(text, sizeof text - 1, "Yellow Flag: Detected (Car #%s), Pits Closed", number);
      } else {
        SafeSnprintf(text, sizeof text - 1, "%s", "Yellow Flag: Detected, Pits Closed");
      }
      log.AddMessage(text, 2);
      ForEachCar([](VehicleSlot& slot) { slot.GetStatus().ResetCautionCounter(); });
      GetPaceCar().ResetForCaution();
      GetCautionLineup().Clear();
      break;
    }
    case kCautionPitsClosed:
      log.AddMessage("Yellow Flag: Pits Closed", 2);
      // The pace car's place now is what PitsMayOpenAt later takes as the caution's start.
      if (GetPaceCar().IsDeployed()) cautionStartDistance_ = GetPaceCar().GetLapDistance();
      break;
    case kCautionPitsLeadLap:
      log.AddMessage("Yellow Flag: Pits Open To Lead Lap Vehicles", 2);
      break;
    case kCautionPitsAll:
    case kCautionPitsAll + 1:
      log.AddMessage("Yellow Flag: Pits Open To All Vehicles", 2);
      break;
    case kCautionRestart: {
      bool lastLaps = false;
      // With a 50-lap race, a car that has done 49 laps is on its last, and the call to prepare is
      // left out. The restart line-up is built regardless.
      ForEachCar([&](VehicleSlot& slot) { lastLaps = lastLaps || slot.GetStatus().laps >= raceLength_ - 1; });
      if (!lastLaps) log.AddMessage("Yellow Flag: Prepare to Re-start", 2);
      GetCautionLineup().BuildRestart();
      break;
    }
    case kCautionWithheld:
      log.AddMessage(kWithholdingMessage, 2);
      if (!roadCourse_) log.AddMessage("Green Flag: May Pass On Outside", 2);
      if (player != nullptr) {
        player->GetStatus().UpdateFollowInstruction();
        // A player who is still counting the caution is judged by the loop over all cars further
        // down; testing here avoids judging the same change twice.
        if (!player->GetStatus().IsCountingCaution()) CheckOrderOnPhaseChange(*player);
      }
      break;
    case kCautionRed:
      log.AddMessage("Red Flag Detected", 2);
      break;
    default:
      break;
  }
  // The pits are closed in both phases, so stops already planned are dropped.
  if (phase == kCautionDetected || phase == kCautionPitsClosed) {
    ForEachCar([](VehicleSlot& slot) {
      LogCall("Driver::CancelPitStop", slot.GetSlotId());
      slot.CancelPitStop();
    });
  }
  // Every car in the caution's order is judged on the change.
  ForEachCar([](VehicleSlot& slot) {
    if (slot.GetStatus().IsCountingCaution()) CheckOrderOnPhaseChange(slot);
  });
  // The session phase follows the caution, except after the checkered flag, which a caution
  // ending with the finish leaves standing.
  if (game.GetSessionPhase() != kPhaseCheckered) {
    if (phase == kCautionGreen || phase == kCautionWithheld) {
      game.SetSessionPhase(kPhaseGreen);
    } else if (phase == kCautionRed) {
      game.SetSessionPhase(kPhaseRed);
    } else {
      game.SetSessionPhase(kPhaseYellow);
    }
  }
  // Has to follow the session phase change above, because the lights are chosen from that phase as
  // well as the caution phase.
  UpdateCautionLights();
}

void Steward::UpdateCautionLights() {
  // Before the green the lights keep state 0, whatever the caution phase.
  int state = 0;
  if (GetGame().GetSessionPhase() >= kPhaseGreen) {
    if (cautionPhase_ == kCautionGreen || cautionPhase_ == kCautionWithheld) {
      state = kCautionLightGreen;
    } else if (cautionPhase_ == kCautionRed) {
      state = kCautionLightRed;
    } else if (cautionPhase_ == kCautionPitsAll + 1) {
      // Leaves the lights showing what they showed before.
      return;
    } else {
      state = kCautionLightYellow;
    }
  }
  for (StewardLight& light : cautionLights_) light.SetState(state);
}
