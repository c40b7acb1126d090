// libFuzzer's entry points for vortrek_fuzz: the start-up picks the target by the name the
// program was called as (the last part of argv[0], "fuzz_config" for build-sanitize/
// fuzz_config), and every input goes to that target.
#include "fuzz/dispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const FuzzTarget* chosen = nullptr;

// The target called `name`, or null.
const FuzzTarget* FindFuzzTarget(const char* name) {
  for (size_t i = 0; i < kFuzzTargetCount; ++i) {
    if (std::strcmp(kFuzzTargets[i].name, name) == 0) return &kFuzzTargets[i];
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* path = (*argc > 0 && (*argv)[0] != nullptr) ? (*argv)[0] : "";
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  chosen = FindFuzzTarget(name);
  if (chosen == nullptr) {
    std::fprintf(stderr, "vortrek_fuzz: no fuzz target \"%s\"; run it as one of:\n", name);
    for (size_t i = 0; i < kFuzzTargetCount; ++i) std::fprintf(stderr, "  %s\n", kFuzzTargets[i].name);
    std::exit(2);
  }
  return chosen->initialize != nullptr ? chosen->initialize(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return chosen->testOneInput(data, size);
}
