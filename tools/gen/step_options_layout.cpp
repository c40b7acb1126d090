// The front end's shared content in the demo installation (tools/lib/demo_front_end.h):
// "Options/Options.mas" with the front-end fonts and pictures, the title card
// "Options/Title.jpg" and the screen description "Options/optionsLayout.osc". This step is
// the only writer of the archive and the description: it builds each as one document, lets
// the contributions add to them, and writes each once at its end, its shown captions made
// dictionary keys (the dictionary step writes their lines).
#include <algorithm>
#include <string>
#include <vector>

#include "tools/gen/front_end_content.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/image_writer.h"

namespace {

struct FrontEndContribution {
  const char* name;
  int order;
  FrontEndContributionFn fn;
};

std::vector<FrontEndContribution>& FrontEndContributions() {
  static std::vector<FrontEndContribution> list;
  return list;
}

}  // namespace

std::vector<demo_front_end::CaptionLine>& FrontEndCaptionLines() {
  static std::vector<demo_front_end::CaptionLine> lines;
  return lines;
}

FrontEndContributionRegistrar::FrontEndContributionRegistrar(const char* name, int order, FrontEndContributionFn fn) {
  auto& list = FrontEndContributions();
  list.push_back({name, order, fn});
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
}

static bool WriteOptionsLayout(GenContext& ctx) {
  if (!GenMakeDirs(ctx.Path("Options"))) return false;
  FrontEndDocuments docs;
  demo_front_end::ToolkitLayout(docs.layout);
  if (!demo_front_end::ToolkitPictures(docs.archive)) return false;
  for (const FrontEndContribution& contribution : FrontEndContributions()) {
    if (!contribution.fn(ctx, docs)) return false;
  }
  demo_front_end::KeepLastPagePerName(docs.layout);
  FrontEndCaptionLines() = demo_front_end::KeyCaptions(docs.layout);
  const ArgbPicture title = demo_front_end::TitleCard();
  const std::vector<uint8_t> jpeg = title.width > 0 ? WriteJpeg(title, 90) : std::vector<uint8_t>();
  if (jpeg.empty()) return false;
  return GenWriteFile(ctx.Path("Options/Title.jpg"), std::string(jpeg.begin(), jpeg.end())) &&
         docs.archive.WriteFile(ctx.Path("Options/Options.mas")) &&
         GenWriteFile(ctx.Path("Options/optionsLayout.osc"), osc::Write(docs.layout));
}

VORTREK_GEN_STEP("options layout", 96, WriteOptionsLayout);
