// Fuzzes LineParser over arbitrary raw lines: classification, key search, quoted values,
// string pairs and every tuple reader, with output buffers of exact size.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/util/line_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t outSize = data[0] % 24 + 1;
  const size_t keyLength = data[1] % 8;
  data += 2;
  size -= 2;
  if (keyLength > size) return 0;
  const std::string key(reinterpret_cast<const char*>(data), keyLength);
  data += keyLength;
  size -= keyLength;

  LineParser p;
  // The raw buffer is filled as a reader would, possibly to its last byte without a
  // terminator.
  const size_t n = size < LineParser::kLineSize ? size : LineParser::kLineSize;
  std::memcpy(p.RawLine(), data, n);
  if (n < LineParser::kLineSize) p.RawLine()[n] = '\0';
  const int lineClass = p.Prepare();
  if (lineClass < 0 || lineClass > 4) __builtin_trap();
  if (std::strlen(p.RawLine()) >= static_cast<size_t>(LineParser::kLineSize)) __builtin_trap();

  const char* k = key.c_str();
  if (p.FindKey(k) == 1 && p.Token() == nullptr) __builtin_trap();
  std::unique_ptr<char[]> a(new char[outSize]);
  std::unique_ptr<char[]> b(new char[outSize]);
  if (p.GetQuoted(k, a.get(), outSize) == 1 && std::strlen(a.get()) >= outSize) __builtin_trap();
  a[0] = b[0] = '\0';
  p.GetStringPair(k, a.get(), outSize, b.get(), outSize);
  if (std::strlen(a.get()) >= outSize || std::strlen(b.get()) >= outSize) __builtin_trap();

  int i[4];
  bool flags[4];
  float f[8];
  double d[4];
  p.GetInts(k, &i[0], &i[1], &i[2], &i[3]);
  p.GetInts(k, &i[0]);
  p.GetBools(k, &flags[0], nullptr, &flags[2]);
  p.GetFloats(k, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]);
  p.GetFloats(k, &f[0]);
  p.GetDoubles(k, &d[0], &d[1], &d[2], &d[3]);
  p.GetDoubles(k, &d[0]);
  return 0;
}
