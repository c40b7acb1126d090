// SharedTelemetry, least form: every call the lifecycle makes, with no work yet.
#include "replay/shared_telemetry.h"

SharedTelemetry& GetSharedTelemetry() {
  static SharedTelemetry manager;
  return manager;
}

void SharedTelemetry::Create() {}
void SharedTelemetry::Reset() {}
void SharedTelemetry::Fill() {}
void SharedTelemetry::Destroy() {}
