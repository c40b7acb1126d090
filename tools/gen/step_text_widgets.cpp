// The options folder's "credits.txt", the text the OPTIONS page's text box shows
// (tools/lib/demo_front_end_text.cpp makes the text and the widgets), written with the
// front end's shared content.
#include <string>

#include "tools/gen/front_end_content.h"
#include "tools/lib/demo_front_end.h"

namespace {

bool WriteCredits(GenContext& ctx, FrontEndDocuments&) {
  return GenWriteFile(ctx.Path(std::string("Options/") + demo_front_end::kCreditsFile),
                      demo_front_end::CreditsText());
}

}  // namespace

VORTREK_FRONT_END_CONTRIBUTION("credits text", 50, WriteCredits);
