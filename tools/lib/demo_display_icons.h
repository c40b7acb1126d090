// The race display's icons for the demo installation: 32 x 32 pictures drawn by our own
// code (flags in their colours, a chequer, pit and fuel signs, network symbols, a logo).
#pragma once

#include <string>
#include <vector>

#include "tools/lib/image_writer.h"

struct DisplayIconPicture {
  const char* file;  // its name in "ingame.mas"
  ArgbPicture picture;
};

// The 19 icons in the display's table order.
std::vector<DisplayIconPicture> PaintDisplayIcons();
// The HUD's pictures in "ingame.mas": the gauge dials and needle, wear and draft bars, the
// pit-stop timer's plate, the seven flags of the running order and its "icon.tga".
std::vector<DisplayIconPicture> PaintHudPictures();
// The info pages' pictures in "ingame.mas": the table windows' background bar
// "TEXTBAR_01.BMP" and the four tyres seen from above, "Tires_01.bmp".
std::vector<DisplayIconPicture> PaintInfoPagePictures();
// The quit and restart confirmations over a race in "ingame.mas": "POPUPquit0000.tga" and
// "POPUPrestart.tga", kPopupWidth x kPopupHeight, a dark panel with the question and "Y / N".
inline constexpr int kPopupWidth = 384;
inline constexpr int kPopupHeight = 128;
std::vector<DisplayIconPicture> PaintPopupPictures();
// The cockpit gauges' needle "NEEDLE_COCKPIT.tga" (the car's graphics archive holds it).
DisplayIconPicture PaintCockpitNeedle();
// The dashboard's pictures in the car's graphics archive: the five gauge dials
// ("TACH_COCKPIT.TGA" ...), the read-out "READOUT.BMP" and the timing LCD's two faces
// "LCD00.BMP" and "LCD01.BMP" (kCockpitLcdWidth x kCockpitLcdHeight).
inline constexpr int kCockpitLcdWidth = 256;
inline constexpr int kCockpitLcdHeight = 128;
std::vector<DisplayIconPicture> PaintCockpitPictures();
// The HUD's car icons in "ingame.mas": one per demo race car and the pace car, named by
// the car's vehicle file without its extension and "icon.tga" ("Car03icon.tga"), 40 x 40,
// the car's colour with its number on a white plate.
struct CarIconPicture {
  std::string file;
  ArgbPicture picture;
};
std::vector<CarIconPicture> PaintCarIcons();
// The icon's bytes in its file's format (.bmp 24-bit, .tga 32-bit).
std::vector<uint8_t> EncodeDisplayIcon(const DisplayIconPicture& icon);
