// Fuzzes the .ANM reader and samples whatever it accepts.
#include <cstdint>

#include "engine/gfx/animation/animation.h"

// Poses a three-node controller at the clip's start, middle and twice its duration; the first node
// borrows the clip's first node name, if any.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto anim = Animation::Parse(data, size);
  if (anim == nullptr) return 0;
  std::vector<AnimNodeRecord> nodes(3);
  nodes[0].name = anim->Nodes().empty() ? "" : anim->Nodes()[0].name;
  AnimController c(anim.get(), nodes);
  c.WritePose(0.0f);
  c.WritePose(anim->Duration() * 0.5f);
  c.WritePose(anim->Duration() * 2.0f);
  return 0;
}
