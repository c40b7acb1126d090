// DataLogger: the binary channel log of the player's car for an outside telemetry viewer (one
// sample every few physics ticks, the settings once a second, the timing lines crossed), with
// a checksum seeded from four random bytes, and the start of that viewer. DynMan drives the
// sample and settings records from its physics step; race control adds the timing lines;
// the full model's Reset and the end of a session close the log. replay/telemetry_log.h holds
// the format; docs/telemetry-log.md describes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "replay/telemetry_log.h"

class HDVehicle;
class Vehicle;
class VehicleSlot;

class DataLogger {
 public:
  // Ticks between two samples until a log is opened.
  static constexpr int kDefaultSampleInterval = 4;
  static constexpr int kMinSampleStep = 8;
  static constexpr int kMaxSampleStep = 320;
  // The race's session kind: logs there only with "Telemetry In Race".
  static constexpr int kRaceSession = 7;
  // Kelvin = degrees Celsius + this.
  static constexpr float kKelvinOffset = 273.16f;

  // The seed's source: four random bytes (the system's random source; tests give their own).
  using SeedSource = std::function<void(uint8_t seed[4])>;

  DataLogger() = default;
  ~DataLogger();
  DataLogger(const DataLogger&) = delete;
  DataLogger& operator=(const DataLogger&) = delete;
  // A new logger in place of this one (the tests' fresh start): an open log is closed first.
  DataLogger& operator=(DataLogger&& other) noexcept;

  // Closes any open log; then, with a player car, a "Telemetry File", a "Telemetry Rate" of at
  // least 1, and outside a race unless "Telemetry In Race" is on: creates the file, sets the
  // sample step from the rate and writes the header.
  void Open();
  // When a log is open: its checksum word into the start of the file, the file closed.
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Physics ticks between two sample records, at least 1.
  int GetSampleInterval() const { return sampleInterval_; }
  void SetSampleInterval(int ticks) { sampleInterval_ = ticks < 1 ? 1 : ticks; }
  // 8 x round(40 / rate), held within 8..320; a rate below 1 gives 0 (no log).
  static int SampleStepForRate(int rate);

  // The player car's sample (tag 0, 57 values) at the physics tick being stepped; its first
  // word becomes the masking word of the timing lines.
  void WriteSample();
  // One sample of the car in `slot` at `clock` (the physics clock, s): the full model's values
  // while it drives the car; while the computer drives it on the light model (the pace lap,
  // the pit lane's autopilot), the light car's position, motion, engine, pedals, wheels and
  // gear, with the full model's last temperatures, pressures and wear.
  static void FillSample(const VehicleSlot* slot, const HDVehicle& model, double clock,
                         float values[telemetry_log::kChannelCount]);
  void WriteSampleValues(const float values[telemetry_log::kChannelCount]);
  // The settings record (tag 4): the packed settings word, cloud cover, rain, mean track
  // wetness, the air and the track temperature in kelvin.
  void WriteAidStatus();
  void WriteSettings(const telemetry_log::Settings& settings);
  // The settings word from the profile's driving aids and the player car's control mode.
  static uint32_t PackSettingsWord(int playerControlMode);
  // A timing line crossed at `time` (tag by line, the time's bits exclusive-or the mask).
  void WriteTimingLine(int line, float time);

  // Starts "Telemetry EXE" with the log's absolute path as its one argument; true when the
  // process was made.
  bool LaunchViewer() const;

  // Where a "Telemetry File" or "Telemetry EXE" value lies on disk: an absolute one as it
  // stands, a relative log file in the per-user data folder, a relative program in the
  // installation (the current folder).
  static std::string LogPath(const char* setting);
  static std::string ProgramPath(const char* setting);
  // The absolute path of the open log, or of the last one opened.
  const std::string& GetPath() const { return path_; }

  void SetSeedSource(SeedSource source) { seedSource_ = std::move(source); }
  uint32_t GetMask() const { return mask_; }

 private:
  static void FillFromLightCar(const Vehicle& car, float values[telemetry_log::kChannelCount]);
  // Writes bytes after the seed, adding them to the checksum.
  void Emit(const uint8_t* bytes, size_t n);
  void WriteHeader(const uint8_t seed[4]);

  std::FILE* file_ = nullptr;
  int sampleInterval_ = kDefaultSampleInterval;
  uint32_t mask_ = 0;
  telemetry_log::Checksum checksum_;
  std::string path_;
  SeedSource seedSource_;
};

DataLogger& GetDataLogger();
