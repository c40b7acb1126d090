// Fuzzes MAS archive reading: the bytes become an archive file, which is opened, and every
// directory entry (plus a few fixed names) is looked up and read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("mas", ".mas", data, size);
  if (path.empty()) return 0;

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
