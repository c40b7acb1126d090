// SharedTelemetry: the shared-memory page that outside programs (dashboards, motion rigs,
// external displays) read the player car from. The game creates it at Enter, marks it unset
// at Restart and Post, fills it every frame and removes it at Exit; only the game writes it.
// The layout is replay/telemetry_page.h's.
#pragma once

#include <string>

#include "platform/os/os_shared_memory.h"
#include "replay/telemetry_page.h"

// The car values one frame of the page is made of, gathered from the player's slot.
struct TelemetryCar {
  // A car stands in DynMan's player slot; without one the page is reset.
  bool present = false;
  // The slot is the local player's car and the full model runs for it: the fuel pressure,
  // the engine's temperatures and oil pressure, the tyre temperatures and the status word.
  bool isPlayer = false;
  float engineSpeed = 0.0f, maxEngineSpeed = 0.0f;  // rad/s
  float fuel = 0.0f, tankCapacity = 0.0f;           // litres
  float position[3] = {}, velocity[3] = {};
  int sessionLaps = 0;  // 0x7FFFFFFF without a lap limit
  int lapsCompleted = 0;
  float bestLap = -1.0f;
  float lastLap = -1.0f;  // the lap numbered laps completed - 1, -1 before the first
  int timingState = 0;
  float sinceLapStart = 0.0f;  // s
  bool finished = false;       // the race status's finish state is set
  bool inPitLane = false;
  int sessionPhase = 0;
  int place = 0;
  int carCount = 0;
  int gear = 0;
  // From the full model (used only with isPlayer).
  int status = 0;
  double fuelPressure = 0.0, oilPressure = 0.0;  // kPa
  double waterKelvin = 0.0, oilKelvin = 0.0;
  double tyreKelvin[4][3] = {};  // left, centre, right per wheel
};

class SharedTelemetry {
 public:
  // Kelvin to degrees Celsius as the page gives temperatures.
  static constexpr double kKelvinOffset = 273.16;
  // The time into the lap is shown from this session stage on (the countdown).
  static constexpr int kLapClockStage = 4;

  SharedTelemetry() = default;
  SharedTelemetry(const SharedTelemetry&) = delete;
  SharedTelemetry& operator=(const SharedTelemetry&) = delete;
  // A page still held is removed (the tests make the game's globals new between suites).
  ~SharedTelemetry();

  // The page's object: the name in VORTREK_TELEMETRY_PAGE when set, else "/$kv-2004$".
  static std::string PageName();

  // Creates (or reuses) the object, 180 bytes, read-write, maps it whole and resets it. On
  // failure the game runs without a page and every other call does nothing.
  void Create();
  // Every field to its unset value, in one write of the page.
  void Reset();
  // The player slot's car into the page, in one write.
  void Fill();
  // Unmaps, closes and removes the page.
  void Destroy();

  bool HasView() const { return page_.HasView(); }
  // The mapped page (null without a view).
  const void* GetView() const { return page_.GetView(); }
  const std::string& GetObjectName() const { return objectName_; }

  // The frame the page gets for `car` (its counter word left 0).
  static telemetry_page::Frame BuildFrame(const TelemetryCar& car);
  // The player slot's car as Fill reads it.
  static TelemetryCar GatherPlayerCar();

 private:
  os::SharedMemory page_;
  std::string objectName_;
};

SharedTelemetry& GetSharedTelemetry();
