// The race commentary: the watches over places, contacts and fuel, the lap, finish, pit-road,
// warning and race-phase speech, and the spotter's calls about cars alongside.
#include "audio/commentary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/ai_db.h"
#include "ai/track_info.h"
#include "audio/speech_events.h"
#include "audio/speech_player.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "presentation/onscreen.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/message_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr float kRaceStartDelay = 15.0f;  // seconds after the green before anything is said
constexpr float kSettleTime = 2.0f;       // a place change must last this long
constexpr float kPositionCallGap = 3.0f;
constexpr float kContactMemory = 5.5f;  // a place change this soon after a contact is its result
constexpr float kMinImpact = 1800.0f;
constexpr int kHardImpact = 5500;
constexpr float kContactSettle = 0.5f;  // contacts closer than this are one report
constexpr float kReportGap = 3.0f;      // no report about a car this soon after the last
constexpr float kTravelLimit = 0.75f;   // m, the four wheels' suspension travel together
constexpr float kSkidLimit = 0.025f;
constexpr float kSampleInterval = 0.1f;
constexpr float kRememberedReach = 6.0f;  // m along the lap, for the car remembered on a side
constexpr float kNewReach = 4.0f;
constexpr float kSpeedDifference = 0.2f;  // of the squared speeds
constexpr int kChainRounds = 3;
constexpr int kDedicatedHost = 1;
constexpr int kDriven = 1 << 1;  // the slot's driven flag: the car is in play
constexpr double kMphPerMetrePerSecond = 2.236936;
constexpr float kSpeedingMargin = 2.235f;  // m/s, 5 mph

// All the timing rules in this file read this one clock, so a hooked clock moves every delay and
// gap together.
float Now() {
  const Commentary::ClockHook clock = GetCommentary().GetClockHook();
  return clock != nullptr ? clock() : race::Now();
}

// A car of the session by its slot id, or null.
VehicleSlot* Car(int id) {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* slot = dyn.GetListEntry(i);
    // The list position is not the slot id, hence the scan. Ids of kCars and above come back as
    // null, so a caller that got a slot here may index car_ with its id.
    if (slot != nullptr && slot->GetSlotId() == id && id < Commentary::kCars) return slot;
  }
  return nullptr;
}

VehicleSlot* Player() { return GetDynMan().HasPlayer() ? GetDynMan().GetPlayerSlot() : nullptr; }
int CarCount() { return std::min(GetDynMan().GetVehicleCount(), Commentary::kCars); }

bool InPlay(const VehicleSlot& slot) { return (slot.GetFlags() & kDriven) != 0; }
bool InGarage(const VehicleSlot& slot) { return slot.GetDriverStatus() == VehicleSlot::kStatusPausedGarage; }
bool InRace(const VehicleSlot& slot) {
  const int state = slot.GetStatus().finishState;
  return state != VehicleStatus::kRetired && state != VehicleStatus::kDisqualified;
}
bool Replaying() { return GetReplay().IsPlayingBack(); }
bool SessionRunning() { return GetGame().GetSession() == race::kRace; }
// The Steward's racing word: the caution phase (0 green, 1 the caution thrown).
int StewardStatus() { return GetSteward().GetCautionPhase(); }
bool Racing() { return StewardStatus() == 0 || StewardStatus() == 1; }
// The lap-state word: the line the pace car last crossed, as the Steward broadcast it.
int LapState() { return GetPaceCar().GetLineState(); }
// A start time of zero or below counts as no start. With a start at 100 s the answer turns true
// just after 115 s.
bool RaceStarted() {
  const float start = GetSteward().GetStartTime();
  return start > 0.0f && Now() - start > kRaceStartDelay;
}
int LapsToGo(const VehicleSlot& slot) { return GetSteward().GetRaceLength() - slot.GetStatus().laps; }
int NumberOf(int id) {
  VehicleSlot* slot = Car(id);
  return slot != nullptr ? slot->GetCarNumber() : -1;
}
// The index counts from 0, so place 1 is index 0. The result is used as a slot id, and -1 means
// nobody holds that place.
int CarAtPlace(int index) {
  if (index < 0 || index >= CarCount()) return -1;
  return GetSteward().GetVehicleAtPlace(index);
}
float SpeedSquared(const VehicleSlot& slot) {
  const Vec3f v = slot.GetVehicle().GetVelocity();
  return v.x * v.x + v.y * v.y + v.z * v.z;
}

// A failed lookup and an empty value both give the missing-key value. Text that does not begin
// with a number gives 0 instead, through atoi.
int ReadTrackKey(const char* key) {
  char text[64];
  if (GameDatabase::GetSeasonRaceValue(text, sizeof text, key) != 0 || text[0] == '\0') {
    return Commentary::kMissingKeyValue;
  }
  return std::atoi(text);
}

}  // namespace

Commentary& GetCommentary() {
  static Commentary manager;
  return manager;
}

// ===== Gate and posts =====

bool Commentary::Gate() {
  PlayerFile& profile = GetPlayerFile();
  return profile.game.commentaryDetail.Get() != 0 && profile.sound.announcerVolume.Get() != 0.0f &&
         GetCommentary().SpeechLoaded() && GetNetComm().GetMode() != kDedicatedHost;
}

bool Commentary::PlayerGate(int car) {
  if (!Gate()) return false;
  VehicleSlot* slot = Car(car);
  return slot != nullptr && slot->IsPlayer();
}

// The argument array lives only until the call returns, so a hook that wants the values later must
// copy them. Ids are cut to 16 bits for the key.
void Commentary::Post(int id, std::initializer_list<int32_t> args) {
  const uint32_t key = SpeechEvents::MakeEventKey(0, 0, static_cast<uint16_t>(id));
  const int count = static_cast<int>(args.size());
  if (postHook_ != nullptr) {
    postHook_(key, count, args.begin());
  } else {
    SpeechEvents::PostArgs(key, count, args.begin());
  }
}

bool Commentary::SpeechLoaded() const {
  return loadedHook_ != nullptr ? loadedHook_() : GetSpeechPlayer().IsLoaded();
}

// ===== Game phases =====

void Commentary::Init() {
  SpeechPlayer& player = GetSpeechPlayer();
  if (!SpeechLoaded()) return;
  // Every number clip is read once now, so the race never waits for the disk.
  player.BeginPrefetch();
  // The range 0 to 99 covers all hundredths and the whole seconds below 100, the two numbers that
  // OnLapCompleted posts with the same event.
  for (int n = 0; n < 100; ++n) {
    Post(kEventNumber, {n, n});
    player.Service();
  }
}

void Commentary::Restart() {
  // Only the per-car records and the fuel memory depend on the gate. The spotter and sampling
  // state below is reset in any case.
  if (Gate()) {
    const bool running = SessionRunning();
    const float now = Now();
    for (int c = 0; c < kCars; ++c) {
      CarState& s = car_[c];
      VehicleSlot* slot = Car(c);
      s = CarState{};
      s.reportedPlace = running && slot != nullptr ? slot->GetStatus().GetPlace() : -1;
      // In a race each car starts with a pending change that settles after two seconds. Since
      // reportedPlace already holds the current place, nothing is said unless the place moves in
      // that time. Outside a race -1 means nothing is pending.
      s.changeTime = running ? now : -1.0f;
      s.lastReport = 0.0f;
      s.partner = -1;
    }
    lastFuel_ = 0.0f;
  }
  spotterZone_ = -1;
  sideCar_[0] = sideCar_[1] = -1;
  nextPositionCall_ = 0.0f;
  nextSample_ = 0.0f;
  // Starting below zero makes the first spotter reading count as crossing a quarter mark it
  // already lies beyond: at 0.3 the 0.25 mark is crossed.
  previousFraction_ = -1.0f;
}

void Commentary::Update(int force) {
  if (force != 0) LogCall("Commentary::Update(forced)");
  // The counter also advances on forced calls. From 0 it runs 1 to 20 and returns to 0 on the 21st
  // call, which is the one that works.
  frameCounter_ = (frameCounter_ + 1) % kUpdatePeriod;
  if (force == 0 && frameCounter_ != 0) return;
  if (!Gate()) return;
  // The viewed car decides whether the watches run at all, even though most of what they say is
  // about the player's car. Forcing skips the frame divider but none of these conditions.
  VehicleSlot* focus = GetDynMan().GetViewedSlot();
  if (focus == nullptr || focus->GetSlotId() >= kCars || focus->GetStatus().finishState == VehicleStatus::kFinished ||
      !InPlay(*focus) || Replaying() || !RaceStarted()) {
    return;
  }
  PositionWatch(force != 0);
  ContactWatch();
  FuelWatch();
}

// ===== Places =====

void Commentary::NoteVehicleEventTime(int car, int oldPlace, int newPlace) {
  // Only the time is noted; the place itself is read once it has settled. Another change within
  // two seconds starts the wait again, so going from 5 to 4 and back to 5 ends with equal places
  // and no call.
  if (oldPlace == newPlace || car < 0 || car >= kCars) return;
  car_[car].changeTime = Now();
}

void Commentary::PositionWatch(bool forced) {
  if (!SessionRunning() || GetGame().GetSessionPhase() == race::kPhaseCheckered) return;
  const float now = Now();
  for (int c = 0; c < kCars; ++c) {
    // The next call time is never set more than the gap ahead, so a larger distance means the
    // clock has gone back. Without this, calls would stay silent until the clock caught up.
    if (nextPositionCall_ > now + kPositionCallGap) nextPositionCall_ = now;
    CarState& s = car_[c];
    VehicleSlot* slot = Car(c);
    if (slot == nullptr || s.changeTime < 0.0f || now - s.changeTime < kSettleTime) continue;
    const int oldPlace = s.reportedPlace;
    // The new place is stored before anything is said. A change that SettledChange keeps quiet
    // about is therefore dropped, not told later.
    s.reportedPlace = slot->GetStatus().GetPlace();
    s.changeTime = -1.0f;
    SettledChange(c, oldPlace, s.reportedPlace, forced);
  }
}

void Commentary::SettledChange(int car, int oldPlace, int newPlace, bool forced) {
  VehicleSlot* player = Player();
  VehicleSlot* slot = Car(car);
  if (player == nullptr || !Racing() || player->GetStatus().laps < 1 || InGarage(*slot)) return;
  const float now = Now();
  // For another car the two places play no part. It is mentioned only if it has finished while the
  // player is in any place but second.
  if (car != player->GetSlotId()) {
    if (slot->GetStatus().finishState == VehicleStatus::kFinished && InRace(*slot) &&
        player->GetStatus().GetPlace() != 2) {
      Post(kEventRivalFinished, {4, slot->GetPitSpotIndex()});
    }
    return;
  }
  // An old place below 1 is the -1 that Restart stores when no race is running or the car is
  // absent, so there is nothing to compare with.
  if (oldPlace < 1 || oldPlace == newPlace) return;
  CarState& me = car_[car];
  // contactLast outlives the contact series, because CloseSeries leaves it alone. A contact at 100
  // s, a place change at 103 s and its settling at 105 s are 5 s apart, so the change counts as
  // the contact's result.
  if (me.contactLast >= 0.0f && now - me.contactLast < kContactMemory) {
    // A place won or lost straight after a contact is told as the contact's result.
    const int other = CarAtPlace(oldPlace - 1);
    // Finding the player itself at the old place means the Steward's order does not yet show the
    // change, so there is no other car to name.
    if (!forced && other == car) return;
    // A lost place is blamed on the contact only if the partner now holds it and the car shows
    // both the suspension travel and the skid. A gained place needs none of this.
    if (newPlace > oldPlace && other == me.partner) {
      const Vehicle& v = player->GetVehicle();
      if (v.GetSuspensionTravelSum() >= kTravelLimit && v.GetSkidFactor() >= kSkidLimit) {
        Post(kEventContact, {2, NumberOf(other), 64, 2});
      }
    }
    if (newPlace < oldPlace) Post(kEventContact, {1, NumberOf(other), 64, 2});
    // Both cars are marked as reported even when nothing was posted, which keeps ContactOf from
    // telling the same contact within the next three seconds.
    me.lastReport = now;
    if (other >= 0 && other < kCars) car_[other].lastReport = now;
    return;
  }
  if (newPlace < oldPlace) {
    // A gain inside the gap is lost rather than delayed, as reportedPlace has already moved on.
    if (now < nextPositionCall_) return;
    // Places count from 1 and the index from 0, so newPlace as an index is the car directly
    // behind. After moving up to third, index 3 is the car in fourth.
    const int behind = CarAtPlace(newPlace);
    VehicleSlot* passed = Car(behind);
    if (passed != nullptr && !InGarage(*passed) && passed->GetStatus().finishState != VehicleStatus::kRetired) {
      Post(kEventPassed, {PassCode(newPlace), passed->GetCarNumber()});
      nextPositionCall_ = now + kPositionCallGap;
    }
    return;
  }
  // Only falling to second, third or fourth, or dropping out of the first five, is worth a call.
  // From 5 to 6 gives 16; from 4 to 5 or from 7 to 8 gives nothing.
  int code = 0;
  if (newPlace == 2) {
    code = 2;
  } else if (newPlace == 3) {
    code = 4;
  } else if (newPlace == 4) {
    code = 8;
  } else if (oldPlace <= 5 && newPlace >= 6) {
    code = 16;
  }
  if (code != 0) Post(kEventDroppedBack, {code, 1, 1, 2});
}

int Commentary::PassCode(int place) {
  // Each code is a single bit. Places without one of their own share 64, so moving up to fourth
  // gives 64 while moving up to fifth gives 8.
  switch (place) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 5: return 8;
    case 10: return 16;
    case 20: return 32;
    default: return 64;
  }
}

// ===== Contacts =====

void Commentary::OnContact(int carA, int carB, float impact) {
  // The negated comparison also turns away an impact that is not a number.
  if (!Gate() || !RaceStarted() || !(impact >= kMinImpact)) return;
  if (carA < 0 || carA >= kCars || carB < 0 || carB >= kCars || carA == carB) return;
  // The cap keeps the float inside the range of an int, since converting a larger value would be
  // undefined.
  const int strength = static_cast<int>(std::min(impact, 2.0e9f));
  // A hit must beat the running series of both cars. After one of 3000, a hit of 2500 changes
  // nothing, while one of 4000 takes over and restarts the settling time.
  if (strength <= car_[carA].impact || strength <= car_[carB].impact) return;
  const float now = Now();
  const int cars[2] = {carA, carB};
  for (int i = 0; i < 2; ++i) {
    CarState& s = car_[cars[i]];
    // The suspension travel is taken at the first hit of a series only; harder hits that follow
    // keep that first value.
    if (s.contactStart < 0.0f) {
      VehicleSlot* slot = Car(cars[i]);
      s.travelAtContact = slot != nullptr ? slot->GetVehicle().GetSuspensionTravelSum() : 0.0f;
    }
    s.contactStart = s.contactLast = now;
    s.impact = strength;
    s.partner = cars[1 - i];
  }
}

void Commentary::CloseSeries(int car) {
  // contactLast and partner are kept on purpose: SettledChange needs them to link a later place
  // change to this contact. Clearing the impact lets the next series start from the minimum again.
  car_[car].contactStart = -1.0f;
  car_[car].impact = 0;
}

void Commentary::ContactWatch() {
  VehicleSlot* player = Player();
  const int first = player != nullptr ? player->GetSlotId() : -1;
  // The player goes first because ContactOf closes the series of both cars and posts only for the
  // player. If the other car came first, its turn would close the player's series without a word.
  if (first >= 0 && first < kCars) ContactOf(first);
  for (int c = 0; c < kCars; ++c) {
    if (c != first) ContactOf(c);
  }
}

void Commentary::ContactOf(int car) {
  CarState& s = car_[car];
  const float now = Now();
  VehicleSlot* slot = Car(car);
  // The half second runs from the last accepted hit, so a row of ever harder hits is judged once,
  // at its strongest.
  if (s.contactStart < 0.0f || now - s.contactLast < kContactSettle || slot == nullptr || !InRace(*slot)) return;
  const int other = s.partner;
  if (other < 0 || other >= kCars || Car(other) == nullptr) {
    CloseSeries(car);
    return;
  }
  const bool isPlayer = slot->IsPlayer();
  // A stronger value at the partner means it has since had a harder contact, and that one is the
  // one to judge. The player's own series is exempt from this.
  if (!isPlayer && s.impact < car_[other].impact) {
    CloseSeries(car);
    return;
  }
  // lastReport starts at 0, as if a report had been made at time zero. When the gap is too short
  // the series is still closed below, so the contact is dropped and not postponed.
  if (now > kReportGap && now - s.lastReport >= kReportGap && now - car_[other].lastReport >= kReportGap) {
    const int severity = s.impact >= kHardImpact ? 2 : 1;
    if (isPlayer) {
      const Vehicle& v = slot->GetVehicle();
      // The travel comes from the start of the series but the skid from this moment. Flavour 4
      // needs both at their limits, a light contact and invulnerability switched off; a hard
      // contact gets 2 regardless.
      const bool roughRide = s.travelAtContact >= kTravelLimit && v.GetSkidFactor() >= kSkidLimit &&
                             !GetPlayerFile().drivingAids.invulnerability.Get();
      const int flavour = roughRide && severity == 1 ? 4 : 2;
      // A place that differs from the reported one is a change still settling. It is left to
      // SettledChange, which tells it together with the contact.
      if (s.reportedPlace == slot->GetStatus().GetPlace()) Post(kEventContact, {severity, NumberOf(other), 64, flavour});
    }
    // The gap is stamped for pairs without the player too, although nothing is posted for them.
    s.lastReport = now;
    car_[other].lastReport = now;
  }
  // One contact is one report, so the other car's series ends here as well. Its partner is pointed
  // back at this car, even if it had since touched a third one.
  CloseSeries(car);
  CloseSeries(other);
  car_[other].partner = car;
}

// ===== Fuel =====

void Commentary::FuelWatch() {
  if (GetGame().GetSession() == race::kQualifying) return;
  VehicleSlot* slot = Player();
  // Without a player the viewed car's fuel is watched.
  if (slot == nullptr) slot = GetDynMan().GetViewedSlot();
  if (slot == nullptr) return;
  const Vehicle& v = slot->GetVehicle();
  const float fuel = v.GetFuel();
  const float perUnit = v.GetLapsPerFuelUnit();
  const float capacity = v.GetTankCapacity();
  if (perUnit > 0.0f && capacity > 0.0f) {
    const float fuelLaps = fuel * perUnit;
    // The earlier fuel is converted with today's rate, so only a change in the fuel itself can
    // cross a threshold, never a change in consumption.
    const float previousLaps = lastFuel_ * perUnit;
    const bool running = SessionRunning();
    const float toGo = static_cast<float>(LapsToGo(*slot));
    if (fuelLaps >= 3.5f) {
      // Spoken once, as the tank falls through half with at least 3.5 laps left. After Restart the
      // remembered fuel is 0, so the first check cannot look like a fall.
      if (fuel / capacity < 0.5f && lastFuel_ / capacity >= 0.5f) Post(kEventFuel, {4, 64, 16});
    } else if (fuelLaps >= 1.75f) {
      // In a race the call is skipped when the fuel outlasts the distance by over a lap: with 3
      // laps of fuel and 1 to go, 2 is less than 3 and nothing is said.
      if (previousLaps >= 3.5f && !(running && toGo + 1.0f < fuelLaps)) Post(kEventFuel, {4, 64, 32});
    } else if (previousLaps >= 1.75f && !(running && toGo + 0.5f < fuelLaps)) {
      // The margin is half a lap here. Fuel for 1.7 laps with 1 to go stays silent, as 1.5 is less
      // than 1.7; with 2 to go it is called.
      Post(kEventFuel, {4, 64, 64});
    }
  }
  // Stored on each check, even when the rate or capacity is unusable. A refill raises it and so
  // arms the calls again.
  lastFuel_ = fuel;
}

// ===== Laps and the finish =====

void Commentary::SplitLapTime(float seconds, int* whole, int* hundredths) {
  // Hundredths are cut off, not rounded: 45.678 gives 45 and 67. The added half millisecond makes
  // up for floats stored just below their value, and can push 45.9996 to 100 hundredths, which
  // become 46 and 0.
  const double t = seconds;
  *whole = static_cast<int>(t);
  *hundredths = static_cast<int>((t - *whole + 0.0005) * 100.0);
  if (*hundredths >= 100) {
    *whole += 1;
    *hundredths -= 100;
  }
}

void Commentary::OnLapCompleted(int car) {
  if (!PlayerGate(car)) return;
  VehicleSlot& player = *Car(car);
  const int session = GetGame().GetSession();
  if (session >= 0 && session < race::kRace) {
    if (InGarage(player) || Replaying()) return;
    // Lap times are indexed from 0, so the last counted lap is laps - 1. A time of zero or less is
    // not read out.
    const float lap = player.GetStatus().GetLapTime(player.GetStatus().laps - 1);
    if (lap > 0.0f) {
      int whole = 0, hundredths = 0;
      SplitLapTime(lap, &whole, &hundredths);
      Post(kEventNumber, {whole, hundredths});
    }
    return;
  }
  if (session == race::kRace) LapSpeechInRace(player);
}

void Commentary::LapSpeechInRace(VehicleSlot& player) {
  if (!InPlay(player) || !Racing() || GetGame().GetSessionPhase() == race::kPhaseCheckered) return;
  const VehicleStatus& status = player.GetStatus();
  const int done = status.laps;
  const int toGo = LapsToGo(player);
  const int place = status.GetPlace();
  const int cars = CarCount();
  const bool lastLap = toGo == 1;
  // True on one lap for even and odd lengths alike. With 20 laps it is 10 done and 10 to go; with
  // 21 it is 11 done and 10 to go.
  const bool halfway = toGo == done || toGo == done - 1;
  bool close = false, clear = false;
  if ((lastLap || halfway) && cars > 1) {
    const int leader = CarAtPlace(0);
    // A leading player is measured against second place, anyone else against the leader.
    const int behind = place == 1 ? CarAtPlace(1) : player.GetSlotId();
    float seconds = 0.0f;
    int laps = 0;
    // A result other than 0 means no gap is known. Then close and clear both stay false, and the
    // last-lap call goes out without its detail. Whole laps are turned into seconds before the
    // one-second test.
    if (GetOnScreen().GetGap(leader, behind, &seconds, &laps) == 0) {
      const float gap = seconds + static_cast<float>(laps) * GetAIDatabase().GetPathTotal();
      close = gap > 0.0f && gap <= 1.0f;
      clear = gap > 1.0f;
    }
  }
  if (lastLap) {
    Post(kEventLaps, {1024, 0});
    int detail = 0;
    if (place == 1) {
      detail = close ? 16 : clear ? 32 : 0;
    } else if (place == 2) {
      detail = close ? 64 : clear ? 128 : 0;
    } else if (place >= 3 && place <= 5) {
      detail = close ? 256 : clear ? 512 : 0;
    } else if (place >= 6 && place <= 10) {
      // From sixth to tenth the size of the gap no longer matters, only that one is known.
      detail = close || clear ? 1024 : 0;
    }
    if (detail != 0) Post(kEventLaps, {1024, detail});
    return;
  }
  // This comes before the tables, so lap 10 of 20 is called as halfway and not also as ten to go.
  if (halfway) {
    Post(kEventLaps, {32, 0});
    int detail = 0;
    if (place == 1 && cars > 1) {
      detail = 1;
    } else if (place >= 1 && place <= 5) {
      detail = 2;
    } else if (place >= 6 && place <= 10) {
      detail = 4;
    } else if (place >= 11 && place < cars - 15) {
      detail = 8;
    }
    if (detail != 0) Post(kEventLaps, {32, detail});
    return;
  }
  // The two tables are independent and can both match: at lap 50 of 70 the player has 20 to go and
  // 50 done, which posts 64 and then 1.
  static constexpr int kToGo[][2] = {{20, 64}, {10, 128}, {5, 256}, {2, 512}};
  for (const auto& row : kToGo) {
    if (toGo == row[0]) Post(kEventLaps, {row[1], 0});
  }
  static constexpr int kDone[][2] = {{50, 1}, {100, 2}, {200, 4}, {300, 8}, {400, 16}};
  for (const auto& row : kDone) {
    if (done == row[0]) Post(kEventLaps, {row[1], 0});
  }
}

int Commentary::FinishCode(int place, int cars) {
  // The order of the tests matters, as the first match wins. Third of ten gives 128, but third of
  // three falls through to the share of the field, 1.0, and gives 32. Fourth of eight is 0.5 and
  // gives 8.
  if (place == 1) return 1;
  if (place == 2 && cars > 2) return 64;
  if (place == 3 && cars > 3) return 128;
  if (place <= 5 && cars >= 10) return 2;
  if (place <= 10 && cars >= 20) return 4;
  const double p = cars > 0 ? static_cast<double>(place) / cars : 1.0;
  if (p <= 0.5) return 8;
  if (p <= 0.7) return 16;
  return 32;
}

void Commentary::CheckPlayerSpeech(int car) {
  // Passing the gate also proves that Car(car) is not null, which the lines below rely on.
  if (!PlayerGate(car)) return;
  const int mode = race::GameMode();
  if (mode < 2 || mode > 5) return;
  const VehicleStatus& status = Car(car)->GetStatus();
  // The word after the finish: no penalty still waits to be served.
  if (status.finishState != VehicleStatus::kFinished || status.pendingStops != 0) return;
  Post(kEventFinish, {FinishCode(status.GetPlace(), CarCount()), 999999, 0, 0});
}

// ===== Pit road, warnings, race phases =====

int Commentary::PitSpeedCode(float limit) {
  // Rounding comes first, so a limit of 22.22 m/s (49.7 mph) counts as 50 and gives 1 << 4, or 16.
  // Limits outside 30 to 70 mph or off the steps of five give 0, meaning no call.
  const int mph = static_cast<int>(limit * kMphPerMetrePerSecond + 0.5);
  if (mph < 30 || mph > 70 || mph % 5 != 0) return 0;
  return 1 << ((mph - 30) / 5);
}

void Commentary::OnPitSpeedLimit(int car) {
  if (!PlayerGate(car)) return;
  const float limit = *GetSteward().GetPitRoadSpeedLimit();
  const int code = PitSpeedCode(limit);
  if (code != 0) Post(kEventPitSpeed, {0, 0, code});
  // The speeding warning does not depend on the limit having a code. With a limit of 20 m/s it
  // starts above 22.235 m/s.
  if (std::sqrt(SpeedSquared(*Car(car))) > limit + kSpeedingMargin) Post(kEventWarning, {16, 1});
}

void Commentary::OnPitStopEvent(int car) {
  if (PlayerGate(car) && SessionRunning()) Post(kEventPitStop, {16});
}

void Commentary::OnPitCrewEvent(int car) {
  // This event carries no arguments, so a hook must go by the count and not read from the pointer.
  if (PlayerGate(car) && SessionRunning() && RaceStarted()) Post(kEventPitCrew, {});
}

void Commentary::OnPitRoadRule() {
  if (Gate() && SessionRunning()) Post(kEventWarning, {1, 1});
}

void Commentary::OnWarning(const char* reason) {
  if (!Gate() || reason == nullptr) return;
  // The reason is matched by its exact text, so rewording it where it is raised would silence the
  // call. Other reasons are ignored.
  if (std::strcmp(reason, "Dangerous Driving") == 0) {
    Post(kEventWarning, {8, 1});
  } else if (std::strcmp(reason, "Speeding In Pitlane") == 0) {
    Post(kEventWarning, {16, 1});
  }
}

void Commentary::OnPenaltyIssued(int /*a*/, int /*b*/) { (void)Gate(); }
void Commentary::OnSessionStart() { (void)Gate(); }
void Commentary::OnVehicleEvent(Vehicle* /*vehicle*/, int /*code*/) { LogCall("Commentary::OnVehicleEvent"); }

void Commentary::OnRaceEvent(int kind, int value) {
  LogCall("Commentary::OnRaceEvent");
  if (!Gate()) return;
  VehicleSlot* player = Player();
  if (player == nullptr || LapsToGo(*player) <= 0 || player->GetStatus().finishState != VehicleStatus::kRunning ||
      !InPlay(*player) || InGarage(*player) || Replaying()) {
    return;
  }
  // A green that follows phase 0 is no news and stays silent.
  if (kind == 0 && value != 0) {
    Post(kEventRacePhase, {2});
  } else if (kind == 1) {
    Post(kEventRacePhase, {8});
  } else if (kind == 6 && LapsToGo(*player) > 1) {
    // With just one lap left a coming restart is not announced.
    Post(kEventRacePhase, {4});
  } else if (kind == 7 && value != 7) {
    Post(kEventRacePhase, {32});
  }
}

void Commentary::OnFollowInstruction(int car, int leaderIndex) {
  if (!PlayerGate(car)) return;
  if (leaderIndex >= 0) {
    Post(kEventLineup, {16, 0, NumberOf(leaderIndex)});
    return;
  }
  Post(kEventLineup, {8, 0, 0});
  const CautionLineup& lineup = GetCautionLineup();
  // The line, 2 for outside and 1 for the other, is added only once the line-up holds cars.
  if (lineup.GetCount() > 0) Post(kEventLineup, {0, lineup.IsInOutsideLine(car) ? 2 : 1, 0});
}

void Commentary::OnManualControlDue() {
  if (!Gate()) return;
  VehicleSlot* player = Player();
  // No automatic control reasons means the player is already driving, so there is nothing to
  // prepare for.
  if (player == nullptr || player->GetVehicle().GetAutoControlReasons() == 0 || !GetPaceCar().IsDeployed()) return;
  PostManualControlWarning();
  EventQueue& queue = GetSecondRaceEventQueue();
  // The local warning has been shown by now; a full queue only stops the record for the others.
  if (queue.GetCount() >= kQueueLimit) return;
  // Other machines show the warning too (race event 39).
  EventRecord& record = queue.Append();
  record.SetHeader(EventRecord::kClassRace, 39, 1, EventRecord::kNoCar, Now(), 3);
  record.SetU8(0, 1);
}

void Commentary::PostManualControlWarning() {
  LogCall("Commentary::PostManualControlWarning");
  if (!Gate()) return;
  VehicleSlot* player = Player();
  // Tested again because this method is public and can be called without OnManualControlDue.
  if (player == nullptr || player->GetVehicle().GetAutoControlReasons() == 0) return;
  GetMessageLog().AddMessage("Prepare For Manual Control", 3, MessageLog::kLevelColour);
}

// ===== Track introduction and the grid walk =====

int Commentary::GetTrackId() { return ReadTrackKey("CommTrackID"); }
int Commentary::GetRaceNumber() { return ReadTrackKey("CommRaceNum"); }

int Commentary::GetVariant(int trackId) {
  // Any track not listed gets variant 1, including the value 15 used for a missing key.
  static constexpr int kSecondVoice[] = {1, 2, 11, 12, 21, 23};
  return std::find(std::begin(kSecondVoice), std::end(kSecondVoice), trackId) != std::end(kSecondVoice) ? 2 : 1;
}

void Commentary::PlayTrackIntro() {
  if (!Gate() || Replaying()) return;
  const int track = GetTrackId();
  Post(kEventTrackIntro, {track, GetRaceNumber(), GetVariant(track)});
}

void Commentary::PlayGridWalkSpeech() {
  // Unlike the track introduction, this is not held back during a replay.
  if (Gate()) Post(kEventGridWalk, {GetVariant(GetTrackId())});
}

// ===== Spotter =====

void Commentary::UpdateSpotter() {
  if (!Gate()) return;
  VehicleSlot* player = Player();
  if (player == nullptr || player->GetSlotId() >= kCars) return;
  int zone = -1;
  const float fraction = GetTrackInfo().GetSegmentFraction(player->GetStatus().GetLapDistance(), &zone);
  // The old zone must be saved before it is overwritten, as the calls below depend on which zone
  // was left and which was entered.
  const int oldZone = spotterZone_;
  const bool zoneChanged = zone != spotterZone_;
  bool allowed = zoneChanged;
  if (zoneChanged) spotterZone_ = zone;
  // Beyond a zone change, new calls are allowed as the car passes a quarter of the zone: 0.24
  // followed by 0.26 passes the first mark.
  for (float mark : {0.25f, 0.5f, 0.75f}) {
    if (previousFraction_ < mark && fraction >= mark) allowed = true;
  }
  // Stored ahead of the early returns below, so a mark passed while the spotter is silent does not
  // count later.
  previousFraction_ = fraction;

  const VehicleStatus& status = player->GetStatus();
  const int session = GetGame().GetSession();
  if (session == race::kQualifying && LapState() <= 2 && zoneChanged) {
    if (oldZone == 4 && zone == 5 && status.laps == 0) Post(kEventQualifying, {2});
    if (oldZone == 5 && zone == 0 && status.laps == 2 && GetSteward().GetRaceLength() == 3) {
      Post(kEventQualifying, {16});
    }
  }
  if (session == race::kRace && StewardStatus() != 0 && zoneChanged && oldZone == 4 && zone == 5 &&
      !status.IsPhaseTen()) {
    VehicleSlot* leader = Car(CarAtPlace(0));
    // Only the player in first, or one on the leader's lap or behind a leader in phase ten, gets
    // this call.
    if (status.GetPlace() == 1 || (leader != nullptr && (leader->GetStatus().laps == status.laps ||
                                                         leader->GetStatus().IsPhaseTen()))) {
      Post(kEventRacePhase, {64});
    }
  }
  if (GetGame().GetSessionPhase() != race::kPhaseGreen || !InPlay(*player) || InGarage(*player) || !Racing() ||
      Replaying() || !RaceStarted() || LapState() > 2) {
    return;
  }
  // With a car remembered on either side the work goes on between the marks, so that the all-clear
  // can come at once.
  if (!allowed && sideCar_[0] < 0 && sideCar_[1] < 0) return;
  SpotterCalls(*player, zone, allowed);
}

int Commentary::SideChain(VehicleSlot& player, int side, int remembered, int* nearest) {
  const float lap = GetAIDatabase().GetLapLength();
  bool inChain[kCars] = {};
  inChain[player.GetSlotId()] = true;
  VehicleSlot* reference = &player;
  int found = 0;
  *nearest = -1;
  // The cars form a chain: each round searches from the car found last, starting at the player.
  // The second and third may thus be beyond the player's own reach, and nearest is the first link.
  for (int round = 0; round < kChainRounds && found < kChainRounds; ++round) {
    const int ref = reference->GetSlotId();
    const float refSpeed = SpeedSquared(*reference);
    // A standing reference ends the chain, which also protects the division by its speed below.
    if (!(refSpeed > 0.0f)) break;
    const Vec3f lateral = reference->GetVehicle().GetOrientation().Column(0);
    int best = -1;
    float bestDistance = 0.0f;
    for (int c = 0; c < kCars; ++c) {
      VehicleSlot* other = Car(c);
      if (other == nullptr || inChain[c] || !InRace(*other)) continue;
      const Vec3f offset = other->GetVehicle().GetPosition() - reference->GetVehicle().GetPosition();
      const float across = Dot(offset, lateral);
      // A car exactly in line, with an offset of 0, belongs to neither side.
      if (side > 0 ? !(across > 0.0f) : !(across < 0.0f)) continue;
      float along = std::fabs(car_[c].lapDistance - car_[ref].lapDistance);
      // Takes the short way round the lap: on a lap of 1000 m, cars at 998 and 3 are 5 m apart,
      // not 995.
      if (lap > 0.0f && along > 0.5f * lap) along = lap - along;
      // The remembered car gets the longer reach so that it does not flicker in and out at the
      // limit. At 5 m it stays, while a new car would not be taken up.
      if (!(along < (c == remembered ? kRememberedReach : kNewReach))) continue;
      // Squared speeds are compared, so the window is narrower than it looks: at 50 m/s it admits
      // about 44.7 to 54.8 m/s.
      if (!(std::fabs(SpeedSquared(*other) - refSpeed) / refSpeed < kSpeedDifference)) continue;
      if (best < 0 || along < bestDistance) {
        best = c;
        bestDistance = along;
      }
    }
    if (best < 0) break;
    inChain[best] = true;
    if (found == 0) *nearest = best;
    ++found;
    reference = Car(best);
  }
  return found;
}

void Commentary::SpotterCalls(VehicleSlot& player, int zone, bool allowed) {
  const float now = Now();
  if (now >= nextSample_) {
    // All lap distances are refreshed together, so SideChain compares positions from the same
    // moment.
    for (int c = 0; c < kCars; ++c) {
      if (VehicleSlot* slot = Car(c)) car_[c].lapDistance = slot->GetStatus().GetLapDistance();
    }
    nextSample_ = now + kSampleInterval;
  }
  const int wasA = sideCar_[0], wasB = sideCar_[1];
  int nearestA = -1, nearestB = -1;
  const int countA = SideChain(player, 1, wasA, &nearestA);
  const int countB = SideChain(player, -1, wasB, &nearestB);
  // The memory is updated even when no call is allowed; the old values are still needed below to
  // tell a new car from one that stayed.
  sideCar_[0] = nearestA;
  sideCar_[1] = nearestB;
  const int count = countA + countB;
  const auto call = [&](int a, int b, int number) {
    // Clearing must come before the post, or it could remove the new call as well.
    SpeechEvents::ClearQueue();
    Post(kEventSpotter, {a, b, number});
  };
  if (count == 0) {
    // The all-clear needs a car remembered from the last pass, so it is said once, and it does not
    // wait for permission.
    if (wasA >= 0 || wasB >= 0) call(64, 4, -1);
    return;
  }
  if (!allowed) return;
  const bool straightZone = zone == 0 || zone == 1 || zone == 3 || zone == 4;
  if (count >= 3) {
    call(2, 4, -1);
  } else if (count == 2) {
    if (!straightZone) {
      call(1, 4, -1);
    } else if (countA == 2) {
      call(1, 2, -1);
    } else if (countB == 2) {
      call(1, 1, -1);
    } else {
      call(1, 8, -1);
    }
  } else if (countA == 1) {
    const int number = NumberOf(nearestA);
    // The same nearest car with nobody remembered on the other side is reported as still there, in
    // any zone.
    if (nearestA == wasA && wasB < 0) {
      call(128, 4, number);
    } else if (straightZone) {
      call(4, 1, number);
    } else if (zone == 2 || zone == 5) {
      call(32, 16, number);
    }
  } else {
    // This mirrors side A: 8 and 2 replace 4 and 1, and 16 and 32 change places.
    const int number = NumberOf(nearestB);
    if (nearestB == wasB && wasA < 0) {
      call(128, 4, number);
    } else if (straightZone) {
      call(8, 2, number);
    } else if (zone == 2 || zone == 5) {
      call(16, 32, number);
    }
  }
}
