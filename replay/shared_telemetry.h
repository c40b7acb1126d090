// SharedTelemetry: the shared-memory page that outside programs (dashboards, motion rigs,
// external displays) read the player car from. The game claims a page of its own at Enter
// (none on a dedicated server), marks it unset at Restart and Post, fills it every frame and
// removes it at Exit; only the game writes it. The layout is replay/telemetry_page.h's;
// docs/telemetry-page.md says how a page is named and claimed.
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

  // The name the pages are named after: VORTREK_TELEMETRY_PAGE when set, else "/$kv-2004$".
  static std::string PageName();

  // Claims the first of the page names that is free (telemetry_page::NthPageName), 180 bytes,
  // and resets it; a dedicated server makes none. Without a page the game runs on and every
  // other call does nothing.
  void Create();
  // Every field to its unset value, in one write of the page.
  void Reset();
  // The player slot's car into the page, in one write.
  void Fill();
  // Closes and removes the page (only this game's own).
  void Destroy();
  // One write of `frame` by the page's reading rule: the counter odd, the other words, the
  // counter even again, each through the object's descriptor, so an object shrunk or emptied
  // from outside only grows back. False without a page or when the system refused.
  bool Publish(const telemetry_page::Frame& frame);

  bool HasPage() const { return page_.HasObject(); }
  const std::string& GetObjectName() const { return page_.GetName(); }
  // The counter the last write left on the page.
  uint32_t GetSequence() const { return sequence_; }

  // The frame the page gets for `car` (its counter word left 0).
  static telemetry_page::Frame BuildFrame(const TelemetryCar& car);
  // The player slot's car as Fill reads it.
  static TelemetryCar GatherPlayerCar();

 private:
  os::SharedMemory page_;
  uint32_t sequence_ = 0;
  bool writeFailed_ = false;
};

SharedTelemetry& GetSharedTelemetry();
