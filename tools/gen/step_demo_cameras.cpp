// The demo oval's camera file, beside its scene file.
#include "tools/gen/gen_registry.h"
#include "tools/lib/camera_writer.h"
#include "tools/lib/demo_cameras.h"
#include "tools/lib/track_description.h"

namespace {

// Builds the cameras from a default-constructed track description, turns them into text and writes
// that beside the track; a folder that cannot be made skips the write.
bool WriteDemoCameras(GenContext& ctx) {
  const track::TrackDescription d;
  return GenMakeDirs(ctx.Path("Tracks/Oval")) &&
         GenWriteFile(ctx.Path(demo_cameras::kFile),
                      camera_file::CameraFileText(demo_cameras::Cameras(d), "Oval: the demo track's cameras."));
}

}  // namespace

VORTREK_GEN_STEP("demo_cameras", 54, WriteDemoCameras);
