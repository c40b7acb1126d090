// The demo-content generator: each step writes one part of the demo installation.
// Steps register themselves with VORTREK_GEN_STEP and run in ascending order.
#pragma once

#include <string>

struct GenContext {
  std::string root;  // the installation folder, ending in "/"
  // A path below the installation root, given with "/" separators.
  std::string Path(const std::string& relative) const { return root + relative; }
};

using GenStepFn = bool (*)(GenContext&);

struct GenStepRegistrar {
  GenStepRegistrar(const char* name, int order, GenStepFn fn);
};

#define VORTREK_GEN_STEP(name, order, fn) \
  static GenStepRegistrar gen_step_registrar_##fn(name, order, fn)

// Helpers every step uses. Both return false (after printing why) on failure.
bool GenMakeDirs(const std::string& path);
bool GenWriteFile(const std::string& path, const std::string& bytes);
