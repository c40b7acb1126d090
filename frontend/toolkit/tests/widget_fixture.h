// What the widget tests' fixtures share: the headless front end with its manager, the
// attribute set and layer the widgets are given, and every text the 2D text layer draws.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "presentation/screen_item.h"
#include "tests/harness/headless_front_end.h"

// A text drawn, and where.
struct DrawnText {
  std::string text;
  int x, y;
};

class WidgetFixture : public ::testing::Test {
 protected:
  // From now on every drawn text is kept in drawn_, until the test ends.
  void ObserveText() {
    text2d::SetDrawObserver([this](const char* text, int x, int y, View*) { drawn_.push_back({text, x, y}); });
  }
  void TearDown() override { text2d::SetDrawObserver(nullptr); }

  int Width(const char* font, const char* text) const { return TextWidth(*manager_, font, text); }
  int Height(const char* font) const { return TextHeight(*manager_, font); }

  HeadlessFrontEnd fe_;
  TestScreenManager* manager_ = nullptr;
  std::unique_ptr<AttributeSet> set_;
  Layer* layer_ = nullptr;
  std::vector<DrawnText> drawn_;
};
