// Fuzzes the scene-file reader: the bytes are read as scene text into a scene whose
// instance builder checks each block it gets, then walked line by line with the
// tokenizer's lookups.
#include <cstdint>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_instance_block.h"
#include "engine/gfx/scene/scene_tokenizer.h"
#include "engine/gfx/view/view.h"

namespace {

// Walks every block and checks what the reader promises of it.
class CheckingBuilder : public SceneInstanceBuilder {
 public:
  int Build(Scene&, const SceneInstanceBlock& block) override {
    Check(block, 0);
    return 0;
  }

 private:
  static void Check(const SceneInstanceBlock& block, int depth) {
    if (block.name.size() > SceneInstanceBlock::kNameCapacity || depth > 10000) __builtin_trap();
    for (const SceneInstanceStep& step : block.steps) {
      if (step.kind == SceneInstanceStep::kChild) {
        if (step.child == nullptr || !step.child->nested) __builtin_trap();
        Check(*step.child, depth + 1);
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    CheckingBuilder builder;
    Scene scene;
    scene.SetInstanceBuilder(&builder);
    scene.ReadSceneText(data, size);
    for (const Group* g : scene.Groups()) {
      if (g->Name().size() > Group::kNameCapacity) __builtin_trap();
    }
    for (View* v = scene.GetFirstView(); v != nullptr; v = v->Next()) {
      if (v->Name().size() > View::kNameCapacity) __builtin_trap();
    }
  }
  SceneTokenizer t(data, size);
  std::string a, b;
  int n[4];
  float f[4];
  while (t.NextLine() != SceneTokenizer::kEnd) {
    if (std::string(t.Line()).size() >= SceneTokenizer::kLineSize) __builtin_trap();
    t.GetString("MESHFILE", &a, &b);
    t.GetInts("COLOR", &n[0], &n[1], &n[2], &n[3]);
    t.GetFloats("POS", &f[0], &f[1], &f[2], &f[3]);
  }
  return 0;
}
