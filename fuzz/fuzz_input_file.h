// Fuzz inputs as files: the first byte chooses plain (even) or gzip (odd), the rest is the
// file's content, so one corpus reaches both paths of DataFile.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Writes the input to `path`; false when it could not be written.
inline bool WriteFuzzInputFile(const std::string& path, const uint8_t* data, size_t size) {
  if (size == 0) return false;
  if ((data[0] & 1) != 0) {
    gzFile gz = gzopen(path.c_str(), "wb1");
    if (gz == nullptr) return false;
    if (size > 1) gzwrite(gz, data + 1, static_cast<unsigned>(size - 1));
    return gzclose(gz) == Z_OK;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(data + 1, 1, size - 1, f);
  return std::fclose(f) == 0;
}

// A file's whole content; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}
