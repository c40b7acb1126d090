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
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"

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

  // The manager on the headless front end with the word fonts F1 to F<count> (each glyph
  // pixel n pixels wide in Fn) and the attribute set with font n Fn.
  void MakeManagerWithFonts(int count) {
    for (int n = 1; n <= count; ++n) {
      fe_.Put("F" + std::to_string(n) + ".TGA", WriteTga(PaintBitmapFont(WordFontSheet(n)), 32, false));
    }
    manager_ = &fe_.MakeManager<TestScreenManager>();
    set_ = std::make_unique<AttributeSet>(manager_);
    for (int n = 1; n <= count; ++n) {
      const std::string name = "F" + std::to_string(n);
      ASSERT_TRUE(manager_->AddFont(name.c_str())) << name;
      set_->SetFont(n, name.c_str());
    }
  }

  int Width(const char* font, const char* text) const { return TextWidth(*manager_, font, text); }
  int Height(const char* font) const { return TextHeight(*manager_, font); }

  HeadlessFrontEnd fe_;
  TestScreenManager* manager_ = nullptr;
  std::unique_ptr<AttributeSet> set_;
  Layer* layer_ = nullptr;
  std::vector<DrawnText> drawn_;
};
