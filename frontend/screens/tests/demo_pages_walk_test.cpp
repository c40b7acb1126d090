// Every page of the demo installation's front end, shown in turn on the headless front end
// at 640 x 480 and 800 x 600, as a player would read it: each page says what it is (a
// heading, or a popup's question or message); every caption shown is a key of the demo's
// dictionary and reads as words, not as a gizmo's or type's name; every label's and
// button's text fits its box; every gizmo lies inside the window; a list's columns stand
// in order inside the list; every input has its words beside it; a popup has its panel and
// no gizmo hides it. The walk prints each page with its heading.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/screens/tests/written_layout.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/select_box.h"
#include "frontend/toolkit/slider.h"
#include "frontend/toolkit/surface.h"
#include "frontend/toolkit/text_label.h"
#include "tests/unit_support/test_paths.h"
#include "tools/lib/demo_front_end_captions.h"

namespace {

using written_layout::WrittenGizmo;
using written_layout::WrittenLayout;
using written_layout::WrittenPage;

constexpr int kWidth = 800, kHeight = 600;
// How far an input's words may stand from it (left of it, or above it), in pixels.
constexpr int kLabelReach = 50;

// Text that reads as a program's name: an underscore, or a capital right after a small
// letter inside a word ("FlagRules", "ProfileIcon_DFT").
bool LooksLikeAName(const std::string& text) {
  if (text.find('_') != std::string::npos) return true;
  for (size_t i = 1; i < text.size(); ++i) {
    if (std::islower(static_cast<unsigned char>(text[i - 1])) && std::isupper(static_cast<unsigned char>(text[i]))) {
      return true;
    }
  }
  return false;
}

bool HasLetter(const std::string& text) {
  for (char c : text) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// The column starts of a row layout ("start[letter gap]" words).
std::vector<int> ColumnStarts(const std::string& layout) {
  std::vector<int> starts;
  std::istringstream words(layout);
  for (std::string word; words >> word;) starts.push_back(std::atoi(word.c_str()));
  return starts;
}

// The widest of the "|"-separated lines of the text in the font.
int TextWidth(const ScreenManager& manager, const std::string& font, const std::string& text) {
  int widest = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line, '|');) {
    int w = 0;
    manager.MeasureText(font.c_str(), line.c_str(), &w, nullptr);
    widest = std::max(widest, w);
  }
  return widest;
}

struct WindowSize {
  int width, height;
};

class DemoPagesWalk : public screens_test::FrontEndPasses, public ::testing::WithParamInterface<WindowSize> {
 protected:
  DemoPagesWalk()
      : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy, GetParam().width, GetParam().height) {}
};

// The label saying what the page is: "HEADING" ("TITLE" on MAIN MENU), on a popup also its
// question or message (which the game may fill).
const WrittenGizmo* Heading(const WrittenPage& page) {
  const bool popup = page.layerType == "MODAL";
  for (const WrittenGizmo& g : page.gizmos) {
    if (g.name == "HEADING" || g.name == "TITLE") return &g;
    if (popup && (g.name.find("QUESTION") != std::string::npos || g.name.find("MESSAGE") != std::string::npos))
      return &g;
  }
  return nullptr;
}

TEST_P(DemoPagesWalk, EveryPageReadsAsWordsThatFitInsideTheWindow) {
  const WrittenLayout layout = written_layout::ReadLayout(VORTREK_DEMO_PATH("/Options/optionsLayout.osc"));
  const std::set<std::string> keys = written_layout::DictionaryKeys(VORTREK_DEMO_PATH("/Options/GAME.DIC"));
  ASSERT_GT(layout.pages.size(), 50u) << "the description was not read";
  ASSERT_FALSE(keys.empty());
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ScreenManager* manager = GetFrontEndManager();
  ASSERT_NE(manager, nullptr);

  std::cout << "Pages at " << GetParam().width << " x " << GetParam().height << ":\n";
  for (const WrittenPage& written : layout.pages) {
    const std::string& name = written.name;
    const WrittenGizmo* heading = Heading(written);
    EXPECT_NE(heading, nullptr) << name << " has no heading";

    // The gizmos as the description wrote them: captions as keys, the places of labels.
    for (const WrittenGizmo& g : written.gizmos) {
      if (!demo_front_end::ShowsCaption(g.type) || !HasLetter(g.caption1)) continue;
      EXPECT_EQ(keys.count(g.caption1), 1u)
          << name << ": \"" << g.name << "\" shows \"" << g.caption1 << "\", which the dictionary does not hold";
    }

    ASSERT_NE(manager->GoToPage(name.c_str(), false), 0) << name;
    Pass(1);
    Page* page = manager->FindPage(name.c_str());
    ASSERT_NE(page, nullptr) << name;
    ASSERT_EQ(page->Gizmos().size(), written.gizmos.size()) << name;
    // The heading as shown (the dictionary's words).
    std::string shownHeading = "(no heading)";
    if (heading != nullptr) {
      shownHeading = page->Gizmos()[static_cast<size_t>(heading - written.gizmos.data())]->GetCaptionText(1);
      if (shownHeading.empty()) shownHeading = "(the game's message)";
    }
    std::cout << "  " << name << ": " << shownHeading << "\n";
    for (size_t i = 0; i < written.gizmos.size(); ++i) {
      const WrittenGizmo& w = written.gizmos[i];
      Gizmo* g = page->Gizmos()[i];
      const std::string where = name + ": \"" + w.name + "\"";
      EXPECT_TRUE(g->Left() >= 0 && g->Top() >= 0 && g->Right() <= kWidth && g->Bottom() <= kHeight)
          << where << " leaves the window (" << g->Left() << ", " << g->Top() << ") - (" << g->Right() << ", "
          << g->Bottom() << ")";
      // The picture of its normal state is drawn from its corner: inside its box.
      if (const AttributeFrame* face = g->GetAttributeEntry(0); face != nullptr && face->surface != nullptr) {
        EXPECT_TRUE(face->right - face->left <= g->Width() && face->bottom - face->top <= g->Height())
            << where << " draws a picture of " << face->right - face->left << " x " << face->bottom - face->top
            << " in its box of " << g->Width() << " x " << g->Height();
      }
      AttributeSet* set = g->GetAttributeSet();
      const std::string font = set != nullptr ? set->GetFont(1) : std::string();
      const std::string& shown = g->GetCaptionText(1);

      if (demo_front_end::ShowsCaption(w.type) && HasLetter(shown)) {
        EXPECT_FALSE(LooksLikeAName(shown)) << where << " shows a name: \"" << shown << "\"";
        // The room the text has: a label's or button's box, a slider's label ends at its
        // place 5.
        int room = w.w;
        int labelEnd = 0, y = 0;
        if (dynamic_cast<Slider*>(g) != nullptr && g->GetPosition(5, &labelEnd, &y)) room = labelEnd - g->Left();
        if (dynamic_cast<TextLabel*>(g) != nullptr || dynamic_cast<Generic_Button_Normal*>(g) != nullptr ||
            dynamic_cast<Slider*>(g) != nullptr) {
          const int width = TextWidth(*manager, font, shown);
          EXPECT_LE(width, room) << where << ": \"" << shown << "\" is " << width << " wide in a box of " << room;
        }
      }

      // A list's columns in order, each inside the list; a row's own layout too.
      if (auto* list = dynamic_cast<Generic_SelectBox*>(g)) {
        std::vector<std::string> layouts = {w.caption2};
        for (int r = 0; r < list->RowCount(); ++r) {
          if (SelectBoxRow* row = list->GetRow(r)) layouts.push_back(row->GetCaptionText(2));
        }
        for (const std::string& rowLayout : layouts) {
          const std::vector<int> starts = ColumnStarts(rowLayout);
          for (size_t c = 0; c < starts.size(); ++c) {
            EXPECT_TRUE(starts[c] >= 0 && starts[c] < list->Width())
                << where << ": column " << c << " of \"" << rowLayout << "\" starts outside the list";
            if (c > 0) {
              EXPECT_GT(starts[c], starts[c - 1])
                  << where << ": columns " << c - 1 << " and " << c << " of \"" << rowLayout << "\" overlap";
            }
          }
        }
      }
    }

    // A heading no gizmo covers in part (a frame or picture round all of it is behind it).
    if (heading != nullptr) {
      for (const WrittenGizmo& g : written.gizmos) {
        if (&g == heading || g.w <= 1 || g.h <= 1) continue;
        const bool over = g.x < heading->x + heading->w && heading->x < g.x + g.w && g.y < heading->y + heading->h &&
                          heading->y < g.y + g.h;
        const bool round = g.x <= heading->x && g.y <= heading->y && g.x + g.w >= heading->x + heading->w &&
                           g.y + g.h >= heading->y + heading->h;
        EXPECT_FALSE(over && !round) << name << ": \"" << g.name << "\" lies over the heading";
      }
    }

    // Every input has its words beside it: a worded label ending left of it on its row, or
    // standing just above it.
    for (const WrittenGizmo& input : written.gizmos) {
      if (input.type.find("TextInput") == std::string::npos) continue;
      bool worded = false;
      for (const WrittenGizmo& g : written.gizmos) {
        if (!demo_front_end::ShowsCaption(g.type) || !HasLetter(g.caption1) || g.type.rfind("Generic_Text", 0) != 0) {
          continue;
        }
        const bool sameRow = g.y < input.y + input.h && input.y < g.y + g.h;
        const bool left = sameRow && g.x + g.w <= input.x && g.x + g.w >= input.x - kLabelReach;
        const bool sameColumn = g.x < input.x + input.w && input.x < g.x + g.w;
        const bool above = sameColumn && g.y + g.h <= input.y && g.y + g.h >= input.y - kLabelReach;
        worded = worded || left || above;
      }
      EXPECT_TRUE(worded) << name << ": the input \"" << input.name << "\" has no words beside it";
    }

    // A popup's panel: its page picture, drawn unless a gizmo holds the whole panel.
    if (written.layerType == "MODAL") {
      Surface* panel = page->GetSurface();
      ASSERT_NE(panel, nullptr) << name << " is a popup without a panel";
      for (Gizmo* g : page->Gizmos()) {
        const bool hides = g->IsVisible() && g->Left() <= page->Left() && g->Top() <= page->Top() &&
                           g->Right() >= page->Left() + panel->Width() && g->Bottom() >= page->Top() + panel->Height();
        EXPECT_FALSE(hides) << name << ": \"" << g->Name() << "\" hides the popup's panel";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DemoPagesWalk, ::testing::Values(WindowSize{640, 480}, WindowSize{800, 600}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
