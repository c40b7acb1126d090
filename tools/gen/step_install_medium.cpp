// The install medium: the finished installation packed into "*.dmp" archives in a folder
// beside it, for the installer. Runs after every step that writes the installation.
#include "tools/gen/gen_registry.h"
#include "tools/lib/archive_writer.h"

namespace {

bool WriteDemoInstallMedium(GenContext& ctx) { return WriteInstallMedium(ctx.root, MediumFolderBeside(ctx.root)); }

}  // namespace

VORTREK_GEN_STEP("install_medium", 1000, WriteDemoInstallMedium);
