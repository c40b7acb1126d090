// Fuzzes the installer's check pass over an archive opened from memory: every header read,
// every entry's data read and checked, and the entry-name rules held by every name handed
// out as safe. Nothing is written (the check pass never writes).
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/archive/archive.h"
#include "setup_tools/installer/installer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  arc::ArchiveReader reader;
  if (reader.OpenMemory(data, size, arc::OpenMode::kList) == arc::kOpenOk) {
    setup::CheckArchiveEntries(&reader, "/nonexistent/vortrek-fuzz-destination");
  }
  // The names again, one by one, against the rules.
  if (reader.OpenMemory(data, size, arc::OpenMode::kList) == arc::kOpenOk) {
    arc::EntryHeader h;
    for (int i = 0; i < 4096 && reader.ReadHeader(&h) == arc::kHeaderEntry; ++i) {
      if (!h.nameSafe) continue;
      const std::string& n = h.name;
      if (n.empty() || n.size() > arc::kMaxEntryName || n[0] == '\\' || n.back() == '\\') __builtin_trap();
      if (n.find('/') != std::string::npos || n.find("\\\\") != std::string::npos) __builtin_trap();
      if (n == ".." || n.rfind("..\\", 0) == 0 || n.find("\\..\\") != std::string::npos ||
          (n.size() >= 3 && n.compare(n.size() - 3, 3, "\\..") == 0)) {
        __builtin_trap();
      }
      for (char c : n) {
        if (static_cast<unsigned char>(c) < 0x20) __builtin_trap();
      }
      std::string again;
      if (!arc::NormaliseEntryName(n.c_str(), &again) || again != n) __builtin_trap();
    }
  }
  return 0;
}
