// Fuzzes the vehicle graphics file preprocessor: the first byte picks the detail level, the
// in-car flag and whether a prefix is used; the rest is split at the first zero byte into
// a template and (with the flag) a prefix. The output must exist and end in a line feed,
// and the engine's scene reader must read it.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_instance_block.h"
#include "fuzz/quiet_trace.h"
#include "fuzz/scratch_file.h"
#include "presentation/graphics_file.h"

namespace {

// Takes every instance block and builds nothing: the reader's walk is what is fuzzed.
class IgnoringBuilder : public SceneInstanceBuilder {
 public:
  int Build(Scene&, const SceneInstanceBlock&) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietTraceErrors();
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = rest.find('\0');
  const std::string templ = rest.substr(0, split);
  const std::string prefix = split == std::string::npos ? std::string() : rest.substr(split + 1);
  const bool usePrefix = (mode & 0x10) != 0;

  GraphicsFileInputs in;
  in.templatePath = fuzzing::WriteScratchFile("gen_template", ".gen",
                                              reinterpret_cast<const uint8_t*>(templ.data()), templ.size());
  const std::string prefixPath = fuzzing::WriteScratchFile(
      "gen_prefix", ".scn", reinterpret_cast<const uint8_t*>(prefix.data()), prefix.size());
  const std::string output = fuzzing::WriteScratchFile("gen_output", ".scn", nullptr, 0);
  if (in.templatePath.empty() || prefixPath.empty() || output.empty()) return 0;
  in.vehiclePath = "VEHICLES\\TEAM\\CAR.VEH";
  in.slotId = mode % 11;
  in.detailLevel = (mode >> 5) % 5;
  in.inCar = (mode >> 3) & 1;
  if (!PreprocessGraphicsFile(output.c_str(), in, usePrefix ? prefixPath.c_str() : nullptr)) __builtin_trap();

  std::ifstream file(output, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (text.empty() || text.back() != '\n') __builtin_trap();
  IgnoringBuilder builder;
  Scene scene;
  scene.SetInstanceBuilder(&builder);
  scene.ReadSceneText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return 0;
}
