// Fuzzes DataFile reading over arbitrary bytes, plain or gzip: line reads with a buffer of
// exact size, block reads and seeks, each line fed on to LineParser.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int lineSize = data[0] % 64 == 0 ? LineParser::kLineSize : data[0] % 64;
  // One scratch file per process, removed when the fuzzer exits.
  static const struct Scratch {
    std::string path = "/tmp/fuzz_data_file_" + std::to_string(::getpid()) + ".bin";
    ~Scratch() { std::remove(path.c_str()); }
  } scratch;
  const std::string& path = scratch.path;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(data + 1, 1, size - 1, out);
  std::fclose(out);

  DataFile f;
  if (!f.OpenRead(path.c_str(), true)) return 0;
  std::unique_ptr<char[]> line(new char[static_cast<size_t>(lineSize)]);
  LineParser parser;
  long lastTell = -1;
  int lines = 0;
  while (f.ReadLine(line.get(), lineSize) != nullptr && lines < 10000) {
    ++lines;
    if (std::strlen(line.get()) >= static_cast<size_t>(lineSize)) __builtin_trap();
    parser.SetLine(line.get());
    parser.Prepare();
    parser.FindKey("NAME");
    const long at = f.Tell();
    if (at < lastTell) __builtin_trap();
    lastTell = at;
  }
  if (f.Rewind()) {
    char block[100];
    const size_t n = f.Read(block, sizeof(block));
    if (n > sizeof(block)) __builtin_trap();
    if (lastTell > 0 && f.Seek(lastTell / 2) == lastTell / 2) {
      f.ReadLine(line.get(), lineSize);
    }
  }
  f.Close();
  return 0;
}
