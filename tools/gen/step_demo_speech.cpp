// The demo's commentary speech: the event file and the speech banks in the speech folder.
#include <cstdio>
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_speech.h"

namespace {

bool WriteDemoSpeech(GenContext& ctx) {
  speech::CompiledSpeech compiled;
  std::string error;
  if (!demo_speech::Build(&compiled, &error) ||
      !speech::WriteCompiledSpeech(compiled, ctx.Path(demo_speech::kFolder), &error)) {
    std::fprintf(stderr, "vortrek_gen: commentary speech: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

VORTREK_GEN_STEP("commentary speech", 46, WriteDemoSpeech);
