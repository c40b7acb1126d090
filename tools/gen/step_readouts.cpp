// The read-outs' content of the demo installation: the version file in the installation
// folder and the weather pictures in the options archive (tools/lib/demo_readouts.h).
#include <string>

#include "tools/gen/front_end_content.h"
#include "tools/lib/demo_readouts.h"
#include "tools/lib/image_writer.h"

namespace {

bool WriteReadoutContent(GenContext& ctx, FrontEndDocuments& docs) {
  for (const demo_readouts::Picture& p : demo_readouts::WeatherPictures()) {
    const std::vector<uint8_t> bytes = WriteBmp(p.picture, 24);
    if (bytes.empty()) return false;
    std::string upper = p.name;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    docs.archive.AddCompressed(upper, bytes);
  }
  return GenWriteFile(ctx.Path(demo_readouts::kVersionFile), demo_readouts::VersionText());
}

}  // namespace

VORTREK_FRONT_END_CONTRIBUTION("read-out content", 60, WriteReadoutContent);
