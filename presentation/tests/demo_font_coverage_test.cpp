// The demo's HUD font as installed (FONT.MAS's FTTR32WHT; its three siblings are the same
// picture) draws every character the in-race pages can show: the texts of the demo
// dictionary, the labels and values the info pages and the HUD pages draw, and the pit
// menu's labels and values.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "presentation/display_values.h"
#include "presentation/hud_pages.h"
#include "presentation/info_pages.h"
#include "presentation/tests/hud_field_context.h"
#include "presentation/tests/recording_info_context.h"
#include "race/pit_menu.h"

namespace {

// The demo's HUD font as installed, loaded by the engine.
class DemoHudFont : public ::testing::Test {
 protected:
  void SetUp() override {
    MasArchive* archive = nullptr;
    ASSERT_EQ(EngineCore::OpenMasFile(&archive, VORTREK_DEMO_PATH("/FONT.MAS")), 0);
    const std::string file = std::string(HudPages::kFontNames[0]) + ".BMP";
    ASSERT_EQ(EngineCore::LoadFontEx(file.c_str(), 0, 0, 0, 0, 0, &font_), 0) << EngineCore::LastErrorText();
    EngineCore::CloseMasFile(archive);
  }
  // The characters of `text` the font has no glyph for: a drawn glyph steps wider than a
  // blank cell past the printable characters; a code without a cell steps nothing (a space
  // draws nothing and needs no glyph).
  std::string MissingGlyphs(const std::string& text) const {
    const int blankStep = font_->Advance(kBlankCell, 0);
    std::string missing;
    for (char c : text) {
      const bool drawn = c == ' ' || font_->Advance(static_cast<unsigned char>(c), 0) > blankStep;
      if (!drawn && missing.find(c) == std::string::npos) missing += c;
    }
    return missing;
  }
  void ExpectDrawn(const std::vector<std::string>& texts) const {
    for (const std::string& text : texts) EXPECT_EQ(MissingGlyphs(text), "") << "in \"" << text << "\"";
  }

  static constexpr unsigned char kBlankCell = 0x7F;
  FontFixture fx_;
  Font* font_ = nullptr;
};

// The installed dictionary's keys and texts ("key"="text" lines).
std::vector<std::string> DemoDictionaryTexts() {
  std::ifstream in(std::string(VORTREK_DEMO_DIR) + "/Options/GAME.DIC");
  std::vector<std::string> texts;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '"') continue;
    const size_t keyEnd = line.find("\"=\"");
    if (keyEnd == std::string::npos || line.back() != '"') continue;
    texts.push_back(line.substr(1, keyEnd - 1));
    texts.push_back(line.substr(keyEnd + 3, line.size() - keyEnd - 4));
  }
  return texts;
}

// The HUD pages' texts, recorded without drawing.
struct FontCoverageHud : hudtest::FieldHud {
  std::vector<std::string> texts;
  void DrawText(int, const char* text, float, float, uint32_t, float, float) override { texts.push_back(text); }
  void MeasureText(int, const char*, float, float, float* w, float* h) override { *w = *h = 0.0f; }
  void DrawImage(const char*, float, float, float, float, uint32_t) override {}
  void SetFontColour(int, uint32_t) override {}
  void DrawPanel(float, float, float, float, uint32_t) override {}
  void DrawLogo(float, float, float, uint32_t) override {}
  void DrawGauge(const CockpitGauge&, const char*, const char*, float, float) override {}
  int LoadCarIcons() override { return 0; }
  void ReleaseCarIcons() override {}
  bool LoadFonts() override { return true; }
  void ReleaseFonts() override {}
};

// The info pages with the real pit menu's labels and values.
class FontCoverageInfoContext : public info_test::RecordingInfoContext {
 public:
  std::string PitLabel(int item) override { return PitMenu::GetLabel(item); }
  std::string PitValueText(int item) override {
    char text[128];
    menu_.FormatValue(item, text, sizeof(text), "Soft");
    return text;
  }

 private:
  PitMenu menu_;
};

TEST_F(DemoHudFont, ReportsCharactersWithoutAGlyph) {
  EXPECT_EQ(MissingGlyphs("Lap 3/10: +0.5 s"), "");
  EXPECT_EQ(MissingGlyphs("Caf\xC3\xA9 \x7F"), "\xC3\xA9\x7F");
}

TEST_F(DemoHudFont, DrawsEveryTextOfTheDictionary) {
  const std::vector<std::string> texts = DemoDictionaryTexts();
  ASSERT_FALSE(texts.empty()) << "no dictionary in " << VORTREK_DEMO_DIR;
  ExpectDrawn(texts);
}

TEST_F(DemoHudFont, DrawsEveryLabelAndValueOfTheDisplay) {
  std::vector<std::string> texts;
  DisplayCarValues car;
  car.present = true;
  car.sessionPhase = 5;
  car.bestHolder = "Casey Marlow";
  car.carAhead = "Dale Renfro";
  car.carBehind = "Jody Keller";
  for (int session : {4, 6, 7}) {
    for (bool usUnits : {false, true}) {
      car.sessionType = session;
      car.usUnits = usUnits;
      for (int v = 0; v < static_cast<int>(DisplayValue::kCount); ++v) {
        char text[128];
        FormatDisplayValue(static_cast<DisplayValue>(v), car, text, sizeof(text));
        texts.push_back(text);
      }
    }
  }
  for (const char* flag : {"Checkered", "Black", "Blue", "Yellow", "White", "Green"}) texts.push_back(flag);
  ExpectDrawn(texts);
}

TEST_F(DemoHudFont, DrawsEveryTextOfTheInfoPages) {
  FontCoverageInfoContext ctx;
  ctx.cars = info_test::Field(10);
  ctx.values.present = true;
  ctx.values.sessionType = 7;
  ctx.values.sessionPhase = 5;
  for (int i = 0; i < 4; ++i) ctx.tyres[i].exists = true;
  for (int index = 0; index < 5; ++index) {
    std::unique_ptr<InfoPage> page = MakeInfoPage(index, ctx);
    ASSERT_EQ(page->Load(), 0);
    page->Draw();
  }
  std::vector<std::string> texts;
  for (const auto& call : ctx.rowTexts) texts.push_back(call.text);
  for (const auto& call : ctx.texts) texts.push_back(call.text);
  ASSERT_GT(texts.size(), 30u);
  ExpectDrawn(texts);
}

TEST_F(DemoHudFont, DrawsEveryTextOfTheHudPages) {
  FontCoverageHud ctx;
  ctx.hud = true;
  ctx.values.present = true;
  ctx.values.sessionPhase = 5;
  ctx.fader = 0.5f;  // the banner shows while the bars are out
  HudPages& hud = GetHudPages();
  hud.SetContext(&ctx);
  hud.Init();
  hud.Restart();
  for (int session : {4, 6, 7}) {
    ctx.values.sessionType = session;
    ctx.fader = 0.0f;
    hud.SetDrivingHud(true);
    hud.Update();
  }
  for (int page : {0, 1, 2, 4}) {
    hud.RequestPage(-1, true);
    ASSERT_EQ(hud.RequestPage(page, true), 0);
    hud.Update();
  }
  ctx.fader = 0.5f;
  for (int banner : {0, 1}) {
    hud.SetBanner(banner);
    hud.Update();
  }
  hud.SetBanner(-1);
  hud.Release();
  hud.SetContext(nullptr);
  ASSERT_GT(ctx.texts.size(), 20u);
  ExpectDrawn(ctx.texts);
}

}  // namespace
