// The pages the game's code goes to in a single-player game (single_player_pages.txt beside
// this file) all exist in the demo's screen description, which reads without an osc.err; with
// a page taken out of the description the check names exactly that page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/screens/app_gizmo_factory.h"
#include "frontend/screens/tests/screens_test_support.h"
#include "tests/unit_support/test_files.h"
#include "tests/unit_support/test_paths.h"

namespace {

// The names of the list, without notes and empty lines.
std::vector<std::string> SinglePlayerPages() {
  std::vector<std::string> names;
  std::ifstream in(VORTREK_SOURCE_PATH("/frontend/screens/tests/single_player_pages.txt"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    names.push_back(line);
  }
  return names;
}

// The description's text without the page of that name (the block from its PAGE line to the
// brace that closes it at the same depth); the text unchanged when it has no such page.
std::string WithoutPage(const std::string& text, const std::string& page) {
  const std::string head = "\n  PAGE=\"" + page + "\"\n";
  const size_t begin = text.find(head);
  if (begin == std::string::npos) return text;
  const size_t end = text.find("\n  }\n", begin + head.size());
  if (end == std::string::npos) return text;
  return text.substr(0, begin) + text.substr(end + 4);
}

// The pages a page's gizmos lead to (their DO_PAGE actions and tab entries), page by page.
std::map<std::string, std::set<std::string>> PageLinks(const std::string& text) {
  std::map<std::string, std::set<std::string>> links;
  std::string page;
  std::istringstream in(text);
  auto quoted = [](const std::string& line) {
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    return open != std::string::npos && close > open ? line.substr(open + 1, close - open - 1) : std::string();
  };
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  PAGE=\"", 0) == 0) {
      page = quoted(line);
    } else if (!page.empty() && (line.find("DO_PAGE=\"") != std::string::npos || line.find(" Page=\"") != std::string::npos)) {
      links[page].insert(quoted(line));
    }
  }
  return links;
}

class PageNames : public screens_test::FrontEndPasses {
 protected:
  PageNames() : screens_test::FrontEndPasses(HeadlessFrontEnd::Installation::kDemoCopy) {}
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    FrontEndPasses::SetUp();
  }
  // The listed pages the live front end lacks.
  static std::vector<std::string> Missing(const std::vector<std::string>& names) {
    std::vector<std::string> missing;
    AppGizmoFactory* manager = GetFrontEndManager();
    for (const std::string& name : names) {
      if (manager == nullptr || manager->FindPage(name.c_str()) == nullptr) missing.push_back(name);
    }
    return missing;
  }
  // The error logs the reader left anywhere in the installation.
  std::vector<std::string> ErrorLogs() const {
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fe_.Folder().Path())) {
      if (entry.path().filename() == "osc.err") logs.push_back(entry.path().string());
    }
    return logs;
  }
};

TEST_F(PageNames, EveryPageTheGameGoesToIsInTheDemoDescription) {
  const std::vector<std::string> names = SinglePlayerPages();
  ASSERT_GE(names.size(), 20u) << "the page list beside the test was not read";
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  ASSERT_NE(GetFrontEndManager(), nullptr);
  EXPECT_EQ(Missing(names), std::vector<std::string>()) << "pages the description lacks";
  EXPECT_EQ(ErrorLogs(), std::vector<std::string>());
}

TEST_F(PageNames, APageTakenOutOfTheDescriptionIsNamed) {
  const std::string text = test_files::ReadText(VORTREK_DEMO_PATH("/Options/optionsLayout.osc"));
  const std::string cut = WithoutPage(text, "2003_SLPLYR_CAR_MANAGER");
  ASSERT_LT(cut.size(), text.size()) << "the page was not found in the description's text";
  fe_.Put("Options/optionsLayout.osc", std::vector<uint8_t>(cut.begin(), cut.end()));
  ASSERT_EQ(Pass(0), kFrontEndExitNothing);
  EXPECT_EQ(Missing(SinglePlayerPages()), std::vector<std::string>{"2003_SLPLYR_CAR_MANAGER"});
}

// Every option page can be reached from MAIN MENU with the mouse.
TEST(DemoPageLinks, EveryOptionPageIsReachedFromMainMenu) {
  const auto links = PageLinks(test_files::ReadText(VORTREK_DEMO_PATH("/Options/optionsLayout.osc")));
  std::set<std::string> reached = {"MAIN MENU"};
  std::vector<std::string> open = {"MAIN MENU"};
  while (!open.empty()) {
    const std::string page = open.back();
    open.pop_back();
    const auto it = links.find(page);
    if (it == links.end()) continue;
    for (const std::string& to : it->second) {
      if (reached.insert(to).second) open.push_back(to);
    }
  }
  for (const char* page : {"OPTIONS", "GAME OPTIONS", "DISPLAY OPTIONS", "SOUND OPTIONS", "CONTROL OPTIONS",
                           "CONTROL ASSIGNMENT", "FORCE FEEDBACK OPTIONS", "FORCE FEEDBACK EFFECTS",
                           "JOYSTICK 1 OPTIONS", "JOYSTICK 2 OPTIONS", "DRIVING AIDS", "2003_PLAYERS_GENERAL"}) {
    EXPECT_EQ(reached.count(page), 1u) << page << " cannot be reached from MAIN MENU";
  }
}

// The gizmos (NAME and POS-W-H) of a page of the description's text, in their order.
struct PlacedRect {
  std::string name;
  int x, y, w, h;
};
std::vector<PlacedRect> PageRects(const std::string& text, const std::string& page) {
  std::vector<PlacedRect> rects;
  std::istringstream in(text);
  bool inPage = false;
  std::string name;
  for (std::string line; std::getline(in, line);) {
    if (line == "  PAGE=\"" + page + "\"") {
      inPage = true;
      continue;
    }
    if (!inPage) continue;
    if (line == "  }") break;
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    if (line.compare(at, 6, "NAME=\"") == 0) {
      name = line.substr(at + 6, line.size() - at - 7);
    } else if (line.compare(at, 9, "POS-W-H=(") == 0) {
      PlacedRect r{name, 0, 0, 0, 0};
      if (std::sscanf(line.c_str() + at, "POS-W-H=(%d, %d, %d, %d)", &r.x, &r.y, &r.w, &r.h) == 4) rects.push_back(r);
    }
  }
  return rects;
}

// On the pages where a list stands beside choosers and read-outs, no gizmo lies over another:
// a list drawn over a chooser takes the presses meant for the chooser's arrows.
TEST(DemoPageLayout, NoGizmoCoversAnotherOnTheRaceSetupPages) {
  const std::string text = test_files::ReadText(VORTREK_DEMO_PATH("/Options/optionsLayout.osc"));
  for (const char* page : {"TEAMDRIVERPAGE", "SELECTCIRCUITPAGE", "2003_PLAYERS_GENERAL"}) {
    const std::vector<PlacedRect> rects = PageRects(text, page);
    EXPECT_GE(rects.size(), 4u) << page;
    for (size_t i = 0; i < rects.size(); ++i) {
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const PlacedRect& a = rects[i];
        const PlacedRect& b = rects[j];
        const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
        EXPECT_TRUE(apart) << page << ": \"" << a.name << "\" and \"" << b.name << "\" overlap";
      }
    }
  }
}

}  // namespace
