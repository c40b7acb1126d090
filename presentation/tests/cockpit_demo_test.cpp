// The demo installation's files for the info pages and the cockpit, read back by the game's
// own contexts: the table window's bar and the tyre picture of "ingame.mas", the cockpit's
// three fonts in "CMAPS.MAS" and the needle in the demo car's graphics archive; the HUD's
// car icons of the demo field in "ingame.mas".
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "engine/gfx/texture/overlay_image.h"
#include "presentation/cockpit.h"
#include "presentation/cockpit_context.h"
#include "presentation/info_page_context.h"
#include "presentation/info_pages.h"
#include "presentation/screen_item.h"

namespace {

TEST(CockpitDemo, InfoPageWindowsTheirPicturesAndTheCockpitFontsLoad) {
  FontFixture fx;
  EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
  EngineCore::AddSearchPath(VORTREK_DEMO_PATH("/Vehicles"));

  // Each page's window is made with the bar of "ingame.mas".
  InfoPageContext& info = GameInfoPageContext();
  for (int rows : {5, 8, 13}) {
    ScreenItem window;
    ASSERT_EQ(info.CreateWindow(window, rows), 0) << rows;
    EXPECT_NE(window.GetImage(), nullptr);
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    info.WindowRect(window, &x, &y, &w, &h);
    EXPECT_FLOAT_EQ(w, 640.0f);
    EXPECT_NEAR(h, 480.0f * InfoPage::kRowHeight * static_cast<float>(rows), 1.0f);
    info.ReleaseWindow(window);
  }
  ScreenItem tyres;
  EXPECT_EQ(tyres.CreateImage(0xFFFFFFFFu, TyreInfoPage::kPicture, 0, 0, 0, 10, 10, 0, "ingame.mas"), 0);

  // The cockpit's fonts from "CMAPS.MAS".
  CockpitContext& cockpit = GameCockpitContext();
  for (const char* font : {CockpitInstruments::kFontRead, CockpitInstruments::kFontLcd, CockpitInstruments::kFontAids}) {
    EXPECT_TRUE(cockpit.LoadFont(font)) << font;
    EXPECT_NE(EngineCore::FindFont(font), nullptr) << font;
  }
  cockpit.ReleaseResources();
  EXPECT_EQ(EngineCore::FindFont(CockpitInstruments::kFontRead), nullptr);

  // The needle in the demo car's archive.
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, VORTREK_DEMO_PATH("/Vehicles/Stock/STOCKCAR.MAS")), 0);
  OverlayImage* needle = nullptr;
  ASSERT_EQ(EngineCore::LoadOverlayImage(&needle, CockpitInstruments::kNeedle, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_NE(needle, nullptr);
  EngineCore::ReleaseOverlayImage(needle);
  EngineCore::CloseMasFile(archive);
}

// The display's and the cockpit's fonts write whole names and labels: every printable
// character has a glyph (lower case as capitals), the display's at three times the pixel
// size of the frame-rate font, the cockpit's narrow (the pixel font's width at twice its
// height) so that the LCD's and the read-out's lines fit their textures.
TEST(CockpitDemo, TheHudAndCockpitFontsHoldEveryPrintableCharacter) {
  FontFixture fx;
  struct Source {
    const char* archive;
    const char* font;
    int cellWidth, cellHeight, glyphStep, spaceStep;
  };
  for (const Source& s : {Source{"/FONT.MAS", "FTTR32WHT.BMP", 24, 30, 18, 12},
                          Source{"/FONT.MAS", "FTINGAME01.BMP", 24, 30, 18, 12},
                          Source{"/Vehicles/CMAPS.MAS", "FONTLCD.BMP", 8, 20, 6, 4},
                          Source{"/Vehicles/CMAPS.MAS", "FONTREAD.BMP", 8, 20, 6, 4}}) {
    SCOPED_TRACE(s.font);
    MasArchive* archive = nullptr;
    ASSERT_EQ(EngineCore::OpenMasFile(&archive, (std::string(VORTREK_DEMO_DIR) + s.archive).c_str()), 0);
    Font* font = nullptr;
    ASSERT_EQ(EngineCore::LoadFontEx(s.font, 0, 0, 0, 0, 0, &font), 0) << EngineCore::LastErrorText();
    EngineCore::CloseMasFile(archive);
    EXPECT_EQ(font->CellWidth(), s.cellWidth);
    EXPECT_EQ(font->CellHeight(), s.cellHeight);
    for (int c = 33; c <= 126; ++c) EXPECT_EQ(font->Advance(static_cast<unsigned char>(c), 0), s.glyphStep) << char(c);
    EXPECT_EQ(font->Advance(' ', 0), s.spaceStep);
  }
}

TEST(CockpitDemo, EveryDemoCarHasItsHudIcon) {
  FontFixture fx;
  EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
  // The race cars, the pace car and the career cars (every one a "career.veh").
  for (const char* car : {"Car03", "Car08", "Car11", "Car17", "Car24", "Car31", "Car42", "Car48", "Car55", "Car88",
                          "PaceCar", "career"}) {
    const std::string name = std::string(car) + "icon.tga";
    ScreenItem icon;
    ASSERT_EQ(icon.CreateImage(0xFFFFFFFFu, name.c_str(), 0, 0, 0, 40, 40, 0, "ingame.mas"), 0) << name;
    ASSERT_NE(icon.GetImage(), nullptr) << name;
  }
}

}  // namespace
