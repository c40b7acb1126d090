// Fuzzes the uninstaller's manifest processing: the input becomes a manifest (plain or
// gzip), listed in the installation's record, in a folder of a scratch tree that also holds files and folders beside and above
// it, and a link from inside that leads beside it. After each run everything outside the
// manifest's folder must be as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_input_file.h"
#include "fuzz/scratch_file.h"
#include "platform/os/os_path.h"
#include "setup_tools/install_record.h"
#include "setup_tools/uninstaller/uninstaller.h"

namespace {

namespace fs = std::filesystem;

const std::string& Base() {
  static const std::string base = fuzzing::ScratchFolder("manifest");
  return base;
}

void Put(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fputs(text, f);
  std::fclose(f);
}

// The tree outside the manifest's folder "in": files above and beside it.
void MakeOutside() {
  std::error_code ec;
  fs::create_directories(Base() + "/beside/deep", ec);
  Put(Base() + "/above.txt", "a");
  Put(Base() + "/beside/x", "b");
  Put(Base() + "/beside/deep/y", "c");
}

bool OutsideIntact() {
  return fs::is_regular_file(Base() + "/above.txt") && fs::is_regular_file(Base() + "/beside/x") &&
         fs::is_regular_file(Base() + "/beside/deep/y") && fs::is_directory(Base() + "/beside/deep");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool made = [] {
    MakeOutside();
    return true;
  }();
  (void)made;
  std::error_code ec;
  const std::string in = Base() + "/in";
  fs::remove_all(in, ec);
  fs::create_directories(in + "/sub", ec);
  Put(in + "/own.txt", "o");
  Put(in + "/sub/z", "z");
  fs::create_directory_symlink(Base() + "/beside", in + "/Out", ec);
  fs::create_symlink(Base() + "/above.txt", in + "/link", ec);
  os::FlushPathCache();
  Put(in + "/" + setup::kInstallRecord, (std::string(setup::kInstallRecordHeader) + "\nm.rmp\n").c_str());
  if (!WriteFuzzInputFile(in + "/m.rmp", data, size)) return 0;
  setup::Uninstaller().RemoveByManifests((in + "\\").c_str(), true, "*.rmp");
  if (!OutsideIntact()) __builtin_trap();
  return 0;
}
