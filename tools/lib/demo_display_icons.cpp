// The race display's demo icons.
#include "tools/lib/demo_display_icons.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_drivers.h"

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
  const bool tga = length > 4 && strcasecmp(icon.file + length - 4, ".tga") == 0;
  return tga ? WriteTga(icon.picture, 32, false) : WriteBmp(icon.picture, 24);
}

namespace {

// A round dial: a dark face with a light rim and tick marks around it.
ArgbPicture Dial(int size, uint32_t face) {
  ArgbPicture p(static_cast<uint32_t>(size), static_cast<uint32_t>(size), 0x00000000u);
  const float c = static_cast<float>(size) / 2.0f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - c, dy = static_cast<float>(y) + 0.5f - c;
      const float r = std::sqrt(dx * dx + dy * dy);
      uint32_t colour = 0;
      if (r < c * 0.92f) colour = face;
      if (r >= c * 0.92f && r < c) colour = 0xFFD0D0D0u;
      if (r >= c * 0.75f && r < c * 0.88f && (static_cast<int>(std::atan2(dy, dx) * 36.0f / 6.2831853f + 36.0f) % 3) == 0) {
        colour = 0xFFFFFFFFu;
      }
      if (colour != 0) p.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) = colour;
    }
  }
  return p;
}

ArgbPicture Bar(uint32_t colour) {
  ArgbPicture p(64, 16, 0xFF202020u);
  Rect(p, 2, 2, 62, 14, colour);
  return p;
}

}  // namespace

std::vector<DisplayIconPicture> PaintHudPictures() {
  std::vector<DisplayIconPicture> pictures;
  pictures.push_back({"TAC_01.tga", Dial(256, 0xE0101418u)});
  for (const char* name : {"FUEL_01.tga", "WATERTEMP_01.tga", "OILPRESS_01.tga", "OILTEMP_01.tga", "MPH_01.tga"}) {
    pictures.push_back({name, Dial(128, 0xE0101418u)});
  }
  ArgbPicture needle(16, 128, 0x00000000u);
  Rect(needle, 6, 4, 10, 68, 0xFFFF3020u);
  pictures.push_back({"NEEDLE_01.tga", needle});
  pictures.push_back({"WEAR_01.bmp", Bar(0xFF20C040u)});
  pictures.push_back({"WEAR_02.bmp", Bar(0xFF606060u)});
  pictures.push_back({"DRAFT_01.bmp", Bar(0xFF2080FFu)});
  pictures.push_back({"DRAFT_02.bmp", Bar(0xFF606060u)});
  ArgbPicture plate(256, 64, 0xC0101830u);
  Rect(plate, 0, 0, 256, 3, 0xFFE0A020u);
  pictures.push_back({"PitstopTime.tga", plate});
  const std::pair<const char*, uint32_t> flags[] = {{"FlagBK.tga", 0xFF000000u}, {"FlagYL.tga", 0xFFFFE000u},
                                                    {"FlagBL.tga", 0xFF2050FFu}, {"FlagGN.tga", 0xFF10C020u},
                                                    {"FlagRD.tga", 0xFFE01010u}, {"FlagWH.tga", 0xFFFFFFFFu}};
  for (const auto& [name, colour] : flags) pictures.push_back({name, Flag(colour)});
  pictures.push_back({"FlagCK.tga", Chequer()});
  ArgbPicture car = Filled(0xFF303840u);
  Rect(car, 6, 10, 26, 22, 0xFFE0E0E0u);
  pictures.push_back({"icon.tga", car});
  return pictures;
}

std::vector<DisplayIconPicture> PaintInfoPagePictures() {
  std::vector<DisplayIconPicture> pictures;
  // A dark bar with a lighter top edge; the windows repeat it once per row.
  ArgbPicture bar(256, 32, 0xFF182028u);
  Rect(bar, 0, 0, 256, 2, 0xFF506070u);
  pictures.push_back({"TEXTBAR_01.BMP", bar});
  // The car's outline with its four tyres at the corners.
  ArgbPicture tyres(256, 128, 0xFF101418u);
  Rect(tyres, 96, 8, 160, 120, 0xFF303840u);
  for (const int x : {40, 168}) {
    for (const int y : {12, 76}) Rect(tyres, x, y, x + 48, y + 40, 0xFF050505u);
  }
  pictures.push_back({"Tires_01.bmp", tyres});
  return pictures;
}

std::vector<DisplayIconPicture> PaintCockpitPictures() {
  std::vector<DisplayIconPicture> pictures;
  pictures.push_back({"TACH_COCKPIT.TGA", Dial(128, 0xFF101418u)});
  for (const char* name : {"WATERTEMP_COCKPIT.TGA", "OILTEMP_COCKPIT.TGA", "OILPRESS_COCKPIT.TGA", "FUEL_COCKPIT.TGA"}) {
    pictures.push_back({name, Dial(64, 0xFF101418u)});
  }
  // The read-out's rows: position, lap, then speed and gear, in the cockpit's narrow font
  // (glyphs step 6 pixels and are 14 high).
  pictures.push_back({"READOUT.BMP", ArgbPicture(64, 64, 0xFF081008u)});
  // The LCD's faces: the timing lines, and a second face with a lighter frame. Labels end
  // at x 140 and values start at 150; in the narrow font the longest value (a signed gap,
  // "+00:00.000") ends at 210 and the lowest line (at y 105) at 119.
  ArgbPicture times(kCockpitLcdWidth, kCockpitLcdHeight, 0xFF102818u);
  pictures.push_back({"LCD00.BMP", times});
  ArgbPicture second(kCockpitLcdWidth, kCockpitLcdHeight, 0xFF102818u);
  Rect(second, 0, 0, kCockpitLcdWidth, 4, 0xFF40A060u);
  Rect(second, 0, kCockpitLcdHeight - 4, kCockpitLcdWidth, kCockpitLcdHeight, 0xFF40A060u);
  pictures.push_back({"LCD01.BMP", second});
  return pictures;
}

DisplayIconPicture PaintCockpitNeedle() {
  ArgbPicture needle(8, 64, 0x00000000u);
  Rect(needle, 2, 2, 6, 34, 0xFFFF4020u);
  return {"NEEDLE_COCKPIT.tga", needle};
}

namespace {

// The digits 0-9 as 3 x 5 cells, one row of three bits a line, the top row first.
constexpr uint8_t kDigitRows[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// A 40 x 40 icon: the car's colour with a dark border and a white plate showing the number
// in blocks of 3 x 3 pixels (the pace car's plate is left blank).
ArgbPicture CarIcon(uint32_t rgb, int number) {
  constexpr int kIcon = 40;
  ArgbPicture p(kIcon, kIcon, 0xFF101010u);
  Rect(p, 2, 2, kIcon - 2, kIcon - 2, 0xFF000000u | rgb);
  Rect(p, 6, 9, kIcon - 6, kIcon - 9, 0xFFFFFFFFu);
  if (number < 0) return p;
  const std::string digits = std::to_string(number % 100);
  constexpr int kCell = 3;
  const int width = static_cast<int>(digits.size()) * 4 * kCell - kCell;
  int x0 = (kIcon - width) / 2;
  const int y0 = (kIcon - 5 * kCell) / 2;
  for (const char d : digits) {
    const uint8_t* rows = kDigitRows[d - '0'];
    for (int row = 0; row < 5; ++row) {
      for (int col = 0; col < 3; ++col) {
        if ((rows[row] >> (2 - col) & 1) == 0) continue;
        Rect(p, x0 + col * kCell, y0 + row * kCell, x0 + (col + 1) * kCell, y0 + (row + 1) * kCell, 0xFF000000u);
      }
    }
    x0 += 4 * kCell;
  }
  return p;
}

}  // namespace

std::vector<CarIconPicture> PaintCarIcons() {
  std::vector<CarIconPicture> icons;
  for (const demo_drivers::Driver& d : demo_drivers::kDrivers) {
    char name[32];
    std::snprintf(name, sizeof(name), "Car%02dicon.tga", d.number);
    icons.push_back({name, CarIcon(d.color, d.number)});
  }
  icons.push_back({"PaceCaricon.tga", CarIcon(demo_drivers::kPaceCarColor, -1)});
  // The career cars' definitions are all "career.veh".
  icons.push_back({"CAREERicon.tga", CarIcon(demo_drivers::kCareerCarColor, demo_drivers::kCareerCarNumber)});
  return icons;
}

namespace {

// One line of text in the front end's 24-pixel face, centred across the picture and on
// `centreY`.
void DrawCentredText(ArgbPicture& p, const char* text, int centreY, uint32_t colour) {
  constexpr int kPixelHeight = 24;
  const int width = DrawRasterText(nullptr, text, kPixelHeight, 0, 0, colour);
  DrawRasterText(&p, text, kPixelHeight, (static_cast<int>(p.width) - width) / 2, centreY - kPixelHeight / 2, colour);
}

// A confirmation panel: dark and opaque (the race frozen behind it does not show through),
// with a light frame, the question and "Y / N" below it.
ArgbPicture Popup(const char* question) {
  ArgbPicture p(kPopupWidth, kPopupHeight, 0xFF181C24u);
  Rect(p, 0, 0, kPopupWidth, 3, 0xFFC8C8C8u);
  Rect(p, 0, kPopupHeight - 3, kPopupWidth, kPopupHeight, 0xFFC8C8C8u);
  Rect(p, 0, 0, 3, kPopupHeight, 0xFFC8C8C8u);
  Rect(p, kPopupWidth - 3, 0, kPopupWidth, kPopupHeight, 0xFFC8C8C8u);
  DrawCentredText(p, question, kPopupHeight / 3, 0xFFFFFFFFu);
  DrawCentredText(p, "Y / N", kPopupHeight * 2 / 3 + 4, 0xFFFFD040u);
  return p;
}

}  // namespace

std::vector<DisplayIconPicture> PaintPopupPictures() {
  std::vector<DisplayIconPicture> popups;
  popups.push_back({"POPUPquit0000.tga", Popup("Quit this session?")});
  popups.push_back({"POPUPrestart.tga", Popup("Restart this session?")});
  return popups;
}
