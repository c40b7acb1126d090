// A per-user data folder of the test's own: a fresh temporary folder set as XDG_DATA_HOME for
// the object's life, then removed and the variable given its old value back.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

class TempDataHome {
 public:
  TempDataHome() {
    char tmpl[] = "/tmp/vortrek_data_home_XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) folder_ = tmpl;
    if (const char* old = ::getenv("XDG_DATA_HOME")) old_ = old;
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  ~TempDataHome() {
    if (old_) {
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  TempDataHome(const TempDataHome&) = delete;
  TempDataHome& operator=(const TempDataHome&) = delete;

  const std::string& Folder() const { return folder_; }
  // The game's per-user data folder inside it (os::DataHome).
  std::string GameFolder() const { return folder_ + "/vortrek/"; }

 private:
  std::string folder_;
  std::optional<std::string> old_;
};
