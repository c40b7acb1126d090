// Fuzzes the scene-file reader: the bytes are read as a scene file into a scene whose
// instance builder checks each block it gets, then counted for the loading progress, then
// walked line by line with every lookup of the tokenizer.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_instance_block.h"
#include "engine/gfx/scene/scene_reader.h"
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
  static const struct Scratch {
    std::string path = "/tmp/fuzz_scene_file_" + std::to_string(::getpid()) + ".scn";
    ~Scratch() { std::remove(path.c_str()); }
  } scratch;
  FILE* out = std::fopen(scratch.path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  EngineCore::FlushFileCache();

  {
    CheckingBuilder builder;
    Scene scene;
    scene.SetInstanceBuilder(&builder);
    scene.ReadSceneFile(scratch.path.c_str());
    for (const Group* g : scene.Groups()) {
      if (g->Name().size() > Group::kNameCapacity) __builtin_trap();
    }
    for (View* v = scene.GetFirstView(); v != nullptr; v = v->Next()) {
      if (v->Name().size() > View::kNameCapacity) __builtin_trap();
    }
  }
  int meshes = 0;
  CountSceneMeshes(scratch.path.c_str(), &meshes);
  if (meshes < 0) __builtin_trap();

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
