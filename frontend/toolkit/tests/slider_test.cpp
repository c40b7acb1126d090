// The slider: the thumb under scripted pointer presses and drags, the track, thumb and
// texts it draws, and the binding of its thumb to a real or integer value.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/slider.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "presentation/screen_item.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/bitmap_font_writer.h"

namespace {

// A generic slider that counts its drag steps.
class CountingSlider : public Generic_Slider {
 public:
  int OnDragged() override { return ++dragged; }
  int dragged = 0;
};

// A slider bound to a value of the test: a float, an int32_t or none.
class BoundSlider : public Slider {
 public:
  enum Binding { kNone, kReal, kInteger };
  BoundSlider(float minimum, float maximum, Binding binding) : Slider(minimum, maximum), binding_(binding) {
    SetIntegerMode(binding == kInteger);
  }
  void* GetValuePointer() override {
    switch (binding_) {
      case kReal: return &real;
      case kInteger: return &integer;
      default: return nullptr;
    }
  }
  float real = 0.0f;
  int32_t integer = 0;

 private:
  Binding binding_;
};

// The slider's geometry in every test: a 200 x 40 gizmo at (100, 100); position 0 at
// (x0, 10) and position 1 at (x0 + travel, 30) of it, so the grab band is Y 110 to 130.
void PlaceSlider(Gizmo& g, int x0, int travel) {
  g.SetRect(100, 140, 100, 300);
  g.Positions().Clear();
  g.Positions().Append(uint16_t(x0), 10);
  g.Positions().Append(uint16_t(x0 + travel), 30);
}

// A manager on the headless front end with fonts F1 and F2, a layer "MAIN" with the pages
// "HOME", "CLICKED" and "RELEASED", and the slider's attribute set: entries 0 and 1 the
// background, 2 the track (200 x 10), 3 the thumb (10 x 30).
class SliderTest : public WidgetFixture {
 protected:
  void SetUp() override {
    fe_.Put("F1.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
    fe_.Put("F2.TGA", WriteTga(PaintBitmapFont(WordFontSheet(2)), 32, false));
    fe_.Put("track.tga", WriteTga(ArgbPicture(256, 16, 0xFF2060C0), 32, false));
    fe_.Put("thumb.tga", WriteTga(ArgbPicture(16, 32, 0xFFE0E0E0), 32, false));
    manager_ = &fe_.MakeManager<TestScreenManager>();
    ASSERT_TRUE(manager_->AddFont("F1"));
    ASSERT_TRUE(manager_->AddFont("F2"));
    set_ = std::make_unique<AttributeSet>(manager_);
    set_->SetFont(1, "F1");
    set_->SetFont(2, "F2");
    set_->Frames().AddFrame(0, 10, 0, 200, "track.tga", false, false, nullptr);
    set_->Frames().AddFrame(0, 10, 0, 200, "track.tga", false, false, nullptr);
    set_->Frames().AddFrame(0, 10, 0, 200, "track.tga", false, false, nullptr);
    set_->Frames().AddFrame(0, 30, 0, 10, "thumb.tga", false, false, nullptr);
    layer_ = AddLayerWithPages(*manager_, "MAIN", {"HOME", "CLICKED", "RELEASED"});
    home_ = manager_->FindPage("HOME");
    ObserveText();
  }

  template <class Kind>
  Kind* AddSlider(int x0, int travel) {
    auto* slider = new Kind;
    PlaceSlider(*slider, x0, travel);
    slider->SetAttributeSet(set_.get());
    manager_->AddLayerGizmo(slider, layer_);
    slider->FinishLoad();
    AddPageActions(*slider, "CLICKED", "RELEASED");
    return slider;
  }

  Page* home_ = nullptr;
};

TEST_F(SliderTest, PressesGrabInTheBandDragsStayOnTheTravelAndReleasesEndTheDrag) {
  auto* slider = AddSlider<CountingSlider>(20, 100);  // travel X 120 to 220
  manager_->GoToPage("HOME", false);
  fe_.ClearRecordedPages();

  struct Step {
    const char* what;
    int x, y;
    int thumb;
    bool dragging;
    int dragged;
    std::vector<std::string> pages;
  };
  const Step steps[] = {
      // Above and below the band: no grab, but the CLICK actions run all the same.
      {"press above", 150, 109, 0, false, 0, {"CLICKED"}},
      {"press below", 150, 131, 0, false, 0, {"CLICKED"}},
      {"drag ungrabbed", 180, 120, 0, false, 1, {}},
      // Band edges are inside; the thumb jumps under the pointer.
      {"press on the band's top", 150, 110, 30, true, 1, {"CLICKED"}},
      {"drag right past X1", 400, 300, 100, true, 2, {}},
      {"drag left past X0", 0, 0, 0, true, 3, {}},
      {"drag inside", 200, 500, 80, true, 4, {}},
      {"release", 200, 120, 80, false, 4, {"RELEASED"}},
      {"drag after the release", 130, 120, 80, false, 5, {}},
      {"press on the band's bottom", 125, 130, 5, true, 5, {"CLICKED"}},
      {"release again", 125, 130, 5, false, 5, {"RELEASED"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    fe_.ClearRecordedPages();
    manager_->SetMousePosition(s.x, s.y);
    const std::string what = s.what;
    if (what.rfind("press", 0) == 0) {
      EXPECT_EQ(slider->OnMouseDown(), 0);
    } else if (what.rfind("release", 0) == 0) {
      EXPECT_EQ(slider->OnMouseUp(), 0);
    } else {
      EXPECT_EQ(slider->OnMouseDrag(), 0);
    }
    EXPECT_EQ(slider->GetThumbOffset(), s.thumb);
    EXPECT_EQ(slider->IsDragging(), s.dragging);
    EXPECT_EQ(slider->dragged, s.dragged);
    EXPECT_EQ(fe_.RecordedPageNames(), s.pages);
  }

  // A display-only slider takes no press and no drag.
  slider->SetOption(false);
  slider->SetThumbOffset(40);
  fe_.ClearRecordedPages();
  manager_->SetMousePosition(200, 120);
  EXPECT_EQ(slider->OnMouseDown(), 0);
  EXPECT_EQ(slider->OnMouseDrag(), 0);
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_EQ(slider->GetThumbOffset(), 40);
  EXPECT_EQ(slider->dragged, 5);
  EXPECT_TRUE(fe_.RecordedPageNames().empty());

  // The pointer coming on and off; a move puts the thumb back to 0 (and draggable again).
  EXPECT_EQ(slider->OnMouseEnter(), 0);
  EXPECT_EQ(slider->GetState(), Gizmo::kDown);
  EXPECT_EQ(slider->OnMouseLeave(), 0);
  EXPECT_EQ(slider->GetState(), Gizmo::kNormal);
  slider->Move(5, 0);
  EXPECT_EQ(slider->GetThumbOffset(), 0);
  EXPECT_TRUE(slider->IsDraggable());
  EXPECT_EQ(slider->GetX0(), 125);
}

TEST_F(SliderTest, DrawsTheTrackToTheThumbTheThumbCentredAndTheTexts) {
  const int h1 = Height("F1"), h2 = Height("F2");
  const int labelW = Width("F1", "Volume"), valueW = Width("F2", "50%");
  const int labelRight = 100 + (200 - labelW) / 2 + labelW;  // centred over the gizmo
  const int valueBottom = std::max(135, 100 + h2);
  struct Case {
    const char* name;
    bool draggable;
    int x0, travel, thumb;
    const char* label;
    const char* value;
    bool position5, position3;
    std::vector<int> box;  // top, bottom, left, right
    std::vector<DrawnText> texts;
  };
  const Case cases[] = {
      // Display only: round(200 x 0.5) - 2.
      {"display only", false, 0, 100, 50, "", "", false, false, {100, 110, 100, 198}, {}},
      // No travel: the fraction is 0 and nothing is filled.
      {"display only, no travel", false, 0, 0, 5, "", "", false, false, {600, 0, 800, 0}, {}},
      // The fill takes in the 20 pixels left of X0; the 30-pixel thumb is centred on Y 120.
      {"draggable", true, 20, 100, 30, "", "", false, false, {100, 135, 100, 155}, {}},
      {"thumb at the start", true, 0, 100, 0, "", "", false, false, {105, 135, 95, 105}, {}},
      // The label from position 2 (10, 0), or ending at position 5 (190, 0); the box takes it
      // in centred above the gizmo.
      {"label from position 2", true, 20, 100, 30, "Volume", "", false, false,
       {100 - 1 - h1, 135, 100, labelRight}, {{"Volume", 110, 0}}},
      {"label ending at position 5", true, 20, 100, 30, "Volume", "", true, false,
       {100 - 1 - h1, 135, 100, labelRight}, {{"Volume", 290 - labelW, 0}}},
      // The value text centred between (210, 100) and (290, 140), or right of the gizmo.
      {"value between 3 and 4", true, 20, 100, 30, "", "50%", false, true, {100, valueBottom, 100, 210 + valueW},
       {{"50%", 250 - valueW / 2, 120 - h2 / 2}}},
      {"value right of the gizmo", true, 20, 100, 30, "", "50%", false, false, {100, valueBottom, 100, 301 + valueW},
       {{"50%", 301, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Generic_Slider slider;
    slider.SetManager(manager_);
    slider.SetLayer(layer_);
    slider.SetPage(home_);
    slider.SetAttributeSet(set_.get());
    PlaceSlider(slider, c.x0, c.travel);
    slider.Positions().Append(10, 0);  // 2
    if (c.position3 || c.position5) {
      slider.Positions().Append(110, 0);   // 3
      slider.Positions().Append(190, 40);  // 4
    }
    if (c.position5) slider.Positions().Append(190, 0);
    slider.FinishLoad();
    slider.SetOption(c.draggable);
    slider.SetThumbOffset(c.thumb);
    slider.SetCaptionText(1, c.label);
    slider.SetCaptionText(2, c.value);
    drawn_.clear();
    int box[4] = {-7, -7, -7, -7};
    slider.Draw(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}), c.box);
    ASSERT_EQ(drawn_.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(drawn_[i].text, c.texts[i].text);
      EXPECT_NEAR(drawn_[i].x, c.texts[i].x, 1);
      if (c.texts[i].y != 0) {
        EXPECT_NEAR(drawn_[i].y, c.texts[i].y, 1);
      }
    }
    if (c.draggable) {
      EXPECT_EQ(slider.GetThumbWidth(), 10);
      EXPECT_EQ(slider.GetThumbHeight(), 30);
    }
  }
}

TEST_F(SliderTest, TheThumbFollowsAndWritesItsBoundValue) {
  enum Action { kFrame, kRight, kLeft, kShiftRight, kApply };
  struct Case {
    const char* name;
    BoundSlider::Binding binding;
    float minimum, maximum;
    int travel;
    float real;
    int32_t integer;
    int thumb;  // set before the action
    Action action;
    float realAfter;
    int32_t integerAfter;
    int thumbAfter;
    bool disabled;
  };
  const Case cases[] = {
      {"0.3333 shows and stores 0.33", BoundSlider::kReal, 0, 1, 100, 0.3333f, 0, 0, kFrame, 0.33f, 0, 33, false},
      {"0.337 reads back 0.34", BoundSlider::kReal, 0, 1, 100, 0.337f, 0, 0, kFrame, 0.34f, 0, 34, false},
      {"above one keeps its decimals", BoundSlider::kReal, 0, 4, 100, 2.337f, 0, 0, kFrame, 2.32f, 0, 58, false},
      {"5 pixels never write", BoundSlider::kReal, 0, 1, 5, 0.337f, 0, 0, kFrame, 0.337f, 0, 2, false},
      {"6 pixels write", BoundSlider::kReal, 0, 1, 6, 0.337f, 0, 0, kFrame, 1.0f / 3.0f, 0, 2, false},
      {"real cursor right", BoundSlider::kReal, 0, 1, 100, 0.0f, 0, 50, kRight, 0.51f, 0, 51, false},
      {"real cursor left at the start", BoundSlider::kReal, 0, 1, 100, 0.7f, 0, 0, kLeft, 0.0f, 0, 0, false},
      {"an arrow with a modifier", BoundSlider::kReal, 0, 1, 100, 0.7f, 0, 50, kShiftRight, 0.7f, 0, 50, false},
      {"integer right, wide", BoundSlider::kInteger, 0, 9, 100, 0, 4, 0, kRight, 0, 5, 56, false},
      {"integer right, narrow", BoundSlider::kInteger, 0, 9, 7, 0, 4, 0, kRight, 0, 5, 4, false},
      {"integer right, too narrow to write", BoundSlider::kInteger, 0, 9, 3, 0, 4, 0, kRight, 0, 5, 2, false},
      {"integer left", BoundSlider::kInteger, 0, 9, 100, 0, 4, 0, kLeft, 0, 3, 33, false},
      {"the middle of 0..9 stores 5", BoundSlider::kInteger, 0, 9, 100, 0, 0, 50, kApply, 0, 5, 50, false},
      {"a thumb past X1 clamps", BoundSlider::kReal, 2, 4, 100, 9.0f, 0, 0, kFrame, 4.0f, 0, 100, false},
      {"maximum equal to minimum", BoundSlider::kReal, 1, 1, 100, 0.5f, 0, 40, kFrame, 0.5f, 0, 0, true},
      {"no value pointer", BoundSlider::kNone, 0, 1, 100, 0.5f, 0, 40, kFrame, 0.5f, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundSlider slider(c.minimum, c.maximum, c.binding);
    slider.SetManager(manager_);
    PlaceSlider(slider, 20, c.travel);
    slider.real = c.real;
    slider.integer = c.integer;
    slider.SetThumbOffset(c.thumb);
    switch (c.action) {
      case kFrame: slider.OnFrame(); break;
      case kRight: {
        const uint16_t codes[] = {30, Slider::kKeyRight};
        EXPECT_TRUE(slider.OnKeys(2, codes));
        break;
      }
      case kLeft: {
        const uint16_t codes[] = {Slider::kKeyLeft};
        EXPECT_TRUE(slider.OnKeys(1, codes));
        break;
      }
      case kShiftRight: {
        const uint16_t codes[] = {uint16_t(0x100 | Slider::kKeyRight), 28};
        EXPECT_FALSE(slider.OnKeys(2, codes));
        break;
      }
      case kApply: slider.ApplyToValue(); break;
    }
    if (c.binding == BoundSlider::kInteger) {
      EXPECT_EQ(slider.integer, c.integerAfter);
    } else {
      EXPECT_FLOAT_EQ(slider.real, c.realAfter);
    }
    EXPECT_EQ(slider.GetThumbOffset(), c.thumbAfter);
    EXPECT_EQ(slider.IsDisabled(), c.disabled);
  }
}

TEST_F(SliderTest, TheFactoryMakesAGenericSliderThatKeepsNoValue) {
  std::unique_ptr<Gizmo> g(GizmoFactory::CreateGizmo(nullptr, "generic_slider"));
  auto* slider = dynamic_cast<Generic_Slider*>(g.get());
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetThumbOffset(), 0);
  EXPECT_TRUE(slider->IsDraggable());
  EXPECT_FALSE(slider->IsDragging());
  EXPECT_FALSE(slider->IsIntegerMode());
  EXPECT_EQ(slider->GetMinimum(), 0.0f);
  EXPECT_EQ(slider->GetMaximum(), 0.0f);
  // Its frame step leaves the thumb and the enabled state alone.
  slider->SetManager(manager_);
  PlaceSlider(*slider, 20, 100);
  slider->SetThumbOffset(40);
  slider->OnFrame();
  EXPECT_EQ(slider->GetThumbOffset(), 40);
  EXPECT_FALSE(slider->IsDisabled());
  const uint16_t right[] = {Slider::kKeyRight};
  EXPECT_TRUE(slider->OnKeys(1, right));
  EXPECT_EQ(slider->GetThumbOffset(), 41);
}

}  // namespace
