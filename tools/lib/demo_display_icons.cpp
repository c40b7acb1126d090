// The race display's demo icons.
#include "tools/lib/demo_display_icons.h"

#include <cstring>

namespace {

constexpr int kSize = 32;

ArgbPicture Filled(uint32_t colour) { return ArgbPicture(kSize, kSize, colour); }

void Rect(ArgbPicture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = colour;
  }
}

// A flag on a pole: the cloth in one colour with a dark border.
ArgbPicture Flag(uint32_t cloth) {
  ArgbPicture p = Filled(0x00000000u);
  Rect(p, 2, 2, 5, 30, 0xFF808080u);
  Rect(p, 5, 3, 30, 20, 0xFF202020u);
  Rect(p, 6, 4, 29, 19, cloth);
  return p;
}

ArgbPicture Chequer() {
  ArgbPicture p = Flag(0xFFFFFFFFu);
  for (int y = 4; y < 19; ++y) {
    for (int x = 6; x < 29; ++x) {
      if (((x - 6) / 4 + (y - 4) / 4) % 2 == 1) p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = 0xFF000000u;
    }
  }
  return p;
}

// A round sign: a disc of one colour with a bar across.
ArgbPicture Sign(uint32_t disc, uint32_t bar, bool vertical) {
  ArgbPicture p = Filled(0x00000000u);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int dx = x - 16, dy = y - 16;
      if (dx * dx + dy * dy <= 14 * 14) p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = disc;
    }
  }
  if (vertical) {
    Rect(p, 13, 6, 19, 26, bar);
  } else {
    Rect(p, 6, 13, 26, 19, bar);
  }
  return p;
}

}  // namespace

std::vector<DisplayIconPicture> PaintDisplayIcons() {
  std::vector<DisplayIconPicture> icons;
  ArgbPicture box = Filled(0xA0202830u);
  Rect(box, 0, 0, kSize, 2, 0xFFFFFFFFu);
  Rect(box, 0, kSize - 2, kSize, kSize, 0xFFFFFFFFu);
  icons.push_back({"VehicleDisplay.tga", box});
  icons.push_back({"NetProblem.bmp", Sign(0xFFD02020u, 0xFFFFFFFFu, true)});
  icons.push_back({"NextTrack.bmp", Sign(0xFF2060D0u, 0xFFFFFFFFu, false)});
  icons.push_back({"NextSession.bmp", Sign(0xFF20A040u, 0xFFFFFFFFu, false)});
  icons.push_back({"StopGo.bmp", Sign(0xFFD02020u, 0xFF20C020u, false)});
  icons.push_back({"LongestLine.bmp", Sign(0xFF303030u, 0xFFFFFFFFu, true)});
  icons.push_back({"PassThrough.bmp", Sign(0xFF303030u, 0xFFFFD000u, false)});
  icons.push_back({"Flag_Yellow.bmp", Flag(0xFFFFE000u)});
  icons.push_back({"Flag_Blue.bmp", Flag(0xFF2050FFu)});
  icons.push_back({"Flag_Black.bmp", Flag(0xFF000000u)});
  icons.push_back({"Flag_Dis.bmp", Flag(0xFFE01010u)});
  icons.push_back({"Flag_White.bmp", Flag(0xFFFFFFFFu)});
  icons.push_back({"Flag_Check.bmp", Chequer()});
  icons.push_back({"Flag_Green.bmp", Flag(0xFF10C020u)});
  ArgbPicture fuel = Filled(0x00000000u);
  Rect(fuel, 8, 6, 22, 28, 0xFFFF8000u);
  Rect(fuel, 11, 9, 19, 15, 0xFF202020u);
  Rect(fuel, 22, 10, 26, 12, 0xFFFF8000u);
  icons.push_back({"LowFuel.bmp", fuel});
  icons.push_back({"PitOpen.bmp", Sign(0xFF10C020u, 0xFFFFFFFFu, true)});
  icons.push_back({"PitClosed.bmp", Sign(0xFFE01010u, 0xFFFFFFFFu, false)});
  ArgbPicture follow = Filled(0x00000000u);
  for (int i = 0; i < 12; ++i) Rect(follow, 4 + i, 4 + i, 28 - i, 6 + i, 0xFFFFFFFFu);
  Rect(follow, 12, 18, 20, 28, 0xFFFFFFFFu);
  icons.push_back({"Follow.bmp", follow});
  ArgbPicture logo = Filled(0xFF102040u);
  Rect(logo, 4, 12, 28, 20, 0xFFE0A020u);
  Rect(logo, 14, 4, 18, 28, 0xFFE0A020u);
  icons.push_back({"Logo.tga", logo});
  return icons;
}

std::vector<uint8_t> EncodeDisplayIcon(const DisplayIconPicture& icon) {
  const size_t length = std::strlen(icon.file);
  const bool tga = length > 4 && std::strcmp(icon.file + length - 4, ".tga") == 0;
  return tga ? WriteTga(icon.picture, 32, false) : WriteBmp(icon.picture, 24);
}
