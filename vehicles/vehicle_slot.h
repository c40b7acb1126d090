// VehicleSlot: one of DynMan's eleven car records (slots 0-9 race cars, slot 10 the pace
// car). It is the AI driver part (which holds the Vehicle and the race status) plus the
// slot's identity (names, number, files, slot id, pit spot) and a flags word: bit 0 the
// car collides, bits 1 and 2 it is driven, bit 3 it is stepped.
#pragma once

#include <cstdint>

#include "ai/driver.h"

class EventQueue;
class EventRecord;

class VehicleSlot : public Driver {
 public:
  static constexpr uint32_t kFlagCollidable = 1u << 0;
  static constexpr uint32_t kFlagDriven = (1u << 1) | (1u << 2);
  static constexpr uint32_t kFlagPhysicsActive = 1u << 3;
  static constexpr uint32_t kFlagInputControl = 1u << 1;
  // Collides, driven (bit 1) and stepped.
  static constexpr uint32_t kIdentityFlags = 11;
  static constexpr int kNameSize = 64;
  static constexpr int kShortTextSize = 8;
  static constexpr int kShortNameSize = 16;
  static constexpr int kPathSize = 128;
  static constexpr int kPaceCarSlot = 10;
  // Driver status codes (GetDriverStatus).
  static constexpr int kStatusSilent = 0;
  static constexpr int kStatusPaused = 1;
  static constexpr int kStatusPausedGarage = 2;
  static constexpr int kStatusPausedChat = 3;
  static constexpr int kStatusDriving = 4;
  static constexpr int kStatusNotDriven = 5;
  static constexpr int kStatusEngineOff = 6;
  static constexpr int kStatusPendingStop = 7;
  // A networked car without a record for longer than this is silent (seconds).
  static constexpr double kSilentAfter = 2.0;

  VehicleSlot();
  VehicleSlot(const VehicleSlot&) = delete;
  VehicleSlot& operator=(const VehicleSlot&) = delete;

  // --- Identity -------------------------------------------------------------------------
  void SetSlotId(int id);
  int GetSlotId() const { return slotId_; }
  // At most 63 characters; rebuilds the short name.
  void SetDriverName(const char* name);
  // The translated driver name as "C. SURNAME" (initial and at most 12 characters of the
  // text after the first blank) or its first 15 characters, upper case.
  void BuildShortName();
  // The part of the vehicle file after the last backslash.
  const char* GetVehicleFileName() const;
  // Names, files and numbers cleared, indices -1, flags 11; slot id and pace-car flag kept.
  void ResetIdentity();
  const char* GetDriverName() const { return driverName_; }
  const char* GetShortName() const { return shortName_; }
  const char* GetVehicleFile() const { return vehicleFile_; }
  void SetVehicleFile(const char* path);
  const char* GetSetupFile() const { return setupFile_; }
  // The physics file (.hdv) of the car's definition, as its "HDVehicle" key found it; empty
  // without a definition or when the definition names none that exists.
  const char* GetPhysicsFile() const;
  int GetCarNumber() const { return carNumber_; }
  void SetCarNumber(int number) { carNumber_ = number; }
  int GetCommId() const { return commId_; }
  const char* GetDescription() const { return description_; }
  const char* GetShortText() const { return shortText_; }
  const char* GetTeam() const { return team_; }
  // Takes the identity of vehicle definition n of the vehicle list (nothing when there is
  // none): driver, description, short text (the number), team, car number, comm id, vehicle
  // file and definition index. A path longer than the file field leaves it empty.
  void SetDefinition(int n);
  // Selects the first definition whose file name begins with `prefix` (index 0 when none)
  // and takes it.
  void SetDefinitionByPrefix(const char* prefix);
  // The garage setup file the car is built over; a path longer than the field leaves it
  // empty (a cut path could name another file), with a level-1 trace.
  void SetSetupFile(const char* path);
  // The car-number text shown for the car (size-1 characters at most, terminated): in a
  // career, the career's own text for the player's career car; otherwise the definition's
  // number; empty without a definition. Nothing for a null buffer or a size below 1.
  void GetNumberText(char* out, int size) const;
  int GetDefinitionIndex() const { return definitionIndex_; }

  // --- Flags ----------------------------------------------------------------------------
  void SetCollidable(bool on);
  // Off also stops the car's motion.
  void SetPhysicsActive(bool on);
  // On: driven, drawn in the camera's in-car view when viewed. Off: a parked shell, its
  // sounds stopped when it was driven during the frame loop.
  void SetInputControl(bool on);
  uint32_t GetFlags() const { return flags_; }
  bool IsPhysicsActive() const { return (flags_ & kFlagPhysicsActive) != 0; }

  // True when this is the local player's car (never on a dedicated server or without a
  // player).
  bool IsPlayer() const;
  // True while a player drives the player's car: on the full model, or handed to the
  // computer for a while (on pit road, on the pace lap or under caution), when it stays the
  // player's for its pit box, crew, prompts and messages. The player's slot of a field of
  // computer cars, driven by the computer from the start, is driven by no player: it plans
  // and makes its stops, is judged and is retired like every computer car.
  bool IsDrivenByPlayer() const;
  // Pit-spot index from the car's place (slot id without one); the pace car takes the
  // last spot. Garage sub-index 0.
  void AssignGarageIndex();
  void ClearGarageIndices() {
    pitSpotIndex_ = -1;
    garageSubIndex_ = -1;
  }
  int GetPitSpotIndex() const { return pitSpotIndex_; }
  void SetPitSpotIndex(int index) { pitSpotIndex_ = index; }
  int GetGarageSubIndex() const { return garageSubIndex_; }
  int GetPaceCarFlag() const { return paceCarFlag_; }
  void SetPaceCarFlag(int flag) { paceCarFlag_ = flag; }

  // --- Lifecycle ------------------------------------------------------------------------
  void Init(int flag);
  void Restart(int flag);
  // Puts the car at its start place (always from a restart; otherwise only when the race
  // status does not keep its place).
  void MoveToStart(bool fromRestart);
  void Post();

  // --- State exchange -------------------------------------------------------------------
  void SetRemoteStatus(int code) { remoteStatus_ = code; }
  int GetDriverStatus() const;
  float GetLastMessageTime() const { return lastMessageTime_; }
  void SetLastMessageTime(float t) { lastMessageTime_ = t; }

  // --- Race-event states (vehicle_slot_state.cpp) ----------------------------------------
  // The car's full state (class 1 type 0, 52 bytes) at `time`, with this slot as sub-index.
  void FillStateRecord(EventRecord& record, float time) const;
  // The replay recorder's sample of the car at `time`: the full state above.
  void CaptureSample(float time, EventRecord& out) const { FillStateRecord(out, time); }
  // Posts the full state into `queue` for a car in control mode 0 or 1; in a network game
  // only when the slot's send interval has run out (counted down by the frame time, kept
  // within 0-5 s).
  void QueueStateRecord(EventQueue& queue);
  // A received (networked car, mode 2) or replayed (mode 3) full state applied to the car:
  // the drawn pose, steering and wheels; a networked car's motion, engine, wheels, pit-lane
  // flag and, at most every 15 s, its detached parts; a replayed car's parts every time and
  // its driven and collidable flags from the record; lights, brake and driver status. Other
  // records, other modes and records whose time or pose is not finite are ignored.
  void ApplyRemoteState(const EventRecord& record);
  uint16_t GetReceivedWord() const { return receivedWord_; }
  bool GetReceivedPhaseTen() const { return receivedPhaseTen_; }
  // The slot the car's driver looks at, as its last applied state said (-1: none yet). The
  // host sends that player the cars nearest to it first.
  int GetReferenceSlot() const { return referenceSlot_; }
  float GetLastPartRefresh() const { return lastPartRefresh_; }
  // The 3-bit mode value of the last received status word.
  void SetReceivedModeValue(int value) { receivedModeValue_ = value; }
  int GetReceivedModeValue() const { return receivedModeValue_; }
  // The value race control supplies for the car (0..1), from its gap broadcast.
  void SetStewardValue(float value) { stewardValue_ = value; }
  float GetStewardValue() const { return stewardValue_; }

 private:
  // The spot lookups of a restart assign the pit spot first when it is still -1.
  int PitSpotForLookup();

  char driverName_[kNameSize] = {};
  char description_[kNameSize] = {};
  char shortText_[kShortTextSize] = {};
  char team_[kNameSize] = {};
  char shortName_[kShortNameSize] = {};
  int32_t carNumber_ = -1;
  char vehicleFile_[kPathSize] = {};
  char setupFile_[kPathSize] = {};
  int32_t slotId_ = -1;
  int32_t definitionIndex_ = -1;
  int32_t commId_ = -1;
  int32_t pitSpotIndex_ = -1;
  int32_t garageSubIndex_ = -1;
  int32_t remoteStatus_ = 0;
  uint16_t receivedWord_ = 0;
  int16_t referenceSlot_ = -1;
  float lastPartRefresh_ = -3.0e38f;  // never
  bool receivedPhaseTen_ = false;
  float lastReceivedTime_ = 0.0f;
  float lastMessageTime_ = 0.0f;
  float sendCountdown_ = 0.0f;
  uint32_t flags_ = kIdentityFlags;
  int32_t paceCarFlag_ = 0;
  int32_t receivedModeValue_ = 0;
  float stewardValue_ = 0.0f;
};
