// Fuzzes the record-tree reader with arbitrary text: nesting, comments, long lines.
#include <cstdint>
#include <string>

#include "engine/util/record_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The copy adds the terminator LoadText relies on, as it gets no length; text after an embedded
  // zero byte is not loaded.
  const std::string text(reinterpret_cast<const char*>(data), size);
  RecordTree tree;
  tree.LoadText(text.c_str(), "fuzz");
  tree.Find("SeasonRaces");
  tree.FindPath("SeasonRaces\\Oval\\Track Type");
  for (int b = 0; b < RecordTree::kBuckets; ++b) {
    for (RecordNode* n = tree.BucketHead(b); n != nullptr; n = n->NextSibling()) {
      n->CountChildren();
      // Asked whatever the child count, so nodes without children are covered too.
      n->ChildAt(1);
    }
  }
  return 0;
}
