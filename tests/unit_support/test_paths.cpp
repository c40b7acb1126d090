// Joined test paths, kept in a node-based set so that each C string stays where it is for
// the rest of the program (the callers hold it as they held a string literal).
#include "tests/unit_support/test_paths.h"

#include <mutex>
#include <set>
#include <string>

namespace vortrek_test_paths {

const char* Join(const char* base, const char* rel) {
  static std::mutex mutex;
  static std::set<std::string>* joined = new std::set<std::string>;
  std::lock_guard<std::mutex> lock(mutex);
  return joined->insert(std::string(base) + rel).first->c_str();
}

}  // namespace vortrek_test_paths
