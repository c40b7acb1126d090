// The demo installation's telemetry viewer, where the profile's "Telemetry EXE" points by
// default ("telemetry\kv2004_telemetry.exe"): a small script that shows the log it is given
// with vortrek_telemetry's log mode when that program is on the PATH, and otherwise names it.
#include <sys/stat.h>

#include "tools/gen/gen_registry.h"

static bool WriteTelemetryViewer(GenContext& ctx) {
  const std::string path = ctx.Path("Telemetry/kv2004_telemetry.exe");
  const std::string script =
      "#!/bin/sh\n"
      "# Shows the telemetry log the game hands over (its one argument).\n"
      "if command -v vortrek_telemetry >/dev/null 2>&1; then\n"
      "  exec vortrek_telemetry log \"$1\"\n"
      "fi\n"
      "echo \"telemetry log: $1\"\n";
  if (!GenWriteFile(path, script)) return false;
  return ::chmod(path.c_str(), 0755) == 0;
}

VORTREK_GEN_STEP("telemetry_viewer", 95, WriteTelemetryViewer);
