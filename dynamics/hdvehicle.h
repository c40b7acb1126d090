// HDVehicle: the one full physical car model, driven by the car in control mode 0.
// Least form: the reset, build and step calls and what they were given, and the driver's
// switches (pit-road limiter, brake bias, ignition, starter) with the aid refresh, each
// keeping the state it sets and how often it was called; the dynamics subsystem puts the
// real model here.
#pragma once

class VehicleSlot;

class HDVehicle {
 public:
  void Reset() {
    built_ = nullptr;
    ++resets_;
  }
  void Build(VehicleSlot& slot) { built_ = &slot; }
  void Step(double t) {
    lastStep_ = t;
    ++steps_;
  }
  // The slot built for, null after a reset.
  VehicleSlot* GetBuiltFor() const { return built_; }
  long GetStepCount() const { return steps_; }
  int GetResetCount() const { return resets_; }

  // --- Driver's switches -------------------------------------------------------------
  // The pit-road speed limiter; `quiet` false asks for the switch's click.
  void SetSwitch(bool on, bool quiet) {
    limiter_ = on;
    lastSwitchQuiet_ = quiet;
    ++switchCalls_;
  }
  bool GetSwitch() const { return limiter_; }
  // One brake-bias step: below 0 to the front, above 0 to the rear.
  void AdjustBrakeBias(int step) {
    lastBiasStep_ = step;
    ++biasCalls_;
  }
  bool IsIgnitionOn() const { return ignition_; }
  void SetIgnition(bool on) { ignition_ = on; }
  bool IsEngineRunning() const { return running_; }
  void SetEngineRunning(bool on) { running_ = on; }
  // The engine can be started: ignition on and not running, and (least form) not barred by
  // SetStartable.
  bool CanStartEngine() const { return ignition_ && !running_ && startable_; }
  void SetStartable(bool on) { startable_ = on; }
  void StartEngine(bool quiet) {
    running_ = true;
    lastStartQuiet_ = quiet;
    ++starts_;
  }
  // Copies the driving aids from the profile again (least form: counted).
  void RefreshDrivingAids() { ++aidRefreshes_; }
  // The car's "Autopit" aid: the pit-road limiter is then worked by the car, not the driver.
  bool GetAutopitAid() const { return autopit_; }
  void SetAutopitAid(bool on) { autopit_ = on; }

  int GetSwitchCallCount() const { return switchCalls_; }
  bool GetLastSwitchQuiet() const { return lastSwitchQuiet_; }
  int GetBrakeBiasCallCount() const { return biasCalls_; }
  int GetLastBrakeBiasStep() const { return lastBiasStep_; }
  int GetStartCount() const { return starts_; }
  bool GetLastStartQuiet() const { return lastStartQuiet_; }
  int GetAidRefreshCount() const { return aidRefreshes_; }
  // The switches and their counts back to a new model's (tests).
  void ResetSwitches() {
    limiter_ = ignition_ = running_ = autopit_ = lastSwitchQuiet_ = lastStartQuiet_ = false;
    startable_ = true;
    switchCalls_ = biasCalls_ = lastBiasStep_ = starts_ = aidRefreshes_ = 0;
  }

 private:
  VehicleSlot* built_ = nullptr;
  double lastStep_ = 0.0;
  long steps_ = 0;
  int resets_ = 0;
  bool limiter_ = false;
  bool ignition_ = false;
  bool running_ = false;
  bool startable_ = true;
  bool autopit_ = false;
  bool lastSwitchQuiet_ = false;
  bool lastStartQuiet_ = false;
  int switchCalls_ = 0;
  int biasCalls_ = 0;
  int lastBiasStep_ = 0;
  int starts_ = 0;
  int aidRefreshes_ = 0;
};

HDVehicle& GetHDVehicle();
