// The demo oval's cinematic scripts, beside its scene file: the show before the race takes
// the cameras, greets the viewers on the front stretch, introduces the track, walks the grid
// with the leader as the target and hands the cameras back.
#include "tools/gen/gen_registry.h"

namespace {

constexpr const char* kScripts =
    "// Oval: the demo track's camera shows.\n"
    "PreRacePresentation\n"
    "{\n"
    " CinematicEvent\n {\n  Type=CAMERA_ACQUIRE_CONTROL\n }\n"
    " CinematicEvent\n {\n  Type=CAMERA_SELECT\n  Camera=FrontStretch\n }\n"
    " CinematicEvent\n {\n  Type=COMMENTARY_START\n  Commentary=GREETING\n  Time=1.0\n }\n"
    " CinematicEvent\n {\n  Type=COMMENTARY_START\n  Commentary=TRACK_INFO\n  Time=1.0\n }\n"
    " CinematicEvent\n {\n  Type=CAMERA_TARGET_SELECT\n  Position=1\n }\n"
    " CinematicEvent\n {\n  Type=GRIDWALK\n }\n"
    " CinematicEvent\n {\n  Type=CAMERA_SET_LAST\n  Camera=<original>\n }\n"
    " CinematicEvent\n {\n  Type=CAMERA_RELEASE_CONTROL\n }\n"
    " CinematicEvent\n {\n  Type=SCRIPT_END\n }\n"
    "}\n";

bool WriteDemoCinematic(GenContext& ctx) {
  return GenMakeDirs(ctx.Path("Tracks/Oval")) && GenWriteFile(ctx.Path("Tracks/Oval/Oval.cin"), kScripts);
}

}  // namespace

VORTREK_GEN_STEP("demo_cinematic", 55, WriteDemoCinematic);
