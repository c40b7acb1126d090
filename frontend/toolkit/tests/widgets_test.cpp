// The toolkit's simple kinds: push and toggle buttons on scripted input, labels and list-row
// columns, still pictures and animations, and the factory rows that make them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/tests/audio_device_support.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/pictures.h"
#include "frontend/toolkit/screen_fill.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "frontend/toolkit/text_label.h"
#include "player/plrfile.h"
#include "presentation/screen_item.h"
#include "shell/dictionary.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/bitmap_font_writer.h"

namespace {

// A push button whose click hook answers as told.
class RefusingButton : public Generic_Button_Normal {
 public:
  int BeforeClickActions() override { return refuse; }
  int refuse = 0;
};

// A toggle bound to a value of the test (or to none).
class BoundToggle : public Generic_Button_Toggle {
 public:
  uint32_t* GetValuePointer() override { return bound; }
  uint32_t* bound = nullptr;
};

// One manager on the headless front end with four fonts F1..F4, a layer "MAIN" with the
// pages "HOME", "CLICKED" and "RELEASED", and an attribute set with those fonts.
class ToolkitWidgets : public WidgetFixture {
 protected:
  void SetUp() override {
    for (const char* font : {"F1", "F2", "F3", "F4"}) {
      fe_.Put(std::string(font) + ".TGA", WriteTga(PaintBitmapFont(WordFontSheet(1 + font[1] - '1')), 32, false));
    }
    manager_ = &fe_.MakeManager<TestScreenManager>();
    for (const char* font : {"F1", "F2", "F3", "F4"}) ASSERT_TRUE(manager_->AddFont(font));
    set_ = std::make_unique<AttributeSet>(manager_);
    for (int n = 1; n <= 4; ++n) set_->SetFont(n, ("F" + std::to_string(n)).c_str());
    layer_ = AddLayerWithPages(*manager_, "MAIN", {"HOME", "CLICKED", "RELEASED"});
    home_ = manager_->FindPage("HOME");
    ObserveText();
  }
  void TearDown() override {
    WidgetFixture::TearDown();
    ScreenFill::SetObserver(nullptr);
  }

  // A gizmo of the layer itself (it stays while the actions change pages).
  template <class Kind>
  Kind* AddLayerButton(const char* name) {
    auto* button = new Kind;
    button->SetName(name);
    button->SetRect(100, 131, 100, 227);
    button->SetAttributeSet(set_.get());
    manager_->AddLayerGizmo(button, layer_);
    button->FinishLoad();
    AddPageActions(*button, "CLICKED", "RELEASED");
    return button;
  }
  std::string Font() const { return manager_->GetCurrentFontName(); }

  Page* home_ = nullptr;
};

TEST_F(ToolkitWidgets, ADisabledButtonShowsFontFourAndIgnoresPresses) {
  auto* button = AddLayerButton<Generic_Button_Normal>("OK");
  button->SetCaptionText(1, "OK");
  manager_->GoToPage("HOME", false);
  button->SetDisabled(true);
  EXPECT_EQ(button->GetState(), Gizmo::kDisabled);
  int box[4] = {};
  button->Draw(&box[0], &box[1], &box[2], &box[3]);
  EXPECT_EQ(Font(), "F4");
  fe_.ClearRecordedPages();
  EXPECT_EQ(button->OnMouseDown(), -1);
  EXPECT_TRUE(fe_.RecordedPageNames().empty());
  button->SetDisabled(false);
  EXPECT_EQ(button->GetState(), Gizmo::kNormal);
  button->Draw(&box[0], &box[1], &box[2], &box[3]);
  EXPECT_EQ(Font(), "F1");
}

// The manager's frames with the scripted pointer: the button's states, its actions and the
// release sound.
TEST_F(ToolkitWidgets, APressDraggedOffRunsNoReleaseAndAPressOverItRunsBoth) {
  const bool sounds = fe_.AudioStarted();
  if (sounds) {
    fe_.Put("Audio/Options/Release.wav", audio_test::ToneWav(0.05, 440));
    ASSERT_TRUE(manager_->LoadSound("Release"));
    set_->SetSound(AttributeSet::kSoundRelease, "Release");
  }
  auto& volume = GetPlayerFile().sound.soundFXVolume;
  const float savedVolume = volume.Get();
  volume.Set(0.4f);
  auto* button = AddLayerButton<Generic_Button_Normal>("GO");
  manager_->GoToPage("HOME", false);
  fe_.Step();
  fe_.ClearRecordedPages();

  fe_.MouseMove(150, 110);
  fe_.Step();
  EXPECT_EQ(button->GetState(), Gizmo::kOver);
  fe_.MousePress(150, 110);
  fe_.Step();
  EXPECT_EQ(button->GetState(), Gizmo::kOverDown);
  EXPECT_EQ(fe_.RecordedPageNames(), (std::vector<std::string>{"CLICKED"}));
  SetFrontEndSoundVolume(-1.0f);
  fe_.MouseMove(400, 400);
  fe_.Step();
  fe_.MouseRelease(400, 400);
  fe_.Step();
  EXPECT_FALSE(button->IsDown());
  EXPECT_EQ(fe_.RecordedPageNames(), (std::vector<std::string>{"CLICKED"}));  // no RELEASE action
  EXPECT_EQ(GetFrontEndSoundVolume(), -1.0f);                                // no release sound
  fe_.MouseMove(150, 110);
  fe_.Step();
  EXPECT_EQ(button->GetState(), Gizmo::kOver);

  // Pressed and released over it: CLICK, then RELEASE with its sound.
  fe_.ClearRecordedPages();
  fe_.MousePress(150, 110);
  fe_.Step();
  fe_.MouseRelease(150, 110);
  fe_.Step();
  EXPECT_EQ(fe_.RecordedPageNames(), (std::vector<std::string>{"CLICKED", "RELEASED"}));
  EXPECT_EQ(button->GetState(), Gizmo::kOver);
  if (sounds) {
    EXPECT_FLOAT_EQ(GetFrontEndSoundVolume(), 0.4f);
  }
  volume.Set(savedVolume);
  SetFrontEndSoundVolume(1.0f);
}

TEST_F(ToolkitWidgets, BeforeClickActionsCancelsTheClickActions) {
  auto* button = AddLayerButton<RefusingButton>("GO");
  manager_->GoToPage("HOME", false);
  fe_.ClearRecordedPages();
  button->refuse = 1;
  EXPECT_EQ(button->OnMouseDown(), -1);
  EXPECT_TRUE(button->IsDown());
  EXPECT_TRUE(fe_.RecordedPageNames().empty());
  button->refuse = 0;
  button->SetDown(false);
  EXPECT_EQ(button->OnMouseDown(), 0);
  EXPECT_EQ(fe_.RecordedPageNames(), (std::vector<std::string>{"CLICKED"}));
}

TEST_F(ToolkitWidgets, TogglesFollowTheirValueAndFlipIt) {
  auto* toggle = AddLayerButton<BoundToggle>("TOGGLE");
  manager_->GoToPage("HOME", false);
  int box[4] = {};
  // No value: disabled at every draw.
  toggle->Draw(&box[0], &box[1], &box[2], &box[3]);
  EXPECT_TRUE(toggle->IsDisabled());
  EXPECT_EQ(toggle->GetState(), Gizmo::kDisabled);

  struct Case {
    bool inverted;
    uint32_t value;
    bool downBefore;
    uint32_t afterPress;
    bool downAfter;
  };
  for (const Case& c : {Case{false, 5, true, 0, false}, Case{true, 5, false, 0, true}, Case{false, 0, false, 1, true},
                        Case{true, 0, true, 1, false}}) {
    SCOPED_TRACE(testing::Message() << "inverted " << c.inverted << " value " << c.value);
    uint32_t value = c.value;
    toggle->bound = &value;
    toggle->SetInverted(c.inverted);
    toggle->SetState(Gizmo::kNormal);
    toggle->Draw(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_FALSE(toggle->IsDisabled());
    EXPECT_EQ(toggle->IsDown(), c.downBefore);
    EXPECT_EQ(toggle->OnMouseDown(), 0);
    EXPECT_EQ(value, c.afterPress);
    manager_->SetMousePosition(150, 110);
    EXPECT_EQ(toggle->OnMouseUp(), 0);
    toggle->Draw(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(toggle->IsDown(), c.downAfter);
  }
  // A plain toggle flips its own value.
  Generic_Button_Toggle own;
  EXPECT_EQ(*own.GetValuePointer(), 0u);
  EXPECT_EQ(own.OnMouseDown(), 0);
  EXPECT_EQ(own.GetOwnValue(), 1u);
}

TEST_F(ToolkitWidgets, AnAnimatedOverEntryDelaysTheFocusSound) {
  fe_.Put("pic.tga", WriteTga(ArgbPicture(64, 16, 0xFF204080), 32, false));
  auto* button = AddLayerButton<Generic_Button_Normal>("GO");
  // Entries 0 and 1 still; entry 2 ("over") with three sub-frames.
  for (int n = 0; n < 3; ++n) {
    AttributeFrame* entry = set_->Frames().AddFrame(0, 16, 0, 16, "pic.tga", false, false, nullptr);
    for (int s = 0; n == 2 && s < 3; ++s) {
      set_->Frames().AddFrame(0, 16, 16 * (s + 1), 16 * (s + 2), "pic.tga", false, false, entry);
    }
  }
  EXPECT_EQ(button->OnMouseEnter(), -1);
  EXPECT_EQ(button->GetState(), Gizmo::kOver);
  EXPECT_EQ(button->GetSoundCountdown(), 2);
  EXPECT_EQ(button->OnMouseEnter(), -1);  // already over: nothing changes
  EXPECT_EQ(button->OnMouseLeave(), 0);
  EXPECT_EQ(button->GetState(), Gizmo::kNormal);
  EXPECT_EQ(button->GetSoundCountdown(), 0);
  // Down, then over: state 3 has no entry, so the sound plays at once.
  button->SetDown(true);
  EXPECT_EQ(button->OnMouseEnter(), 0);
  EXPECT_EQ(button->GetState(), Gizmo::kOverDown);
  EXPECT_EQ(button->GetSoundCountdown(), 0);
}

// Labels and rows as captions and rectangles: the final rectangle and where each line is
// drawn (left x, top y of the text).
TEST_F(ToolkitWidgets, LabelsAndRowsDrawTheirLinesWhereTheyBelong) {
  manager_->GoToPage("HOME", false);
  const bool emptyDictionary = GetDictionary().GetCount() == 0;
  ASSERT_EQ(GetDictionary().Add("Greeting", "Hello there"), 0);
  const int w = Width("F1", "Wide"), h = Height("F1");
  ASSERT_GT(w, 0);
  struct Line {
    const char* text;
    int x;
  };
  struct Case {
    const char* name;
    int32_t alignment;
    int32_t maxWidth;
    const char* caption1;
    const char* caption2;
    int top, bottom, left, right;
    int outTop, outBottom, outLeft, outRight;
    std::vector<Line> lines;
  };
  const Case cases[] = {
      // CAPTION2 "Centre" centres a left label.
      {"centred", TextLabel::kLeft, -1, "Wide", "Centre", 100, 160, 100, 300, 100, 160, 100, 300,
       {{"Wide", 200 - w / 2}}},
      {"right", TextLabel::kRight, -1, "Wide", "", 100, 160, 100, 300, 100, 160, 100, 300, {{"Wide", 300 - w}}},
      // Two lines in a label one line high: it takes the text's size, both lines' height.
      {"two lines", TextLabel::kLeft, -1, "Wide|Wide", "", 100, 100 + h, 100, 300, 100, 100 + 2 * h, 100, 100 + w,
       {{"Wide", 100}, {"Wide", 100}}},
      // A centred label narrower than its text is placed about its old centre (halves
      // rounded up) and moved down by half the spare height.
      {"grown centred", TextLabel::kCentre, -1, "Wide", "", 100, 160, 100, 111, 100 + 30 - h / 2,
       100 + 30 - h / 2 + h, 111 - 6 - int(w / 2.0 + 0.5), 111 - 6 - int(w / 2.0 + 0.5) + w, {{"Wide", -1}}},
      // A maximum width cuts each line from its end.
      {"cut", TextLabel::kLeft, Width("F1", "Wi"), "Wide|Wider", "", 100, 160, 100, 300, 100, 160, 100, 300,
       {{"Wi", 100}, {"Wi", 100}}},
      // A caption found in the dictionary draws its translation.
      {"translated", TextLabel::kLeft, -1, "Greeting", "", 100, 160, 100, 300, 100, 160, 100, 300,
       {{"Hello there", 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLabel label(c.alignment, c.maxWidth);
    label.SetManager(manager_);
    label.SetLayer(layer_);
    label.SetPage(home_);
    label.SetAttributeSet(set_.get());
    label.SetRect(c.top, c.bottom, c.left, c.right);
    ASSERT_EQ(label.SetText(c.caption1), 0);
    label.SetCaptionText(2, c.caption2);
    drawn_.clear();
    int box[4] = {-7, -7, -7, -7};
    label.Draw(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}),
              (std::vector<int>{c.outTop, c.outBottom, c.outLeft, c.outRight}));
    ASSERT_EQ(drawn_.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(drawn_[i].text, c.lines[i].text);
      if (c.lines[i].x >= 0) {
        EXPECT_NEAR(drawn_[i].x, c.lines[i].x, 1) << "line " << i;
      }
    }
    if (c.lines.size() == 2) {
      EXPECT_NEAR(drawn_[1].y - drawn_[0].y, (box[1] - box[0]) / 2, 1);
    }
  }
  if (emptyDictionary) GetDictionary().Clear();

  // SetText: null refused; the same text keeps the caption as it is; no line draws nothing.
  TextLabel label;
  label.SetManager(manager_);
  EXPECT_EQ(label.SetText(nullptr), -1);
  EXPECT_EQ(label.SetText("A"), 0);
  EXPECT_EQ(label.SetText("A"), 0);
  EXPECT_EQ(label.GetCaptionText(1), "A");
  label.SetText("||");
  drawn_.clear();
  int box[4] = {-7, -7, -7, -7};
  label.Draw(&box[0], &box[1], &box[2], &box[3]);
  EXPECT_TRUE(drawn_.empty());
  EXPECT_EQ(box[0], -7);

  // Rows: "Name" from the left edge, "Time" right-aligned ending 10 pixels before 300.
  Gizmo row;
  row.SetManager(manager_);
  row.SetLayer(layer_);
  row.SetPage(home_);
  row.SetAttributeSet(set_.get());
  row.SetRect(200, 220, 50, 750);
  row.SetCaptionText(1, "Name\tTime");
  row.SetCaptionText(2, "0 200R10 300");
  drawn_.clear();
  EXPECT_EQ(DrawRowColumns(row), 0);
  ASSERT_EQ(drawn_.size(), 2u);
  EXPECT_EQ(drawn_[0].text, "Name");
  EXPECT_EQ(drawn_[0].x, 50);
  EXPECT_EQ(drawn_[1].text, "Time");
  EXPECT_NEAR(drawn_[1].x + Width("F1", "Time"), 50 + 290, 1);
  // A second column starting left of the first ends the row with -1 before drawing it.
  row.SetCaptionText(1, "A\tB");
  row.SetCaptionText(2, "200 100");
  drawn_.clear();
  EXPECT_EQ(DrawRowColumns(row), -1);
  EXPECT_TRUE(drawn_.empty());
  // Places beyond int's range (a chat line's text lands in these rows) are held within 2^20
  // pixels: the first column runs to 2^20 past its right gap, the second, starting there,
  // lies right of the row and ends it.
  row.SetCaptionText(1, "A\tB");
  row.SetCaptionText(2, "-99999999999 2147483647R-2147483648");
  drawn_.clear();
  EXPECT_EQ(DrawRowColumns(row), -1);
  ASSERT_EQ(drawn_.size(), 1u);
  EXPECT_EQ(drawn_[0].text, "A");
  EXPECT_EQ(drawn_[0].x, 50 - (1 << 20));
}

TEST_F(ToolkitWidgets, PicturesFillThePlaceholderOrTakeTheFramesSize) {
  fe_.Put("pic.tga", WriteTga(ArgbPicture(64, 32, 0xFF204080), 32, false));
  std::vector<uint32_t> fills;
  ScreenFill::SetObserver([&](float, float, float, float, uint32_t colour) { fills.push_back(colour); });
  struct Case {
    int width, height;
    size_t fillsExpected;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{50, 40, 1}, Case{50, 0, 0}}) {
    Generic_Static_Picture picture;
    picture.SetManager(manager_);
    picture.SetRect(10, 10 + c.height, 20, 20 + c.width);
    fills.clear();
    int box[4] = {};
    picture.Draw(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(fills.size(), c.fillsExpected) << c.width << " x " << c.height;
    if (!fills.empty()) {
      EXPECT_EQ(fills[0], Generic_Static_Picture::kPlaceholderColour);
    }
    EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}), (std::vector<int>{10, 10 + c.height, 20, 20 + c.width}));
    picture.OnFrame();
    EXPECT_TRUE(picture.HasNoPicture());
  }
  set_->Frames().AddFrame(4, 28, 8, 48, "pic.tga", false, false, nullptr);
  Generic_Static_Picture picture;
  picture.SetManager(manager_);
  picture.SetAttributeSet(set_.get());
  picture.SetRect(100, 300, 100, 300);
  picture.FinishLoad();
  fills.clear();
  int box[4] = {};
  picture.Draw(&box[0], &box[1], &box[2], &box[3]);
  EXPECT_TRUE(fills.empty());
  EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}), (std::vector<int>{100, 124, 100, 140}));
  EXPECT_EQ(picture.Width(), 40);
  EXPECT_EQ(picture.Height(), 24);
  picture.OnFrame();
  EXPECT_FALSE(picture.HasNoPicture());
}

TEST_F(ToolkitWidgets, AnimationsStayOnEntryZeroAndPickTheirFonts) {
  fe_.Put("pic.tga", WriteTga(ArgbPicture(64, 16, 0xFF204080), 32, false));
  AttributeFrame* entry = set_->Frames().AddFrame(0, 16, 0, 16, "pic.tga", false, false, nullptr);
  set_->Frames().AddFrame(0, 16, 16, 32, "pic.tga", false, false, entry);
  Generic_Animation anim;
  anim.SetManager(manager_);
  anim.SetLayer(layer_);
  anim.SetPage(home_);
  anim.SetAttributeSet(set_.get());
  anim.SetRect(10, 40, 10, 200);
  anim.SetCaptionText(1, "Go");
  manager_->AdvanceClock(0.04f);
  anim.Update();
  EXPECT_GT(anim.GetAnimationTime(), 0.0f);
  anim.SetState(Gizmo::kNormal);  // the same state keeps the time
  EXPECT_GT(anim.GetAnimationTime(), 0.0f);
  anim.SetState(Gizmo::kOver);    // another starts entry 0 again
  EXPECT_EQ(anim.GetState(), Gizmo::kNormal);
  EXPECT_EQ(anim.GetAnimationTime(), 0.0f);
  EXPECT_EQ(anim.OnMouseDown(), -1);
  EXPECT_EQ(anim.OnMouseUp(), -1);

  struct Case {
    int32_t state;
    bool disabled;
    const char* font;
  };
  for (const Case& c : {Case{0, false, "F1"}, Case{0, true, "F2"}, Case{1, false, "F2"}, Case{4, false, "F2"}}) {
    anim.Gizmo::SetState(c.state);
    anim.Gizmo::SetDisabled(c.disabled);
    manager_->SetCurrentFont("F3");
    int box[4] = {};
    anim.Draw(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(Font(), c.font) << "state " << c.state << " disabled " << c.disabled;
  }
}

TEST(ToolkitFactoryRows, MakeTheButtonsLabelsPicturesAndAnimations) {
  std::unique_ptr<Gizmo> normal(GizmoFactory::CreateGizmo(nullptr, "generic_button_normal"));
  EXPECT_NE(dynamic_cast<Generic_Button_Normal*>(normal.get()), nullptr);
  EXPECT_EQ(dynamic_cast<Generic_Button_Toggle*>(normal.get()), nullptr);
  std::unique_ptr<Gizmo> toggle(GizmoFactory::CreateGizmo(nullptr, "Generic_Button_Toggle"));
  auto* t = dynamic_cast<Generic_Button_Toggle*>(toggle.get());
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->IsInverted());
  EXPECT_EQ(t->GetOwnValue(), 0u);
  const std::pair<const char*, int32_t> labels[] = {{"Generic_Text_Align_Left", TextLabel::kLeft},
                                                    {"Generic_Text_Align_Center", TextLabel::kCentre},
                                                    {"Generic_Text_Align_Right", TextLabel::kRight}};
  for (const auto& [name, alignment] : labels) {
    std::unique_ptr<Gizmo> g(GizmoFactory::CreateGizmo(nullptr, name));
    auto* label = dynamic_cast<TextLabel*>(g.get());
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->GetAlignment(), alignment);
    EXPECT_EQ(label->GetMaximumWidth(), -1);
  }
  std::unique_ptr<Gizmo> picture(GizmoFactory::CreateGizmo(nullptr, "Generic_Static_Picture"));
  EXPECT_NE(dynamic_cast<Generic_Static_Picture*>(picture.get()), nullptr);
  std::unique_ptr<Gizmo> anim(GizmoFactory::CreateGizmo(nullptr, "Generic_Animation"));
  ASSERT_NE(dynamic_cast<Generic_Animation*>(anim.get()), nullptr);
  EXPECT_EQ(anim->GetState(), Gizmo::kNormal);
}

}  // namespace
