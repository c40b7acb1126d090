// A private installation for one harness test: the demo's folders with links to its files,
// so a test may replace or remove single files without touching the shared one. Tests pass
// Root() as HarnessOptions::installation.
#pragma once

#include <cstdlib>
#include <string>

#include "engine/util/tests/temp_folder.h"

namespace harness {

class PrivateInstallation {
 public:
  PrivateInstallation() {
    root_ = folder_.Path() + "/install";
    const std::string cmd = "cp -rs '" + std::string(VORTREK_DEMO_DIR) + "' '" + root_ + "'";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  bool Ok() const { return ok_; }
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  TempFolder folder_;
  std::string root_;
  bool ok_ = false;
};

}  // namespace harness
