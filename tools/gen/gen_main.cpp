// vortrek_gen <folder>: writes the demo installation, deterministically, into <folder>.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/gen/gen_registry.h"

namespace {

// Registrars in other sources fill one shared list while statics are initialised; main then sorts
// a copy and passes one context through the steps, stopping at the first that fails. Steps can
// write through GenWriteFile, which has GenMakeDirs create the parent folders first.
struct GenStep {
  const char* name;
  int order;
  GenStepFn fn;
};

// The list is built on first call, so a registrar can append whichever source's statics are
// initialised first.
std::vector<GenStep>& Steps() {
  static std::vector<GenStep> steps;
  return steps;
}

}  // namespace

GenStepRegistrar::GenStepRegistrar(const char* name, int order, GenStepFn fn) {
  Steps().push_back({name, order, fn});
}

bool GenMakeDirs(const std::string& path) {
  std::string sofar;
  // Running one past the end makes the last folder without a trailing slash: "a/b" makes "a", then
  // "a/b". A leading slash gives an empty prefix, which is skipped.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!sofar.empty() && ::mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "vortrek_gen: cannot create %s: %s\n", sofar.c_str(), std::strerror(errno));
        return false;
      }
    }
    if (i < path.size()) sofar.push_back(path[i]);
  }
  return true;
}

bool GenWriteFile(const std::string& path, const std::string& bytes) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && !GenMakeDirs(path.substr(0, slash))) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "vortrek_gen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes before the test of ok, so a failed write still closes the file, and a failed
  // final flush counts.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) std::fprintf(stderr, "vortrek_gen: short write on %s\n", path.c_str());
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vortrek_gen <installation folder>\n");
    return 2;
  }
  GenContext ctx;
  ctx.root = argv[1];
  if (ctx.root.empty() || ctx.root.back() != '/') ctx.root += '/';
  if (!GenMakeDirs(ctx.root)) return 1;
  std::vector<GenStep> steps = Steps();
  // Steps of equal order stay in registration order.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const GenStep& a, const GenStep& b) { return a.order < b.order; });
  for (const GenStep& step : steps) {
    if (!step.fn(ctx)) {
      std::fprintf(stderr, "vortrek_gen: step %s failed\n", step.name);
      return 1;
    }
  }
  return 0;
}
