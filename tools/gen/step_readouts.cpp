// The read-outs' content of the demo installation: the version file in the installation
// folder and the weather pictures in the options archive (tools/lib/demo_readouts.h).
#include <string>

#include "tools/gen/front_end_content.h"
#include "tools/lib/demo_readouts.h"

namespace {

bool WriteReadoutContent(GenContext& ctx, FrontEndDocuments& docs) {
  return demo_readouts::AddWeatherPictures(docs.archive) && GenWriteFile(ctx.Path(demo_readouts::kVersionFile), demo_readouts::VersionText());
}

}  // namespace

VORTREK_FRONT_END_CONTRIBUTION("read-out content", 60, WriteReadoutContent);
