// Fuzzes MAS archive reading: the bytes become an archive file, which is opened, and every
// directory entry (plus a few fixed names) is looked up and read.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "platform/os/os_path.h"

namespace {

std::string ScratchFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/vortrek_fuzz_mas_" +
           std::to_string(::getpid()) + ".mas";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchFile();
  FILE* f = os::OpenFile(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  MasArchive archive;
  if (archive.Open(path.c_str()) == 0) {
    if (archive.DataBase() > archive.FileSize()) __builtin_trap();
    std::vector<std::string> names = {"", "A", "meshes\\CAR.MTS"};
    for (uint32_t i = 0; i < archive.EntryCount() && i < 64; ++i) names.push_back(archive.Entry(i).name);
    for (const std::string& name : names) {
      std::vector<uint8_t> out;
      uint32_t outSize = 0;
      const int r = archive.ReadEntry(name.c_str(), &out, &outSize);
      if (r == 0) {
        const MasEntry* e = archive.CurrentEntry();
        if (e == nullptr || !e->readable || outSize != out.size()) __builtin_trap();
        if (!e->IsCompressed() && out.size() != e->unpackedSize) __builtin_trap();
        if (e->IsCompressed() && out.size() > e->unpackedSize) __builtin_trap();
      } else if (r != -1 && r != -2) {
        __builtin_trap();
      }
      if (archive.Seek(name.c_str()) == 0) archive.ReadCurrentEntryStored(&out);
    }
  }
  os::RemoveFile(path.c_str());
  return 0;
}
