// SharedTelemetry: the shared-memory page that outside viewers read the player car from.
// Least form: no page is made yet; the replay and telemetry subsystem puts the real page here.
#pragma once

class SharedTelemetry {
 public:
  void Create();
  void Reset();
  void Fill();
  void Destroy();
};

SharedTelemetry& GetSharedTelemetry();
