// Writes MAS archives for the demo installation and for tests: plain and zlib entries, any
// of the three magics, duplicate names, no entries at all, and (for tests) entries whose
// fields or stored bytes do not match the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class MasWriter {
 public:
  struct Entry {
    // Stored as given (the engine expects upper case); a name of 236 bytes or more fills
    // the field without a terminating zero.
    std::string name;
    std::vector<uint8_t> payload;    // the bytes the entry unpacks to
    bool compressed = false;
    int level = 9;                   // zlib level for compressed entries
    // Tests: keep only this many bytes of the stored data (the directory says so too).
    std::optional<uint32_t> keepStoredBytes;
    // Tests: directory fields written instead of the true ones.
    std::optional<uint8_t> flagsOverride;
    std::optional<uint32_t> offsetOverride;
    std::optional<uint32_t> unpackedSizeOverride;
    std::optional<uint32_t> storedSizeOverride;
  };

  explicit MasWriter(const char* magic = "TOLKMAS4.10");

  Entry& AddPlain(const std::string& name, const std::vector<uint8_t>& payload);
  Entry& AddPlain(const std::string& name, const std::string& payload);
  Entry& AddCompressed(const std::string& name, const std::vector<uint8_t>& payload, int level = 9);
  Entry& AddCompressed(const std::string& name, const std::string& payload, int level = 9);

  void SetFlags(uint32_t flags) { flags_ = flags; }
  void SetReserved(uint32_t reserved) { reserved_ = reserved; }
  // Tests: the entry count written into the header instead of the true one.
  void SetCountOverride(uint32_t count) { countOverride_ = count; }

  // The whole archive: header, directory, then the entries' data in directory order.
  std::vector<uint8_t> Build() const;
  // Writes Build() to a file through the path layer.
  bool WriteFile(const std::string& path) const;

 private:
  char magic_[12] = {};
  uint32_t flags_ = 0;
  uint32_t reserved_ = 0;
  std::optional<uint32_t> countOverride_;
  std::vector<Entry> entries_;
};
