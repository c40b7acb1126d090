// The text box (a wrapped file that scrolls under a held mouse) and the text input box (the
// one-line field with its filters, password display, caret and commit), on the headless
// front end with fixed-width word fonts and a fixed keyboard layout.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/app_screen_manager.h"
#include "frontend/screens/run_front_end.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/typed_keys.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "frontend/toolkit/text_box.h"
#include "frontend/toolkit/text_input_box.h"
#include "platform/input/input_layer.h"
#include "presentation/screen_item.h"
#include "shell/input_devices.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_front_end.h"

namespace {

using typed_keys::Codes;
constexpr auto TextTestLayout = typed_keys::Layout;

// An input box that records its commits and the text each one saw.
class CommitBox : public Generic_Text_InputBox {
 public:
  using Generic_Text_InputBox::Generic_Text_InputBox;
  void OnCommit() override { commits.push_back(GetText()); }
  std::vector<std::string> commits;
};

// A manager on the headless front end (800 x 600) with the fixed-width font F1 (every
// glyph as wide, the blank narrower) and a layer with a page "HOME"; the test layout
// in place and the drawn texts recorded.
class TextWidgetsTest : public WidgetFixture {
 protected:
  void SetUp() override {
    fe_.Put("F1.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
    manager_ = &fe_.MakeManager<TestScreenManager>();
    ASSERT_TRUE(manager_->AddFont("F1"));
    set_ = std::make_unique<AttributeSet>(manager_);
    set_->SetFont(1, "F1");
    page_ = AddFullScreenPage(*manager_, "HOME");
    layer_ = page_->GetLayer();
    input::SetLayoutLookup(TextTestLayout);
    ObserveText();
  }
  void TearDown() override {
    WidgetFixture::TearDown();
    input::SetLayoutLookup(nullptr);
  }

  // Takes the gizmo into the page over (left, top) to (left + w, top + h), positions 0 and
  // 1 at its corners.
  template <class Kind>
  Kind* Add(Kind* gizmo, int left, int top, int w, int h) {
    gizmo->SetRect(top, top + h, left, left + w);
    gizmo->Positions().Append(0, 0);
    gizmo->Positions().Append(uint16_t(w), uint16_t(h));
    gizmo->SetAttributeSet(set_.get());
    manager_->AddPageGizmo(gizmo, layer_, page_);
    gizmo->FinishLoad();
    return gizmo;
  }
  std::vector<DrawnText> DrawOnly(Gizmo& g) {
    drawn_.clear();
    g.Draw(nullptr, nullptr, nullptr, nullptr);
    return drawn_;
  }
  int Width(const char* text) const { return TextWidth(*manager_, "F1", text); }
  int LineHeight() const { return TextHeight(*manager_, "F1"); }

  Page* page_ = nullptr;
};

// --- The input box's filters -------------------------------------------------------------------

TEST_F(TextWidgetsTest, FiltersByMode) {
  struct Case {
    int mode;
    const char* before;  // the text already held
    int c;
    bool taken;
  };
  const Case cases[] = {
      // File names: no leading blank, no path or extension characters.
      {1, "", ' ', false},
      {1, "a", ' ', true},
      {1, "a", '.', false},
      {1, "a", '\\', false},
      {1, "a", '/', false},
      {1, "a", ':', false},
      {1, "", 'a', true},
      {1, "a", '|', false},
      // Network addresses: digits, letters, "." and ":" only.
      {2, "", '1', true},
      {2, "", 'Z', true},
      {2, "1", '.', true},
      {2, "1", ':', true},
      {2, "1", '-', false},
      {2, "1", ' ', false},
      {2, "1", 130, false},
      // Anything printable: "|", controls and the last three bytes refused.
      {0, "", '|', false},
      {0, "", 253, false},
      {0, "", 255, false},
      {0, "", 252, true},
      {0, "", 31, false},
      {0, "", ' ', true},
      {0, "", '~', true},
      {7, "", '-', true},  // an unknown mode filters as mode 0
  };
  for (const Case& c : cases) {
    Generic_Text_InputBox box(nullptr, nullptr, 0, false, c.mode, false);
    box.SetText(c.before);
    EXPECT_EQ(box.AcceptChar(c.c), c.taken) << "mode " << c.mode << " after \"" << c.before << "\" char " << c.c;
  }

  // Typed and set texts go through the same filter: refused characters are dropped when
  // typed and cut a set text short.
  struct Typed {
    int mode;
    const char* typed;
    const char* kept;
  };
  for (const Typed& t : {Typed{1, " a b", "a b"}, Typed{1, "a.b", "ab"}, Typed{1, "a\\b/c:d", "abcd"},
                         Typed{2, "192.168.0.7:27015", "192.168.0.7:27015"}, Typed{2, "10-4", "104"}}) {
    Generic_Text_InputBox box(nullptr, nullptr, 0, false, t.mode, false);
    box.HandleKeys(Codes(t.typed).data(), int(Codes(t.typed).size()));
    EXPECT_STREQ(box.GetText(), t.kept) << t.typed;
    // The window system's typed text goes through the same filter, in the order typed.
    Generic_Text_InputBox typed(nullptr, nullptr, 0, false, t.mode, false);
    typed.HandleTypedText(t.typed, static_cast<int>(std::strlen(t.typed)));
    EXPECT_STREQ(typed.GetText(), t.kept) << "typed text " << t.typed;
  }
  Generic_Text_InputBox address(nullptr, nullptr, 0, false, 2, false);
  EXPECT_EQ(address.SetText("192.168.0.7:27015"), 0);
  EXPECT_STREQ(address.GetText(), "192.168.0.7:27015");
  EXPECT_EQ(address.SetText("10.0.0.1-2"), 0);
  EXPECT_STREQ(address.GetText(), "10.0.0.1");
}

// --- Editing ----------------------------------------------------------------------------------

TEST_F(TextWidgetsTest, EditsWithinItsLimits) {
  const uint16_t a = 30, shiftA = kKeyModShift | 30, backspace = 14;
  struct Case {
    const char* what;
    std::function<void(Generic_Text_InputBox&)> setUp;
    std::vector<uint16_t> codes;
    int result;
    std::string text;
  };
  const std::string x300(300, 'x');
  const Case cases[] = {
      {"SetMaxLength(256) is ignored", [](auto& b) { b.SetMaxLength(256); }, {}, 0, ""},
      {"SetMaxLength(0) refuses every character", [](auto& b) { b.SetMaxLength(0); }, {a, a, a}, 1, ""},
      {"SetText of 300 characters keeps 255", [&](auto& b) { b.SetText(x300.c_str()); }, {}, 0, std::string(255, 'x')},
      {"typing fills the own buffer to 256", [&](auto& b) { b.SetText(x300.c_str()); }, {a, a}, 1,
       std::string(255, 'x') + "a"},
      {"SetText stops at the first refused character", [](auto& b) { b.SetText("ab|c"); }, {}, 0, "ab"},
      {"Backspace at the start does nothing", [](auto&) {}, {backspace, backspace}, 1, ""},
      {"Backspace removes the last character", [](auto& b) { b.SetText("abc"); }, {backspace}, 1, "ab"},
      {"keypad *, - and + are ignored", [](auto& b) { b.SetText("1"); }, {55, 74, 78}, 0, "1"},
      {"A types a, Shift+A types A", [](auto&) {}, {a, shiftA}, 1, "aA"},
      {"Ctrl+Enter is a character the filter refuses", [](auto& b) { b.SetText("q"); },
       {uint16_t(kKeyModCtrl | 28)}, 0, "q"},
      {"a width sample takes back the character that makes the text wider",
       [](auto& b) { b.SetWidthSample("MMMM"); }, Codes("abcdef"), 1, "abcd"},
      {"no keys while keys are not accepted", [](auto& b) { b.SetAcceptKeys(false); }, {a, 1, 28}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* box = Add(new CommitBox(), 100, 100, 300, 20);
    c.setUp(*box);
    EXPECT_EQ(box->HandleKeys(c.codes.data(), int(c.codes.size())), c.result);
    EXPECT_EQ(box->GetText(), c.text);
    EXPECT_EQ(box->GetCaret(), int(c.text.size()));
    EXPECT_TRUE(box->commits.empty());
  }
  Generic_Text_InputBox fresh;
  fresh.SetMaxLength(256);
  EXPECT_EQ(fresh.GetMaxLength(), 256);
  fresh.SetMaxLength(-1);
  EXPECT_EQ(fresh.GetMaxLength(), 256);
  fresh.SetMaxLength(255);
  EXPECT_EQ(fresh.GetMaxLength(), 255);
  EXPECT_EQ(fresh.SetText(nullptr), -1);
  EXPECT_EQ(fresh.SetText(""), -1);  // equal to the current text
}

// A caller's buffer of eight bytes (on the heap, so a write past it is caught): seven
// characters typed, the terminator in its last byte, nothing beyond.
TEST_F(TextWidgetsTest, TypingNeverWritesPastACallersBuffer) {
  std::unique_ptr<char[]> buffer(new char[8]);
  std::memset(buffer.get(), 'z', 8);  // no terminator: the field makes one
  Generic_Text_InputBox box;
  EXPECT_FALSE(box.SetBuffer(nullptr, 8));
  EXPECT_FALSE(box.SetBuffer(buffer.get(), 0));
  EXPECT_FALSE(box.SetBuffer(buffer.get(), 8));
  EXPECT_EQ(box.GetMaxLength(), 8);
  EXPECT_EQ(box.GetText(), buffer.get());
  EXPECT_STREQ(buffer.get(), "");  // BeginEdit(true) emptied it
  const std::vector<uint16_t> codes = Codes("abcdefghij");
  EXPECT_EQ(box.HandleKeys(codes.data(), int(codes.size())), 1);
  EXPECT_STREQ(buffer.get(), "abcdefg");
  EXPECT_EQ(box.SetText("0123456789"), 0);
  EXPECT_STREQ(buffer.get(), "0123456");
  // An initial text of the constructor is kept only when shorter than the length given.
  Generic_Text_InputBox shorter(nullptr, "abc", 4, false, 0, false);
  EXPECT_STREQ(shorter.GetText(), "abc");
  EXPECT_STREQ(shorter.GetInitialText(), "abc");
  EXPECT_EQ(shorter.GetMaxLength(), 4);
  Generic_Text_InputBox equal(nullptr, "abcd", 4, false, 0, false);
  EXPECT_STREQ(equal.GetText(), "");
  EXPECT_STREQ(equal.GetInitialText(), "");
}

// --- Ending an entry -----------------------------------------------------------------------------

TEST_F(TextWidgetsTest, EnterEscapeAndTheFocusCommit) {
  const uint16_t enter = 28, escape = 1;
  auto* keep = Add(new CommitBox(nullptr, nullptr, 0, false, 0, true), 100, 100, 300, 20);
  auto* field = Add(new CommitBox(), 100, 140, 300, 20);

  // A press makes the field the manager's text-input gizmo and starts editing.
  EXPECT_EQ(field->OnMouseDown(), 0);
  EXPECT_EQ(manager_->GetTextInputGizmo(), field);
  EXPECT_TRUE(field->IsEditing());
  EXPECT_EQ(field->OnMouseUp(), 0);
  std::vector<uint16_t> codes = Codes("abc");
  codes.push_back(enter);
  EXPECT_EQ(field->OnKeys(int(codes.size()), codes.data()), true);
  EXPECT_EQ(field->commits, std::vector<std::string>{"abc"});  // once
  EXPECT_FALSE(field->IsEditing());
  EXPECT_EQ(manager_->GetTextInputGizmo(), nullptr);
  EXPECT_STREQ(field->GetText(), "abc");

  // Escape empties the text and ends editing; the commit sees the empty text.
  field->OnMouseDown();
  codes = Codes("xy");
  codes.push_back(escape);
  EXPECT_EQ(field->HandleKeys(codes.data(), int(codes.size())), 1);
  EXPECT_EQ(field->commits, (std::vector<std::string>{"abc", ""}));
  EXPECT_FALSE(field->IsEditing());
  EXPECT_EQ(manager_->GetTextInputGizmo(), nullptr);

  // Keeping the edit on Enter: a commit and still editing, with the text.
  keep->OnMouseDown();
  codes = Codes("hello");
  codes.push_back(enter);
  keep->HandleKeys(codes.data(), int(codes.size()));
  EXPECT_EQ(keep->commits, std::vector<std::string>{"hello"});
  EXPECT_TRUE(keep->IsEditing());
  EXPECT_STREQ(keep->GetText(), "hello");
  EXPECT_EQ(manager_->GetTextInputGizmo(), keep);
  keep->OnFrame();
  EXPECT_TRUE(keep->IsEditing());
  EXPECT_EQ(keep->commits.size(), 1u);

  // A press on another field moves the focus: the first stops editing at its next frame and
  // commits once.
  field->OnMouseDown();
  EXPECT_EQ(manager_->GetTextInputGizmo(), field);
  keep->OnFrame();
  EXPECT_FALSE(keep->IsEditing());
  EXPECT_EQ(keep->commits, (std::vector<std::string>{"hello", "hello"}));
  keep->OnFrame();
  EXPECT_EQ(keep->commits.size(), 2u);
  field->OnFrame();
  EXPECT_TRUE(field->IsEditing());

  // Keys reach the field through the manager's frame only while it is the text-input gizmo.
  ASSERT_EQ(manager_->GoToPage("HOME", false), 1);
  field->SetText("");
  ASSERT_TRUE(fe_.PressKey(30, {HeadlessFrontEnd::kScanLeftShift}));
  fe_.Step();
  EXPECT_STREQ(field->GetText(), "A");
  EXPECT_STREQ(keep->GetText(), "hello");
}

// Where the window system sends typed text, the field takes that text in the order typed
// (keys pressed within one frame come in scan-code order and would type "axb" for "bax"); the
// keys that typed it type nothing more, and the frame's editing keys follow its text.
TEST_F(TextWidgetsTest, TypedTextReachesTheFieldInTheOrderTyped) {
  const uint16_t backspace = 14;
  auto* field = Add(new CommitBox(), 100, 140, 300, 20);
  ASSERT_EQ(manager_->GoToPage("HOME", false), 1);
  field->OnMouseDown();
  field->OnMouseUp();
  ASSERT_EQ(manager_->GetTextInputGizmo(), field);
  fe_.SetTextEvents(true);
  for (uint16_t code : Codes("bax")) ASSERT_TRUE(fe_.PressKey(code));
  ASSERT_TRUE(fe_.PressKey(backspace));
  ASSERT_TRUE(fe_.TypeText("bax"));
  fe_.Step();
  EXPECT_STREQ(field->GetText(), "ba");
}

// --- Drawing -------------------------------------------------------------------------------------

TEST_F(TextWidgetsTest, ShowsStarsCaretAndTheEndOfALongText) {
  auto* box = Add(new Generic_Text_InputBox(nullptr, nullptr, 0, true, 0, false), 100, 100, 300, 20);
  box->SetText("abc");
  std::vector<DrawnText> drawn = DrawOnly(*box);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "***");
  EXPECT_EQ(drawn[0].x, 100);
  box->SetEditing(true);
  drawn = DrawOnly(*box);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "***_");
  box->SetCaretEnabled(false);
  EXPECT_EQ(DrawOnly(*box)[0].text, "***");

  // A text wider than the field: its front is dropped until the rest and the caret fit.
  box->SetPassword(false);
  box->SetCaretEnabled(true);
  const std::string text = "the quick brown fox jumps over the lazy dog again and again";
  box->SetText(text.c_str());
  ASSERT_GT(Width((text + "_").c_str()), 300);
  drawn = DrawOnly(*box);
  ASSERT_EQ(drawn.size(), 1u);
  const std::string& shown = drawn[0].text;
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.back(), '_');
  EXPECT_EQ(text.substr(text.size() - (shown.size() - 1)), shown.substr(0, shown.size() - 1));
  EXPECT_LE(Width(shown.c_str()), 300);
  EXPECT_GT(Width(("n" + shown).c_str()), 300);  // one character more would not fit
  int top = 0, bottom = 0, left = 0, right = 0;
  box->Draw(&top, &bottom, &left, &right);
  EXPECT_EQ(top, 100);
  EXPECT_EQ(bottom, 120);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 400);
  // An empty field not editing draws nothing.
  box->SetEditing(false);
  box->SetText("");
  EXPECT_TRUE(DrawOnly(*box).empty());
}

// --- The text box -------------------------------------------------------------------------------

TEST_F(TextWidgetsTest, TextBoxWrapsAlignsScrollsAndShowsNothingForAMissingFile) {
  const int h = LineHeight();
  ASSERT_GT(h, 0);
  // Wide enough for "gamma delta" but for no three of the words.
  const int width = Width("gamma delta") + 2;
  for (const char* wide : {"alpha beta gamma", "zeta eta theta", "theta iota kappa"}) {
    ASSERT_GT(Width(wide), width) << wide;
  }
  const std::string story = "alpha beta gamma delta\r\nepsilon\n\nzeta eta theta iota kappa";
  fe_.Put("Options/story.txt", std::vector<uint8_t>(story.begin(), story.end()));
  auto* box = Add(new Generic_Text_Box(), 100, 100, width, h * 4 + h / 2);
  box->SetCaptionText(1, "story.txt");
  box->Bind();
  const std::vector<std::string> expected = {"alpha beta", "gamma delta", "epsilon", "",
                                             "zeta eta", "theta iota", "kappa"};
  EXPECT_EQ(box->Lines(), expected);
  EXPECT_EQ(box->GetLinesPerView(), 4);

  // Four lines fit; the fifth would pass the bottom and sets the overflow flag.
  std::vector<DrawnText> drawn = DrawOnly(*box);
  ASSERT_EQ(drawn.size(), 3u);  // the empty fourth line draws nothing
  EXPECT_TRUE(box->HasOverflow());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(drawn[i].text, expected[i]);
    EXPECT_EQ(drawn[i].x, 100);
    EXPECT_EQ(drawn[i].y, 100 + int(i) * h);
  }
  // Alignment: exactly "c" centres, exactly "r" right-aligns, anything else is left.
  struct Align {
    const char* style;
    int x;  // of "epsilon"
  };
  const int w = Width("epsilon");
  for (const Align& a : {Align{"c", 100 + (width - w) / 2}, Align{"r", 100 + width - w}, Align{"R", 100},
                         Align{"C", 100}, Align{"cc", 100}}) {
    box->SetCaptionText(2, a.style);
    drawn = DrawOnly(*box);
    ASSERT_EQ(drawn.size(), 3u) << a.style;
    EXPECT_NEAR(drawn[2].x, a.x, 1) << a.style;
  }
  box->SetCaptionText(2, "");

  // Scrolling: only while pressed; 11 pixels up in a frame is a line on, 10 is nothing;
  // down goes back; the first line stops at count - lines per view / 2.
  box->OnFrame();
  EXPECT_EQ(box->GetFirstLine(), 0);
  manager_->SetMousePosition(150, 300);
  EXPECT_EQ(box->OnMouseDown(), 0);
  EXPECT_TRUE(box->IsPressed());
  struct Move {
    int y;
    int first;
  };
  for (const Move& m : {Move{290, 0}, Move{279, 1}, Move{269, 1}, Move{250, 2}, Move{270, 1}, Move{200, 2},
                        Move{150, 3}, Move{100, 4}, Move{50, 5}, Move{0, 5}, Move{300, 4}}) {
    manager_->SetMousePosition(150, m.y);
    box->OnFrame();
    EXPECT_EQ(box->GetFirstLine(), m.first) << "to y " << m.y;
  }
  EXPECT_EQ(box->OnMouseUp(), 0);
  manager_->SetMousePosition(150, 0);
  box->OnFrame();
  EXPECT_EQ(box->GetFirstLine(), 4);
  // From line 4 on the three lines left fit: no overflow, and no scrolling even when pressed.
  DrawOnly(*box);
  EXPECT_FALSE(box->HasOverflow());
  box->OnMouseDown();
  manager_->SetMousePosition(150, 500);
  box->OnFrame();
  EXPECT_EQ(box->GetFirstLine(), 4);

  // A missing file: no lines, nothing drawn.
  box->SetCaptionText(1, "missing.txt");
  box->SetFirstLine(0);
  box->Bind();
  EXPECT_TRUE(box->Lines().empty());
  EXPECT_TRUE(DrawOnly(*box).empty());
  EXPECT_FALSE(box->HasOverflow());
}

// A word wider than the box stands alone on its line; a file longer than the bound is cut.
TEST_F(TextWidgetsTest, TextBoxKeepsLongWordsAndBoundsItsFile) {
  auto* box = Add(new Generic_Text_Box(), 100, 100, Width("abc def") + 1, 200);
  box->Wrap("abc supercalifragilistic def");
  EXPECT_EQ(box->Lines(), (std::vector<std::string>{"abc", "supercalifragilistic", "def"}));
  box->Wrap("supercalifragilistic");
  EXPECT_EQ(box->Lines(), std::vector<std::string>{"supercalifragilistic"});

  std::string huge(Generic_Text_Box::kMaxFileBytes + 100, 'q');
  huge.replace(Generic_Text_Box::kMaxFileBytes - 1, 2, "\nZ");
  fe_.Put("Options/huge.txt", std::vector<uint8_t>(huge.begin(), huge.end()));
  box->SetCaptionText(1, "huge.txt");
  box->Bind();
  ASSERT_EQ(box->Lines().size(), 1u);
  EXPECT_EQ(box->Lines()[0].size(), Generic_Text_Box::kMaxFileBytes - 1);
}

TEST_F(TextWidgetsTest, TheFactoryMakesBothKinds) {
  std::unique_ptr<Gizmo> textBox(GizmoFactory::CreateGizmo(nullptr, "GENERIC_TEXT_BOX"));
  EXPECT_NE(dynamic_cast<Generic_Text_Box*>(textBox.get()), nullptr);
  std::unique_ptr<Gizmo> made(GizmoFactory::CreateGizmo(nullptr, "Generic_Text_InputBox"));
  auto* input = dynamic_cast<Generic_Text_InputBox*>(made.get());
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->GetMaxLength(), 256);
  EXPECT_STREQ(input->GetText(), "");
  EXPECT_FALSE(input->IsPassword());
  EXPECT_FALSE(input->GetKeepEditOnEnter());
  EXPECT_EQ(input->GetFilterMode(), 0);
  EXPECT_TRUE(input->GetRestoreOnEdit());
  EXPECT_TRUE(input->IsCaretEnabled());
  EXPECT_TRUE(input->GetAcceptKeys());
}

// The demo installation's OPTIONS page: the text box shows the generated credits file
// wrapped to its width, and the field takes a name typed after a click, Enter ending it.
TEST(DemoTextWidgets, TheOptionsPageShowsTheCreditsAndTakesAName) {
  HeadlessFrontEnd fe(800, 600, HeadlessFrontEnd::Installation::kDemoCopy);
  ASSERT_TRUE(fe.DemoCopied());
  const std::string written = demo_front_end::CreditsText();
  std::ifstream file(fe.OptionsPath(demo_front_end::kCreditsFile), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), written);
  QuickFrontEndStarts quick(fe.Folder().Path() + "/");
  input::SetLayoutLookup(TextTestLayout);
  int frame = 0;
  fe.SetFrame([&] { RunFrontEnd(frame++, false); });
  const auto click = [&](int x, int y) {
    fe.MousePress(x, y);
    fe.Step();
    fe.MouseRelease(x, y);
    fe.Step();
  };
  fe.Step();
  AppScreenManager* manager = GetFrontEndManager();
  ASSERT_NE(manager, nullptr);
  click(400, 316);  // Options
  ASSERT_STREQ(manager->GetCurrentPageName(), "OPTIONS");

  auto* credits = dynamic_cast<Generic_Text_Box*>(manager->FindGizmo("CREDITS"));
  ASSERT_NE(credits, nullptr);
  ASSERT_GT(credits->Lines().size(), 3u);
  EXPECT_EQ(credits->Lines()[0], "About this demo");
  EXPECT_EQ(credits->Lines()[1], "");
  const int width = credits->GetX1() - credits->GetX0();
  for (const std::string& line : credits->Lines()) {
    if (line.find(' ') == std::string::npos) continue;  // a single word may be wider
    EXPECT_LE(TextWidth(*manager, "2003Tri14", line.c_str()), width) << line;
  }
  EXPECT_TRUE(credits->HasOverflow());  // the file is longer than the box

  auto* name = dynamic_cast<Generic_Text_InputBox*>(manager->FindGizmo("PLAYER NAME"));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(name->GetAttributeEntry(0), nullptr);
  click(300, 514);
  EXPECT_EQ(manager->GetTextInputGizmo(), name);
  EXPECT_TRUE(name->IsEditing());
  ASSERT_TRUE(fe.PressKey(30, {HeadlessFrontEnd::kScanLeftShift}));
  fe.Step();
  ASSERT_TRUE(fe.PressKey(48));
  fe.Step();
  ASSERT_TRUE(fe.PressKey(28));
  fe.Step();
  EXPECT_STREQ(name->GetText(), "Ab");
  EXPECT_FALSE(name->IsEditing());
  EXPECT_EQ(manager->GetTextInputGizmo(), nullptr);

  fe.SetFrame([&] { RunFrontEnd(frame++, true); });
  fe.Step();
  fe.SetFrame(nullptr);
  input::SetLayoutLookup(nullptr);
}

}  // namespace
