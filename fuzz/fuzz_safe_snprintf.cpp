// Fuzzes the bounded print with arbitrary %s text and buffer sizes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/util/safe_snprintf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t count = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();  // up to the first zero
  std::unique_ptr<char[]> buf(new char[count + 1]);
  const int n = SafeSnprintf(buf.get(), count, "%s", text.c_str());
  if (buf[count] != '\0') __builtin_trap();
  if (text.size() <= count && n != static_cast<int>(text.size())) __builtin_trap();
  if (text.size() > count && n >= 0) __builtin_trap();
  return 0;
}
