// golden_compare [--tolerance N] [--allowed N] [--rect X,Y,W,H] <picture> <golden.png>
// Exit status 0 when the picture matches its golden one (or VORTREK_UPDATE_GOLDEN=1 wrote
// it), 1 when it does not, 2 when a picture cannot be read, the rectangle does not lie in
// the picture or the command line is wrong. With --rect only that rectangle of the picture
// (pixels, top-left origin) is compared with, or written as, the golden picture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/tools/golden_compare.h"

namespace {

bool ReadCount(const char* text, long max, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > max) return false;
  *out = v;
  return true;
}

// "X,Y,W,H": four counts, the width and height above 0.
bool ReadRect(const char* text, golden_tool::Request* r) {
  long v[4] = {};
  std::string rest = text;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = rest.find(',');
    if ((comma == std::string::npos) != (i == 3)) return false;
    if (!ReadCount(rest.substr(0, comma).c_str(), 1L << 16, &v[i])) return false;
    if (comma != std::string::npos) rest.erase(0, comma + 1);
  }
  if (v[2] == 0 || v[3] == 0) return false;
  r->cropped = true;
  r->x = uint32_t(v[0]);
  r->y = uint32_t(v[1]);
  r->width = uint32_t(v[2]);
  r->height = uint32_t(v[3]);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: golden_compare [--tolerance 0-255] [--allowed N] [--rect X,Y,W,H] <picture> <golden.png>\n");
  return golden_tool::kError;
}

}  // namespace

int main(int argc, char** argv) {
  golden_tool::Request request;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long value = 0;
    if (arg == "--tolerance" || arg == "--allowed") {
      if (i + 1 >= argc || !ReadCount(argv[i + 1], arg == "--tolerance" ? 255 : 1L << 30, &value)) return Usage();
      ++i;
      if (arg == "--tolerance") {
        request.tolerance = static_cast<int>(value);
      } else {
        request.allowed = static_cast<size_t>(value);
      }
    } else if (arg == "--rect") {
      if (i + 1 >= argc || !ReadRect(argv[i + 1], &request)) return Usage();
      ++i;
    } else if (positional == 0) {
      request.picture = arg;
      ++positional;
    } else if (positional == 1) {
      request.golden = arg;
      ++positional;
    } else {
      return Usage();
    }
  }
  if (positional != 2) return Usage();
  const char* update = std::getenv("VORTREK_UPDATE_GOLDEN");
  request.update = update != nullptr && update[0] == '1';
  std::string message;
  const int status = golden_tool::Compare(request, &message);
  std::fprintf(status == golden_tool::kMatch ? stdout : stderr, "%s\n", message.c_str());
  return status;
}
