// Fuzzes the paint shop's readers over arbitrary text: the catalogue, a skin (whose decals
// come from that catalogue) and the skin header scan. No crash; the composite's side stays a
// power of two within its bounds; every layer, element and word keeps a usable order.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/quiet_trace.h"
#include "fuzz/scratch_file.h"
#include "player/create_a_car.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietTraceErrors();
  // Font files named by the catalogue are opened: names with a folder (a device file such as
  // a terminal would block) are left to the file-layer fuzzers.
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '/' || data[i] == '\\') return 0;
  }
  const std::string path = fuzzing::WriteScratchFile("paint_shop", ".txt", data, size);
  if (path.empty()) return 0;

  CreateACar paintShop;
  paintShop.ReadCatalogue(path.c_str());
  const int side = paintShop.GetCompositeSize();
  if (side < 1 || side > CreateACar::kMaxCompositeSize || (side & (side - 1)) != 0) __builtin_trap();
  for (const CreateACar::Element& d : paintShop.GetCatalogueDecals()) {
    if (d.kind != CreateACar::kDecal || d.order != CreateACar::kDecalOrder) __builtin_trap();
  }

  CreateACar::Skin skin;
  if (!paintShop.ReadSkin(path.c_str(), &skin)) __builtin_trap();
  int layer = 0;
  for (const CreateACar::Element& e : skin.layers) {
    if (e.order != layer && e.order != CreateACar::kDecalOrder) __builtin_trap();
    ++layer;
  }
  for (const CreateACar::Element& e : skin.elements) {
    if (e.order < CreateACar::kDecalOrder) __builtin_trap();
  }
  for (const CreateACar::Word& w : skin.words) {
    if (w.order < CreateACar::kFirstSharedOrder) __builtin_trap();
  }
  std::string name, model;
  CreateACar::ReadSkinHeader(path.c_str(), &name, &model);
  paintShop.Unload();
  return 0;
}
