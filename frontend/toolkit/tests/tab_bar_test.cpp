// The tab navigation bar: its block read from a screen description (in step with the
// reader's lines) and written back, the layout of its rows, selection by click and by the
// page shown, and what Draw hands the screen items, on the headless front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/view/view.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/tab_bar.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "presentation/screen_item.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/osc_writer.h"

namespace {

class TabTestManager : public TestScreenManager {
 public:
  std::string layout;
  const char* GetLayoutFile() const override { return layout.c_str(); }
};

// The pages of the bar's layer; the bar stands on HOME.
const std::vector<const char*> kPages = {"HOME",  "SETTINGS", "AUDIO",   "VIDEO", "ONLINE",
                                         "LOBBY", "SERVERS",  "CAREER", "TEAM",  "SPARE"};

// Lines that make one tab block with a page and the given children's lines.
std::vector<std::string> TabLines(const std::string& name, const std::string& page,
                                  const std::vector<std::string>& inner = {}) {
  std::vector<std::string> lines = {"Tab=\"" + name + "\"", "{"};
  if (!page.empty()) lines.push_back("Page=\"" + page + "\"");
  lines.insert(lines.end(), inner.begin(), inner.end());
  lines.push_back("}");
  return lines;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The bar's text as WriteCustomData writes it.
std::string Written(Generic_Tab_NavBar& bar, int indent) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return {};
  bar.WriteCustomData(file, indent);
  std::rewind(file);
  std::string text;
  char buffer[512];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// The lines between the braces of a written block.
std::vector<std::string> InnerLines(const std::string& written) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < written.size()) {
    const size_t end = written.find('\n', start);
    lines.push_back(written.substr(start, end - start));
    start = end == std::string::npos ? written.size() : end + 1;
  }
  if (lines.size() < 3) return {};
  return std::vector<std::string>(lines.begin() + 2, lines.end() - 1);
}

int TreeDepth(const TabNode& tab) {
  int deepest = 0;
  for (const auto& child : tab.children) deepest = std::max(deepest, TreeDepth(*child));
  return deepest + 1;
}

class TabBarTest : public WidgetFixture {
 protected:
  void SetUp() override {
    fe_.Put("F1.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
    fe_.Put("F2.TGA", WriteTga(PaintBitmapFont(WordFontSheet(2)), 32, false));
    quick_ = std::make_unique<QuickFrontEndStarts>(fe_.Folder().Path() + "/");
  }
  void TearDown() override {
    WidgetFixture::TearDown();
    quick_.reset();
  }

  // The description: layer MAIN with kPages (HOME shown), a set TABS with `font` as font
  // 1, and on HOME the bar "BAR" at (left, top) with `custom` as its block (none: no
  // block) and a caption read after it. Returns the description's text.
  std::string Description(const std::vector<std::string>& custom, int left, int top, const char* font,
                          bool badLayerAfter) {
    osc::Description d;
    osc::AttributeSet set;
    set.name = "TABS";
    set.fonts[0] = font;
    d.sets.push_back(set);
    osc::Layer layer;
    layer.name = "MAIN";
    for (const char* name : kPages) {
      osc::Page page;
      page.name = name;
      layer.pages.push_back(page);
    }
    osc::Gizmo bar;
    bar.type = "Generic_Tab_NavBar";
    bar.name = "BAR";
    bar.hasPosWH = true;
    bar.x = float(left);
    bar.y = float(top);
    bar.w = bar.h = 10;
    bar.attributeSet = "TABS";
    bar.customData = custom;
    bar.extraLines = {"CAPTION2=\"after the block\""};
    layer.pages.front().gizmos.push_back(bar);
    d.layers.push_back(layer);
    if (badLayerAfter) {
      osc::Layer bad;
      bad.type = "BOGUS";
      d.layers.push_back(bad);
    }
    d.doPage = "HOME";
    return osc::Write(d);
  }
  void WriteDescription(const std::string& text) {
    fe_.Put("tabs.osc", std::vector<uint8_t>(text.begin(), text.end()));
  }
  // A new manager that loads the description.
  void LoadDescription(const std::string& text) {
    manager_ = tabManager_ = &fe_.MakeManager<TabTestManager>();
    tabManager_->layout = fe_.Folder() / "tabs.osc";
    WriteDescription(text);
    tabManager_->GetOscReader().Load(tabManager_, 0, 0, 1);
  }
  // A new manager with the description of that bar; the bar (null when it was not made).
  Generic_Tab_NavBar* LoadBar(const std::vector<std::string>& custom, int left = 0, int top = 0,
                              const char* font = "F1") {
    LoadDescription(Description(custom, left, top, font, false));
    fe_.ClearRecordedPages();
    return dynamic_cast<Generic_Tab_NavBar*>(manager_->FindGizmo("BAR"));
  }
  // A tab's box in display pixels.
  static void Box(const TabNode& tab, int* x, int* y, int* w = nullptr, int* h = nullptr) {
    int depth = 0, width = 0, height = 0;
    tab.item.GetPosition(x, y, &depth);
    tab.item.GetSize(&width, &height);
    if (w != nullptr) *w = width;
    if (h != nullptr) *h = height;
  }
  // A click at the centre of the tab's box (virtual screen at 800 x 600).
  void Click(Generic_Tab_NavBar& bar, const TabNode& tab) {
    int x = 0, y = 0, w = 0, h = 0;
    Box(tab, &x, &y, &w, &h);
    manager_->SetMousePosition(x + w / 2, y + h / 2);
    EXPECT_EQ(bar.OnMouseDown(), 0);
  }
  static std::vector<std::string> RowNames(const Generic_Tab_NavBar& bar) {
    std::vector<std::string> rows;
    for (Generic_Tab_NavBar::Row row : bar.Rows()) {
      std::string names;
      for (const auto& tab : *row) names += (names.empty() ? "" : ",") + tab->name;
      rows.push_back(names);
    }
    return rows;
  }
  // The selected tabs of the shown rows, row by row.
  static std::string Selected(const Generic_Tab_NavBar& bar) {
    std::string names;
    for (Generic_Tab_NavBar::Row row : bar.Rows()) {
      for (const auto& tab : *row) {
        if (tab->notSelected == 0) names += (names.empty() ? "" : ",") + tab->name;
      }
    }
    return names;
  }

  TabTestManager* tabManager_ = nullptr;
  std::unique_ptr<QuickFrontEndStarts> quick_;
  ThrowingErrorBoxes boxes_;
};

// The selection tree: HOME; SETTINGS with AUDIO and VIDEO; ONLINE opening "Lobby"; CAREER
// naming "TEAM" as its child while the child is "Team".
std::vector<std::string> SelectionTree() {
  return TabLines("Menu", "", Join({
      TabLines("Home", "HOME"),
      TabLines("Settings", "SETTINGS", Join({TabLines("Audio", "Audio"), TabLines("Video", "Video")})),
      TabLines("Online", "ONLINE", Join({{"AutoSelectChild=\"Lobby\""}, TabLines("Servers", "SERVERS"),
                                          TabLines("Lobby", "LOBBY")})),
      TabLines("Career", "CAREER", Join({{"AutoSelectChild=\"TEAM\""}, TabLines("Team", "TEAM")})),
  }));
}

// --- The block ------------------------------------------------------------------------------

TEST_F(TabBarTest, WithoutABlockTheBarShowsOneTabEmptyUnderRoot) {
  Generic_Tab_NavBar* bar = LoadBar({}, 40, 20);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->Root(), nullptr);
  EXPECT_EQ(bar->Root()->name, "Root");
  ASSERT_EQ(bar->Root()->children.size(), 1u);
  EXPECT_EQ(bar->Root()->children[0]->name, "Empty");
  EXPECT_EQ(RowNames(*bar), std::vector<std::string>{"Empty"});
  EXPECT_EQ(bar->TabWidth(), 100);
  EXPECT_EQ(bar->ColourSelected(), 0x80FFFF00u);
  // The one tab a row below the bar's top-left corner; the bar is its extent.
  int x = 0, y = 0;
  Box(*bar->Root()->children[0], &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 20 + 40 + 5);
  EXPECT_EQ(bar->Right() - bar->Left(), 100);
  EXPECT_EQ(bar->Bottom() - bar->Top(), 85);
  ObserveText();
  bar->Draw(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(drawn_[0].text, "Empty");
}

TEST_F(TabBarTest, ABlockReadIsWrittenBackAndReadsAgainAsTheSameBar) {
  const std::vector<std::string> block = Join({
      {"// sizes", "TabWidth=90", "TabHeight=30", "", "TabSpaceHorizontal=4", "TabSpaceVertical=6",
       "ColorNotSelected_ARGB=(255, 16, 32, 48)", "ColorSelected_ARGB=(200,250,240,10)",
       "ColorRollover_ARGB=(128, 1, 2, 3)", "RolloverPulseTime=0.5", "TabFontScale=1.25",
       "TabFontColorNotSelected=(255, 200, 200, 200)", "TabFontColorSelected=(255, 0, 0, 0)",
       "TabFontColorRollover=(255, 255, 255, 0)", "Texture=\"Tabs\\Face.tga\""},
      TabLines("Menu", "", Join({{"AutoSelectChild=\"Home\""},
                                 TabLines("Home", "HOME"),
                                 // A bare name is upper-cased as every bare value.
                                 {"Tab=Settings", "{", "Page=\"settings\""},
                                 TabLines("Audio", "Audio"),
                                 {"}"}})),
      // A second tree is skipped with its nested blocks; the keys after it still count.
      TabLines("Second", "X", TabLines("Y", "")),
      {"TabHeight=32"},
  });
  Generic_Tab_NavBar* bar = LoadBar(block);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetCaptionText(2), "after the block");
  const std::string expected =
      "  CUSTOMDATA\n"
      "  {\n"
      "    TabWidth=90\n"
      "    TabHeight=32\n"
      "    TabSpaceHorizontal=4\n"
      "    TabSpaceVertical=6\n"
      "    ColorNotSelected_ARGB=(255, 16, 32, 48)\n"
      "    ColorSelected_ARGB=(200, 250, 240, 10)\n"
      "    ColorRollover_ARGB=(128, 1, 2, 3)\n"
      "    RolloverPulseTime=0.500\n"
      "    Texture=\"Tabs\\Face.tga\"\n"
      "    TabFontScale=1.250\n"
      "    TabFontColorNotSelected=(255, 200, 200, 200)\n"
      "    TabFontColorSelected=(255, 0, 0, 0)\n"
      "    TabFontColorRollover=(255, 255, 255, 0)\n"
      "    Tab=\"Menu\"\n"
      "    {\n"
      "      Page=\"\"\n"
      "      AutoSelectChild=\"Home\"\n"
      "      Tab=\"Home\"\n"
      "      {\n"
      "        Page=\"HOME\"\n"
      "        AutoSelectChild=\"\"\n"
      "      }\n"
      "      Tab=\"SETTINGS\"\n"
      "      {\n"
      "        Page=\"settings\"\n"
      "        AutoSelectChild=\"\"\n"
      "        Tab=\"Audio\"\n"
      "        {\n"
      "          Page=\"Audio\"\n"
      "          AutoSelectChild=\"\"\n"
      "        }\n"
      "      }\n"
      "    }\n"
      "  }\n";
  const std::string first = Written(*bar, 2);
  EXPECT_EQ(first, expected);
  EXPECT_EQ(bar->ColourNotSelected(), 0xFF102030u);
  EXPECT_FLOAT_EQ(bar->RolloverPulseTime(), 0.5f);

  Generic_Tab_NavBar* again = LoadBar(InnerLines(first));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Written(*again, 2), expected);
}

TEST_F(TabBarTest, HostileBlocksReadAndLayOutAndTheReaderKeepsItsLineCount) {
  // TabWidth=0 with no space between tabs, and a tree 40 deep under the root whose 32nd
  // level (L31) holds a page after the skipped deeper block.
  std::vector<std::string> deep;
  for (int level = 40; level >= 1; --level) {
    std::vector<std::string> inner = deep;
    if (level == 31) inner.push_back("Page=\"DEEP\"");
    deep = TabLines("L" + std::to_string(level), "", inner);
  }
  const std::vector<std::string> block =
      Join({{"TabWidth=0", "TabSpaceHorizontal=0"}, TabLines("Root", "", Join({deep, TabLines("Next", "")}))});
  Generic_Tab_NavBar* bar = LoadBar(block);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Step(), 1);
  EXPECT_EQ(bar->GetCaptionText(2), "after the block");
  ASSERT_NE(bar->Root(), nullptr);
  EXPECT_EQ(TreeDepth(*bar->Root()), Generic_Tab_NavBar::kMaxTabDepth);
  const TabNode* tab = bar->Root();
  while (!tab->children.empty()) tab = tab->children.front().get();
  EXPECT_EQ(tab->page, "DEEP");
  ASSERT_EQ(bar->Root()->children.size(), 2u);
  EXPECT_EQ(bar->Root()->children[1]->name, "Next");

  // An error after the block names its line: the bar's lines, blank and comment ones
  // included, count as the reader's.
  const std::vector<std::string> withBlanks = Join({{"", "// tabs", ""}, block});
  const std::string text = Description(withBlanks, 0, 0, "F1", true);
  const size_t at = text.find("LAYER=BOGUS");
  ASSERT_NE(at, std::string::npos);
  const int line = 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
  try {
    LoadDescription(text);
    FAIL() << "no fatal error";
  } catch (const ShownErrorBox& box) {
    EXPECT_EQ(box.text, "OSC Critical Error on line " + std::to_string(line) + " : \"undefined layer type BOGUS\"\n");
  }
}

// --- Layout ---------------------------------------------------------------------------------

TEST_F(TabBarTest, LayoutMovesRowsByWholeStepsInItsOrder) {
  // Tab width 100, space 5: one step is 105 pixels.
  // Every tab is laid out by the same steps, so a tab of the row moved to -15 or past 800
  // is itself moved again (its row of no children is the tab alone).
  struct Case {
    const char* what;
    int left;             // the bar's left edge
    int children;         // of the tab laid out
    int x;                // where it is laid out
    bool centred;
    std::vector<int> xs;  // the children's boxes
    int tabX;             // the tab's own box (centred tabs only)
  } cases[] = {
      {"six from 300 move two steps left", 0, 6, 300, false, {90, 195, 300, 405, 510, 615}, 0},
      {"ten from 300 move six left to -330, then three right to -15", 0, 10, 300, false,
       {90, 90, 195, 300, 405, 510, 615, 720, 720, 720}, 0},
      {"15 pixels left of the edge move one whole step right", 100, 1, 85, false, {190}, 0},
      {"a centred tab with three children moves one step left first", 0, 3, 300, true, {195, 300, 405}, 195},
      {"a centred tab with two children stays", 0, 2, 300, true, {300, 405}, 300},
      {"a centred leaf past the right edge moves back left", 0, 0, 850, true, {}, 745},
  };
  Generic_Tab_NavBar* bar = LoadBar({});
  ASSERT_NE(bar, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bar->SetRect(50, 60, c.left, c.left + 10);
    auto root = std::make_unique<TabNode>();
    TabNode* tab = root->AddChild("T");
    for (int i = 0; i < c.children; ++i) tab->AddChild(("C" + std::to_string(i)).c_str());
    bar->SetRoot(std::move(root));
    bar->Layout(tab, c.x, 50, c.centred);
    std::vector<int> xs;
    for (const auto& child : tab->children) {
      int x = 0, y = 0;
      Box(*child, &x, &y);
      xs.push_back(x);
      EXPECT_EQ(y, 50 + 45);
    }
    EXPECT_EQ(xs, c.xs);
    EXPECT_EQ(tab->item.IsCreated(), c.centred);
    if (c.centred) {
      int x = 0, y = 0;
      Box(*tab, &x, &y);
      EXPECT_EQ(x, c.tabX);
      EXPECT_EQ(y, 50);
    }
  }
}

TEST_F(TabBarTest, TheBarIsTheExtentOfItsTabsAndItsFirstRowIsTheRootsChildren) {
  Generic_Tab_NavBar* bar = LoadBar(SelectionTree(), 200, 30);
  ASSERT_NE(bar, nullptr);
  // Four tabs from 200 (the last ending at 615) and two rows below the first, each one
  // step of tab height and space (45) down.
  EXPECT_EQ(bar->Left(), 200);
  EXPECT_EQ(bar->Right(), 200 + 3 * 105 + 100);
  EXPECT_EQ(bar->Bottom(), 30 + 2 * 45 + 40);
  EXPECT_EQ(RowNames(*bar), std::vector<std::string>{"Home,Settings,Online,Career"});
  EXPECT_EQ(Selected(*bar), "");
}

// --- Selection ------------------------------------------------------------------------------

TEST_F(TabBarTest, AClickSelectsOpensAndShowsThePageOrTheAutoSelectedChildsPage) {
  Generic_Tab_NavBar* bar = LoadBar(SelectionTree());
  ASSERT_NE(bar, nullptr);
  const auto& top = bar->Root()->children;
  struct Case {
    const char* what;
    const TabNode* tab;
    std::vector<std::string> rows;
    std::string selected;
    std::string page;
  } cases[] = {
      {"a tab with children opens their row", top[1].get(), {"Audio,Video", "Home,Settings,Online,Career"},
       "Settings", "SETTINGS"},
      {"a child of an open row keeps its parent selected", top[1]->children[1].get(),
       {"Audio,Video", "Home,Settings,Online,Career"}, "Video,Settings", "VIDEO"},
      {"the auto-select child is selected and its page shown instead", top[2].get(),
       {"Servers,Lobby", "Home,Settings,Online,Career"}, "Lobby,Online", "LOBBY"},
      {"a name differing only in case is not auto-selected", top[3].get(), {"Team", "Home,Settings,Online,Career"},
       "Career", "CAREER"},
      {"a tab without children", top[0].get(), {"Home,Settings,Online,Career"}, "Home", "HOME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Click(*bar, *c.tab);
    EXPECT_EQ(RowNames(*bar), c.rows);
    EXPECT_EQ(Selected(*bar), c.selected);
    EXPECT_STREQ(manager_->GetCurrentPageName(), c.page.c_str());
  }
  // A click beside every tab changes nothing.
  manager_->SetMousePosition(790, 590);
  fe_.ClearRecordedPages();
  EXPECT_EQ(bar->OnMouseDown(), 0);
  EXPECT_TRUE(fe_.RecordedPageNames().empty());
  EXPECT_EQ(Selected(*bar), "Home");
}

TEST_F(TabBarTest, RefreshSelectsTheTabOfThePageShownWithoutChangingIt) {
  Generic_Tab_NavBar* bar = LoadBar(SelectionTree());
  ASSERT_NE(bar, nullptr);
  struct Case {
    const char* page;  // shown by the manager elsewhere
    std::vector<std::string> rows;
    std::string selected;
  } cases[] = {
      {"video", {"Audio,Video", "Home,Settings,Online,Career"}, "Video,Settings"},
      {"ONLINE", {"Home,Settings,Online,Career", "Servers,Lobby"}, "Online"},
      {"HOME", {"Home,Settings,Online,Career"}, "Home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ASSERT_EQ(manager_->GoToPage(c.page, false), 1);
    fe_.ClearRecordedPages();
    bar->OnRefresh();
    EXPECT_TRUE(fe_.RecordedPageNames().empty());
    EXPECT_EQ(RowNames(*bar), c.rows);
    EXPECT_EQ(Selected(*bar), c.selected);
  }
  // A page the tree does not name leaves the rows.
  ASSERT_EQ(manager_->GoToPage("SPARE", false), 1);
  bar->OnRefresh();
  EXPECT_EQ(RowNames(*bar), std::vector<std::string>{"Home,Settings,Online,Career"});
}

// --- Drawing --------------------------------------------------------------------------------

TEST_F(TabBarTest, DrawColoursEachStateAndDrawsTheNamesInTheirBoxes) {
  // A 1024 x 768 display: texts scale by 1.28 times the font scale.
  struct Back {
    int width = View::ScreenWidth(), height = View::ScreenHeight();
    std::string font = ScreenItem::DefaultFont();
    ~Back() {
      View::SetScreenSize(width, height);
      ScreenItem::SetDefaultFont(font.c_str());
    }
  } back;
  View::SetScreenSize(1024, 768);

  const std::vector<std::string> block = Join({
      {"ColorNotSelected_ARGB=(255, 0, 0, 1)", "ColorSelected_ARGB=(255, 0, 0, 2)",
       "ColorRollover_ARGB=(255, 0, 0, 3)", "TabFontColorNotSelected=(255, 0, 0, 4)",
       "TabFontColorSelected=(255, 0, 0, 5)", "TabFontColorRollover=(255, 0, 0, 6)"},
      TabLines("Menu", "", Join({TabLines("One", ""), TabLines("Two", ""), TabLines("Three", "")})),
  });
  // Font 1 that the manager has (F1), and one it lacks: the default text font (F2).
  for (const char* font : {"F1", "NOSUCH"}) {
    SCOPED_TRACE(font);
    Generic_Tab_NavBar* bar = LoadBar(block, 0, 0, font);
    ASSERT_NE(bar, nullptr);
    const auto& tabs = bar->Root()->children;
    // F2 is the default text font.
    ASSERT_TRUE(manager_->AddFont("F2"));
    ScreenItem::SetDefaultFont(manager_->FindFont("F2")->fontName.c_str());
    const std::string engineFont = manager_->FindFont(std::string(font) == "F1" ? "F1" : "F2")->fontName;
    bar->SelectTab(tabs[0].get(), true, false, false);
    int x = 0, y = 0, w = 0, h = 0;
    Box(*tabs[2], &x, &y, &w, &h);
    // The pointer on tab three (virtual screen).
    manager_->SetMousePosition(int((x + w / 2) / 1.28f), int((y + h / 2) / 1.28f));
    ObserveText();
    drawn_.clear();
    bar->Draw(nullptr, nullptr, nullptr, nullptr);
    const uint32_t colours[] = {0xFF000002, 0xFF000001, 0xFF000003};
    ASSERT_EQ(drawn_.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(tabs[i]->name);
      EXPECT_EQ(tabs[i]->item.GetColor(), colours[i]);
      // Bottom-centre of the box, one pixel down, in the font at 1.28 x 1.28.
      int tw = 0, th = 0;
      ScreenItem::MeasureText(tabs[i]->name.c_str(), engineFont.c_str(), 1.28f, 1.28f, &tw, &th);
      ASSERT_GT(tw, 0);
      Box(*tabs[i], &x, &y, &w, &h);
      EXPECT_EQ(drawn_[i].text, tabs[i]->name);
      EXPECT_EQ(drawn_[i].x, x + w / 2 - tw / 2);
      EXPECT_EQ(drawn_[i].y, y + 1 + h - th);
    }
  }
}

}  // namespace
