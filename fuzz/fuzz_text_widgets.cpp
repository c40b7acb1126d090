// The text widgets over arbitrary input. The first bytes choose a buffer size, a filter mode,
// a box width and height and 256 glyph widths; the rest is split in three: scan codes typed
// into a caller's heap buffer of exactly that size (so a write past it is caught), bytes
// given to SetText, and a file the text box reads and wraps, measured with those glyph
// widths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/text_box.h"
#include "frontend/toolkit/text_input_box.h"
#include "fuzz/scratch_file.h"
#include "shell/config.h"

namespace {

// A text box measuring with a font whose glyphs are as wide as the input says and one line
// as tall.
class FuzzTextBox : public Generic_Text_Box {
 public:
  uint8_t glyphWidth[256] = {};
  int lineHeight = 0;

 protected:
  void MeasureLine(const char* text, int* width, int* height) const override {
    int w = 0;
    for (const char* c = text; *c != '\0'; ++c) w += glyphWidth[static_cast<uint8_t>(*c)];
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = lineHeight;
  }
};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  const int bufferSize = in.Byte() + 1;
  const int mode = in.Byte() % 4;
  const uint16_t boxWidth = in.Word(), boxHeight = in.Word();
  FuzzTextBox box;
  for (uint8_t& w : box.glyphWidth) w = in.Byte();
  box.lineHeight = in.Byte() % 32;
  const size_t rest = in.at < size ? size - in.at : 0;
  const uint8_t* body = data + in.at;
  const size_t third = rest / 3;

  // Typing into a caller's buffer.
  std::unique_ptr<char[]> buffer(new char[size_t(bufferSize)]);
  std::memset(buffer.get(), 'x', size_t(bufferSize));
  Generic_Text_InputBox field(nullptr, nullptr, 0, (mode & 1) != 0, mode, false);
  field.SetBuffer(buffer.get(), bufferSize);
  std::vector<uint16_t> codes;
  for (size_t i = 0; i + 1 < third; i += 2) codes.push_back(static_cast<uint16_t>(body[i] | body[i + 1] << 8));
  field.HandleKeys(codes.data(), static_cast<int>(codes.size()));
  if (std::strlen(buffer.get()) >= size_t(bufferSize)) __builtin_trap();

  // Arbitrary bytes set as the text of the own buffer.
  Generic_Text_InputBox own(nullptr, nullptr, 0, false, mode, false);
  const std::string text(reinterpret_cast<const char*>(body + third), third);
  own.SetText(text.c_str());
  if (std::strlen(own.GetText()) > 255) __builtin_trap();

  // A file wrapped in a box of the chosen size.
  const std::string path =
      fuzzing::WriteScratchFile("text_box", ".txt", body + 2 * third, rest - 2 * third);
  if (path.empty()) return 0;
  const size_t slash = path.rfind('/');
  const std::string savedOptions = GetConfig().GetOptionsDir();
  GetConfig().SetOptionsDir(path.substr(0, slash + 1).c_str());
  box.SetRect(0, boxHeight, 0, boxWidth);
  box.Positions().Append(0, 0);
  box.Positions().Append(boxWidth, boxHeight);
  box.SetCaptionText(1, path.substr(slash + 1).c_str());
  box.Bind();
  GetConfig().SetOptionsDir(savedOptions.c_str());
  return 0;
}
