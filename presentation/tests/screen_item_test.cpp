// Screen items on the recording device: anchored placement and corners, creation failures,
// text fitting, rows and DrawText2D's font state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/texture/overlay_image.h"
#include "presentation/screen_item.h"
#include "tools/lib/mas_writer.h"

namespace {

constexpr char kFont[] = "ITEMFONT";

struct DrawnText {
  std::string text;
  int x, y;
};

struct ScreenItemTest : ::testing::Test {
  FontFixture fx;
  std::vector<DrawnText> drawn;

  void SetUp() override {
    fx.PutBitmapFont("ITEMFONT.BMP");
    Font* font = nullptr;
    ASSERT_EQ(EngineCore::LoadFont(&font, "ITEMFONT.BMP", 0), 0) << EngineCore::LastErrorText();
    ScreenItem::SetDefaultFont(kFont);
    text2d::SetDrawObserver([this](const char* t, int x, int y, View*) { drawn.push_back({t, x, y}); });
  }
  void TearDown() override {
    text2d::SetDrawObserver(nullptr);
    ScreenItem::SetDefaultFont(nullptr);
  }
  // A picture the overlay images can load, in the search folder.
  void PutImage(const char* name) { fx.Put(name, WriteBmp(ArgbPicture(8, 8, 0xFF00FF00u), 24)); }
  static int Width(const std::string& text) {
    int w = 0;
    ScreenItem::MeasureText(text.c_str(), kFont, 1.0f, 1.0f, &w, nullptr);
    return w;
  }
};

TEST_F(ScreenItemTest, AnchorsPlaceTheItemAndTheCornersFollowTheLayout) {
  struct Case {
    int anchor, x, y;
  };
  // A 101 x 51 item at (200, 100): halves round toward zero.
  const Case cases[] = {{0, 200, 100}, {1, 99, 100}, {2, 150, 100}, {3, 200, 49}, {4, 99, 49},
                        {5, 150, 49},  {6, 200, 75}, {7, 99, 75},   {8, 150, 75}};
  for (const Case& c : cases) {
    ScreenItem item;
    ASSERT_EQ(item.CreateImage(0xFF102030u, "", 200, 100, 4, 101, 51, c.anchor, nullptr), 0);
    int x = -1, y = -1, depth = -1;
    item.GetPosition(&x, &y, &depth);
    EXPECT_EQ(x, c.x) << "anchor " << c.anchor;
    EXPECT_EQ(y, c.y) << "anchor " << c.anchor;
    EXPECT_EQ(depth, 4);
    EXPECT_EQ(item.GetPoly()->BlendFlagsB(), ScreenItem::kPolyFlagsSingle);
  }

  ScreenItem item;
  ASSERT_EQ(item.CreateImage(0xFF102030u, "", 200, 100, 4, 101, 51, 0, nullptr), 0);
  item.SetAnchoredPosition(10, 10, 7, 9);  // not an anchor: the position stays
  int x = 0, y = 0, depth = 0;
  item.GetPosition(&x, &y, &depth);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(depth, 7);

  item.SetScale(2.0f, 3.0f);
  struct Corner {
    float x, y, u, v;
  };
  const Corner corners[] = {{200, 100, 0, 0}, {200, 151, 0, 3}, {301, 151, 2, 3}, {301, 100, 2, 0}};
  for (int i = 0; i < 4; ++i) {
    float vx, vy, vz, u, v;
    uint32_t colour;
    ASSERT_EQ(item.GetPoly()->GetVertex(i, &vx, &vy, &vz, &u, &v, &colour), 0);
    EXPECT_EQ(vx, corners[i].x) << i;
    EXPECT_EQ(vy, corners[i].y) << i;
    EXPECT_EQ(vz, 7.0f) << i;
    EXPECT_EQ(u, corners[i].u) << i;
    EXPECT_EQ(v, corners[i].v) << i;
    EXPECT_EQ(colour, 0xFF102030u) << i;
  }
  // Created again with a repeated texture: the other flag word.
  ASSERT_EQ(item.CreateImage(0xFF102030u, "", 0, 0, 0, 10, 10, 0, nullptr), 0);
  EXPECT_EQ(item.GetPoly()->BlendFlagsB(), ScreenItem::kPolyFlagsRepeated);

  // Relative forms truncate fractions of the 640 x 480 screen.
  ScreenItem rel;
  ASSERT_EQ(rel.CreateImageRelative(0, "", 0.5f, 0.5f, 0, 0.1f, 0.1f, 8, nullptr), 0);
  rel.GetSize(&x, &y);
  EXPECT_EQ(x, 64);
  EXPECT_EQ(y, 48);
  rel.GetPosition(&x, &y, nullptr);
  EXPECT_EQ(x, 320 - 32);
  EXPECT_EQ(y, 240 - 24);
}

TEST_F(ScreenItemTest, CreationFailuresLeaveTheItemReleasedAndTheArchiveClosed) {
  MasWriter mas;
  mas.AddPlain("PANEL.BMP", WriteBmp(ArgbPicture(8, 8, 0xFF0000FFu), 24));
  ASSERT_TRUE(mas.WriteFile((fx.folder / "items.mas").c_str()));
  EngineCore::FlushFileCache();
  const int archives = EngineCore::ArchiveCount();

  struct Case {
    const char* texture;
    const char* archive;
    int result;
  };
  const Case cases[] = {
      {"PANEL.BMP", "items.mas", 0},  // found in the archive opened for the call
      {"PANEL.BMP", nullptr, 1},      // not on disk without the archive
      {"NOPE.BMP", "items.mas", 1},
      {"", nullptr, 0},  // a plain quad
  };
  for (const Case& c : cases) {
    ScreenItem item;
    EXPECT_EQ(item.CreateTextItem("label", 0xFFFFFFFFu, c.texture, 5, 6, 0, 20, 10, 0, c.archive), c.result)
        << c.texture;
    EXPECT_EQ(item.IsCreated(), c.result == 0) << c.texture;
    if (c.result != 0) {
      EXPECT_EQ(item.GetImage(), nullptr) << c.texture;
    }
    EXPECT_EQ(EngineCore::ArchiveCount(), archives) << c.texture;
    EXPECT_EQ(item.GetText(), "label");
  }
  // The image holds the picture and its reference goes with the item.
  {
    ScreenItem item;
    ASSERT_EQ(item.CreateImage(0, "PANEL.BMP", 0, 0, 0, 8, 8, 0, "items.mas"), 0);
    EXPECT_NE(overlay_images::Find("PANEL.BMP"), nullptr);
    ASSERT_NE(item.GetImage(), nullptr);
    EXPECT_EQ(item.GetImage()->bitmap.Width(), 8);
    EXPECT_EQ(item.GetImage()->bitmap.Height(), 8);
  }
  EXPECT_EQ(overlay_images::Find("PANEL.BMP"), nullptr);

  // An item never created draws nothing; Destroy leaves the cleared layout and no text.
  ScreenItem never;
  fx.gfx.Log().Clear();
  never.Draw(nullptr);
  EXPECT_TRUE(fx.Draws().empty());

  ScreenItem item;
  ASSERT_EQ(item.CreateTextItem("text", 0xFF00FF00u, "", 5, 6, 3, 20, 10, 0, nullptr), 0);
  item.SetTextScale(2.0f, 2.0f);
  item.SetImageName("icon.flag.tga");
  EXPECT_EQ(item.GetImageBaseName(), "icon");
  item.Destroy();
  int x = 1, y = 1, depth = 1, w = 1, h = 1;
  item.GetPosition(&x, &y, &depth);
  item.GetSize(&w, &h);
  float sx = 0, sy = 0;
  item.GetTextScale(&sx, &sy);
  EXPECT_EQ(x + y + depth + w + h, 0);
  EXPECT_EQ(item.GetColor(), 0u);
  EXPECT_EQ(item.GetText(), "");
  EXPECT_EQ(sx, 1.0f);
  EXPECT_EQ(sy, 1.0f);
  EXPECT_FALSE(item.IsCreated());
}

TEST_F(ScreenItemTest, TextsAreFittedIntoTheBox) {
  const std::string digits = "0123456789";
  const int digitsWidth = Width(digits);
  ASSERT_GT(digitsWidth, 40);
  ScreenItem box;
  ASSERT_EQ(box.CreateImage(0, "", 100, 50, 0, 40, 20, 0, nullptr), 0);

  // Too wide, left-aligned: characters go from the end until it fits.
  drawn.clear();
  box.DrawTextInBox(digits.c_str(), 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, nullptr, false);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(digits.rfind(drawn[0].text, 0), 0u) << drawn[0].text;  // a prefix
  EXPECT_LT(drawn[0].text.size(), digits.size());
  EXPECT_LE(Width(drawn[0].text), 40);
  EXPECT_EQ(drawn[0].x, 100);
  EXPECT_EQ(drawn[0].y, 50);

  // Right-aligned, the text starts left of the box: characters go from the front.
  drawn.clear();
  box.DrawTextInBox(digits.c_str(), 0, 0, 0, 0xFFFFFFFFu, 0, 0, 1, nullptr, false);
  ASSERT_EQ(drawn.size(), 1u);
  const std::string& kept = drawn[0].text;
  EXPECT_EQ(digits.substr(digits.size() - kept.size()), kept);  // a suffix
  EXPECT_LE(Width(kept), 40);
  EXPECT_EQ(drawn[0].x + Width(kept), 140);

  // An overflow as long as the text: nothing.
  ScreenItem narrow;
  ASSERT_EQ(narrow.CreateImage(0, "", 0, 0, 0, 1, 20, 0, nullptr), 0);
  drawn.clear();
  narrow.DrawTextInBox("00", 0, 0, 0, 0, 0, 0, 0, nullptr, false);
  EXPECT_TRUE(drawn.empty());

  // Too tall: drawn without the clip flag, not with it.
  ScreenItem flat;
  ASSERT_EQ(flat.CreateImage(0, "", 0, 0, 0, 200, 4, 0, nullptr), 0);
  drawn.clear();
  flat.DrawTextInBox("00", 0, 0, 0, 0, 0, 0, 0, nullptr, false);
  EXPECT_EQ(drawn.size(), 1u);
  drawn.clear();
  flat.DrawTextInBox("00", 0, 0, 0, 0, 0, 0, 0, nullptr, true);
  EXPECT_TRUE(drawn.empty());

  // A 200-character text is cut to 127 before fitting.
  ScreenItem wide;
  ASSERT_EQ(wide.CreateImage(0, "", 0, 0, 0, 5000, 20, 0, nullptr), 0);
  drawn.clear();
  wide.DrawTextInBox(std::string(200, '0').c_str(), 0, 0, 0, 0, 0, 0, 0, nullptr, false);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text.size(), ScreenItem::kMaxText);

  // Scales above 0 are kept by the item; 0 keeps the stored ones.
  wide.DrawTextInBox("0", 0, 0, 0, 0, 2.0f, 3.0f, 0, nullptr, false);
  wide.DrawTextInBox("0", 0, 0, 0, 0, 0.0f, -1.0f, 0, nullptr, false);
  float sx = 0, sy = 0;
  wide.GetTextScale(&sx, &sy);
  EXPECT_EQ(sx, 2.0f);
  EXPECT_EQ(sy, 3.0f);
}

TEST_F(ScreenItemTest, RowsAreClampedAndARowPastTheLastDrawsInTheLast) {
  struct Case {
    int asked, rows;
  };
  for (const Case c : {Case{0, 1}, Case{5000, 1000}, Case{4, 4}}) {
    ScreenItem rows;
    ASSERT_EQ(rows.CreateRows(c.asked, "", 0, "", 0.0f, 0.0f, 0, 0.5f, 0.5f, 0, nullptr), 0);
    EXPECT_EQ(rows.GetRowCount(), c.rows);
    EXPECT_FLOAT_EQ(rows.GetRowFraction(), 1.0f / float(c.rows));
    EXPECT_EQ(rows.GetPoly()->BlendFlagsB(), c.rows == 1 ? ScreenItem::kPolyFlagsSingle : ScreenItem::kPolyFlagsRepeated);
    float u = 0, v = 0;
    rows.GetPoly()->GetVertex(2, nullptr, nullptr, nullptr, &u, &v, nullptr);
    EXPECT_EQ(u, 1.0f);
    EXPECT_EQ(v, float(c.rows));
    rows.DestroyRows();
    EXPECT_EQ(rows.GetRowCount(), 1);
  }
  // Four rows of 40 pixels (0.25 x 640 wide, 160 / 480 high) at the top-left.
  ScreenItem rows;
  ASSERT_EQ(rows.CreateRows(4, "", 0, "", 0.0f, 0.0f, 0, 0.25f, 160.0f / 480.0f, 0, nullptr), 0);
  drawn.clear();
  rows.DrawTextInRow("0", 0.0f, 1, 0, 0, 0, 0, 0, nullptr, false);
  rows.DrawTextInRow("0", 0.0f, 9, 0, 0, 0, 0, 0, nullptr, false);
  rows.DrawTextInRow("0", 0.0f, -3, 0, 0, 0, 0, 0, nullptr, false);
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].y, 40);
  EXPECT_EQ(drawn[1].y, 120);
  EXPECT_EQ(drawn[2].y, 0);
}

TEST_F(ScreenItemTest, DrawText2DPlacesByAnchorAndPutsTheFontBack) {
  Font* font = EngineCore::FindFont(kFont);
  ASSERT_NE(font, nullptr);
  font->SetColor(0x80112233u);
  font->SetScale(1.5f, 0.5f);
  const int w = Width("00");
  drawn.clear();
  DrawText2D(kFont, "00", 0.5f, 0.5f, 8, 0xFFFFFFFFu, 1.0f, 1.0f, nullptr);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NEAR(drawn[0].x, 320 - w / 2, 1);
  EXPECT_EQ(font->Colour(), 0x80112233u);
  EXPECT_EQ(font->ScaleX(), 1.5f);
  EXPECT_EQ(font->ScaleY(), 0.5f);
  // The pixel form, and nothing for a font that is not loaded.
  DrawText2DPixels(kFont, "00", 100.0f, 40.0f, 0, 0xFFFFFFFFu, 1.0f, 1.0f, nullptr);
  DrawText2D("NOSUCHFONT", "00", 0.5f, 0.5f, 0, 0, 1, 1, nullptr);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[1].x, 100);
  EXPECT_EQ(drawn[1].y, 40);
}

}  // namespace
