// Commentary: the race commentary. It watches the race and the player's car (places, contacts,
// fuel, laps, pit road, warnings, cars alongside, the finish) and posts speech events to the
// speech-event library; the event file holds the wording, this object only picks the event and
// its argument codes. docs/commentary.md gives the rules and the decisions behind them.
//
// Collaborators: DynMan and its slots (the cars), the Steward, each car's VehicleStatus, the
// pace car and the caution line-up, the track description (segments), the race event queue,
// the profile ("Commentary Detail", "Announcer Volume", "Invulnerability", "Settings Type"),
// the speech player, NetComm and the replay. Game thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

class Vehicle;
class VehicleSlot;

class Commentary {
 public:
  static constexpr int kCars = 10;
  static constexpr int kUpdatePeriod = 21;  // Update runs on one call in this many
  static constexpr int kMissingKeyValue = 15;
  static constexpr int kQueueLimit = 1023;  // the manual-control record needs room below it

  // Event ids of the event file.
  static constexpr int kEventContact = 0;
  static constexpr int kEventTrackIntro = 1;
  static constexpr int kEventPassed = 2;
  static constexpr int kEventFinish = 20;
  static constexpr int kEventLaps = 26;
  static constexpr int kEventFuel = 27;
  static constexpr int kEventPitStop = 29;
  static constexpr int kEventDroppedBack = 30;
  static constexpr int kEventRacePhase = 34;
  static constexpr int kEventSpotter = 37;
  static constexpr int kEventQualifying = 45;
  static constexpr int kEventGridWalk = 49;
  static constexpr int kEventRivalFinished = 66;
  static constexpr int kEventNumber = 71;
  static constexpr int kEventLineup = 90;
  static constexpr int kEventPitCrew = 91;
  static constexpr int kEventPitSpeed = 93;
  static constexpr int kEventWarning = 97;

  // Every post goes through this hook; null (the default) posts to the speech-event library.
  using PostHook = void (*)(uint32_t key, int count, const int32_t* args);
  void SetPostHook(PostHook hook) { postHook_ = hook; }
  // Tests stand in for the speech player's loaded state and the session clock (null: the
  // real ones).
  using LoadedHook = bool (*)();
  using ClockHook = float (*)();
  void SetLoadedHook(LoadedHook hook) { loadedHook_ = hook; }
  void SetClockHook(ClockHook hook) { clockHook_ = hook; }
  ClockHook GetClockHook() const { return clockHook_; }
  bool SpeechLoaded() const;

  // ===== Game phases =====
  // With speech loaded: prefetch mode, and every number read once (event 71 (n, n)).
  void Init();
  void Restart();
  // Each frame with 0; 1 forces the watches at once.
  void Update(int force);

  // ===== Hooks (cars by slot id 0..9) =====
  void NoteVehicleEventTime(int car, int oldPlace, int newPlace);
  void OnContact(int carA, int carB, float impact);
  void UpdateSpotter();
  void OnLapCompleted(int car);
  void CheckPlayerSpeech(int car);
  void OnPitSpeedLimit(int car);
  void OnPitStopEvent(int car);
  void OnPitCrewEvent(int car);
  void OnPitRoadRule();
  void OnWarning(const char* reason);
  void OnPenaltyIssued(int a, int b);
  void OnSessionStart();
  // Something happened to a car (0: its engine gave out); no effect, noted in the call log.
  void OnVehicleEvent(Vehicle* vehicle, int code);
  // Kind 0 green (value: the phase left), 1 caution, 6 restart coming, 7 green withheld.
  void OnRaceEvent(int kind, int value);
  // The car to follow under caution (a slot id), or below 0 the pace car.
  void OnFollowInstruction(int car, int leaderIndex);
  void OnManualControlDue();
  void PostManualControlWarning();
  void PlayTrackIntro();
  void PlayGridWalkSpeech();

  // ===== Track =====
  // "CommTrackID" and "CommRaceNum" of the current season race (15 when missing).
  static int GetTrackId();
  static int GetRaceNumber();
  static int GetVariant(int trackId);

  // ===== Codes =====
  static int PassCode(int place);
  static int PitSpeedCode(float limit);
  static int FinishCode(int place, int cars);
  // Whole seconds and hundredths of a lap time read out (100 hundredths carry).
  static void SplitLapTime(float seconds, int* whole, int* hundredths);

  // ===== State (tests and the report) =====
  int GetReportedPlace(int car) const { return car_[Index(car)].reportedPlace; }
  float GetChangeTime(int car) const { return car_[Index(car)].changeTime; }
  float GetContactStart(int car) const { return car_[Index(car)].contactStart; }
  int GetImpact(int car) const { return car_[Index(car)].impact; }
  int GetPartner(int car) const { return car_[Index(car)].partner; }
  float GetLastReport(int car) const { return car_[Index(car)].lastReport; }
  int GetSideCar(int side) const { return sideCar_[side & 1]; }
  int GetSpotterZone() const { return spotterZone_; }
  int GetFrameCounter() const { return frameCounter_; }
  float GetLastFuel() const { return lastFuel_; }

 private:
  struct CarState {
    int reportedPlace = -1;
    float changeTime = -1.0f;
    float lapDistance = 0.0f;
    float contactStart = -1.0f;
    float contactLast = -1.0f;
    float lastReport = 0.0f;
    float travelAtContact = 0.0f;
    int impact = 0;
    int partner = -1;
  };

  static int Index(int car) { return car >= 0 && car < kCars ? car : 0; }
  // Commentary on, announcer heard, speech loaded, not a dedicated-server host.
  static bool Gate();
  // The gate, and the car is the player's.
  static bool PlayerGate(int car);
  void Post(int id, std::initializer_list<int32_t> args);
  void CloseSeries(int car);
  void PositionWatch(bool forced);
  void SettledChange(int car, int oldPlace, int newPlace, bool forced);
  void ContactWatch();
  void ContactOf(int car);
  void FuelWatch();
  void LapSpeechInRace(VehicleSlot& player);
  void SpotterCalls(VehicleSlot& player, int zone, bool allowed);
  // The nearest cars alongside the player on one side (1 A, -1 B), at most three.
  int SideChain(VehicleSlot& player, int side, int remembered, int* nearest);

  CarState car_[kCars];
  float lastFuel_ = 0.0f;
  int spotterZone_ = -1;
  int sideCar_[2] = {-1, -1};
  int frameCounter_ = 0;
  float nextPositionCall_ = 0.0f;
  float nextSample_ = 0.0f;
  float previousFraction_ = -1.0f;
  PostHook postHook_ = nullptr;
  LoadedHook loadedHook_ = nullptr;
  ClockHook clockHook_ = nullptr;
};

Commentary& GetCommentary();
