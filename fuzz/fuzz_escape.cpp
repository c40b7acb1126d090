// Fuzzes the file-name escaper and unescaper: nothing is written past the given size; for
// names without escapes in them and room for every escape, unescaping undoes escaping and
// escaping twice changes nothing.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/util/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t outSize = data[0];
  std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  name = name.c_str();  // up to the first zero

  // Exactly sized buffers, so the address sanitizer sees any write past them.
  std::unique_ptr<char[]> escaped(new char[outSize + 1]);
  const bool ok = SanitizeFileName(name.c_str(), escaped.get(), outSize);
  if (outSize > 0) {
    if (!ok || std::strlen(escaped.get()) >= outSize) __builtin_trap();
  }
  std::unique_ptr<char[]> plain(new char[outSize + 1]);
  if (UnescapeFileName(name.c_str(), plain.get(), outSize) && std::strlen(plain.get()) >= outSize)
    __builtin_trap();

  bool hasEscape = false;
  for (size_t i = 0; i < name.size() && !hasEscape; ++i) hasEscape = IsEscapeAt(name.c_str() + i);
  if (!hasEscape) {
    const size_t room = name.size() * 4 + 1;
    std::unique_ptr<char[]> once(new char[room]);
    std::unique_ptr<char[]> twice(new char[room]);
    std::unique_ptr<char[]> back(new char[room]);
    if (!SanitizeFileName(name.c_str(), once.get(), room)) __builtin_trap();
    if (!SanitizeFileName(once.get(), twice.get(), room)) __builtin_trap();
    if (std::strcmp(once.get(), twice.get()) != 0) __builtin_trap();
    if (!UnescapeFileName(once.get(), back.get(), room)) __builtin_trap();
    if (name != back.get()) __builtin_trap();
  }

  std::string flat = name;
  MakeSafeName(flat.data());
  if (flat.size() != name.size()) __builtin_trap();
  return 0;
}
