// The screen-description reader: a full description written by the tools' writer read back,
// the line rules as a table of small descriptions, the fatal errors and their log, the
// pacing of Load (clock, floor, title, movies) and the gizmo factory.
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/timer/tests/fake_tick_clock.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/random.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/osc_writer.h"

namespace {

// A gizmo kind of the tests: it keeps the lines of its CUSTOMDATA block.
class OscTestGizmo : public Gizmo {
 public:
  std::vector<std::string> custom;
  // Reads on from the reader's current place until the input ends or the line that closes the
  // block has been taken, so the caller resumes after the block. Lines are kept exactly as the
  // reader holds them, which lets the full-description test compare them case and quotes included.
  bool ReadCustomData(OscReader* reader) override {
    while (reader->NextLine() && !reader->EndsBlock()) {
      // The block's opening brace arrives as an ordinary line. Kept, it would become the first
      // entry of custom and upset the exact comparison with the two lines that were written.
      if (std::strcmp(reader->Line(), "{") == 0) continue;
      custom.push_back(reader->Line());
    }
    return true;
  }
};

// A manager whose application factory makes test gizmos for "APP_TEST", hands out one shared
// gizmo for "APP_UNIQUE_SHARED" and, when asked to, claims "Generic_Slider".
class OscTestManager : public TestScreenManager {
 public:
  std::string layout;
  bool claimSlider = false;
  // Made at the first request and handed out again by the same address later. The manager holds a
  // plain pointer and does not delete it, so whoever receives the gizmo owns it.
  OscTestGizmo* shared = nullptr;
  std::vector<std::string> asked;

  const char* GetLayoutFile() const override { return layout.c_str(); }
  // Null means that the application does not know the type, and the factory then goes on to its
  // own generic kinds. Type names compare without regard to case, as descriptions may spell them
  // either way.
  Gizmo* CreateGizmo(const char* type) override {
    asked.push_back(type);
    if (strcasecmp(type, "APP_TEST") == 0) return new OscTestGizmo();
    if (claimSlider && strcasecmp(type, "Generic_Slider") == 0) return new OscTestGizmo();
    if (strcasecmp(type, "APP_UNIQUE_SHARED") == 0) {
      if (shared == nullptr) shared = new OscTestGizmo();
      return shared;
    }
    return nullptr;
  }
};

// Binds a manager, its reader and the temporary folder together, with recorders in place of the
// clock, sleep, movies and title. Members initialise in the order they are declared, and the order
// matters: the options folder is saved, then changed, and the manager is built after that.
struct OscReaderFixture : ToolkitFixture {
  std::string savedOptions = GetConfig().GetOptionsDir();
  // The comma expression is a way to run SetOptionsDir among the member initialisers, after the
  // old folder has been saved and before the manager exists. The flag itself is simply true.
  bool optionsSet = (GetConfig().SetOptionsDir((folder.Path() + "/").c_str()), true);
  OscTestManager manager;
  FakeTickClock clock;
  std::vector<int> sleeps;
  std::vector<std::string> movies;
  std::vector<std::string> events;  // title and first-line order
  // The first-load flag is static, hence shared by all readers of the process. It is saved here,
  // cleared in the constructor and put back in the destructor, so that one test's loads do not
  // alter the next test's.
  bool savedFirstLoad = OscReader::IsFirstLoad();

  OscReaderFixture() {
    manager.layout = folder / "optionsLayout.osc";
    OscReader::Services& s = manager.GetOscReader().GetServices();
    s.clock = &clock;
    // Records the requested milliseconds and returns at once. The tests of the pacing compare the
    // list instead of waiting.
    s.sleepMs = [this](int ms) { sleeps.push_back(ms); };
    s.playMovie = [this](const char* path) {
      movies.push_back(path);
      return 0;
    };
    // Stores the reader's line number at the moment the title is called for, so an entry of
    // "title@0" shows that no line had been read by then.
    s.title = [this](ScreenManager&) { events.push_back("title@" + std::to_string(Reader().LineNumber())); };
    s.logDir = folder.Path() + "/";
    // Movies are off and the first load counts as done, so an ordinary test plays nothing. The
    // movie test turns both settings round for itself.
    s.movies = false;
    OscReader::SetFirstLoad(false);
  }
  ~OscReaderFixture() {
    // Shutdown comes first, while the recorders are still alive. They are declared after the
    // manager and so are destroyed before it, yet the hooks in its services point at them through
    // this fixture.
    manager.Shutdown();
    OscReader::SetFirstLoad(savedFirstLoad);
    GetConfig().SetOptionsDir(savedOptions.c_str());
  }

  OscReader& Reader() { return manager.GetOscReader(); }
  // A bitmap font sheet the engine's font loader reads.
  void PutFont(const std::string& name) { Put(name, WriteTga(PaintBitmapFont(), 32, false)); }
  void Write(const std::string& text) { Put("optionsLayout.osc", std::vector<uint8_t>(text.begin(), text.end())); }
  int Load() { return Reader().Load(&manager, 0, 0, 1); }
  std::string Log() {
    return test_files::ReadText(folder / "osc.err");
  }
  // Compares exactly, so a name must be given in the upper case the reader stores: "MAIN MENU",
  // not "Main Menu". Gives null when nothing of that name is registered.
  Gizmo* Registered(const char* name) {
    for (Gizmo* g : manager.RegisteredGizmos()) {
      if (g->Name() == name) return g;
    }
    return nullptr;
  }
};

// --- The full description ------------------------------------------------------------------

osc::Frame CellFrame(int cell) {
  osc::Frame f;
  f.label = "state" + std::to_string(cell);
  // Cells lie side by side, 40 wide: cell 3 starts at 120 and ends at 160. Five cells take 200 of
  // the sheet's 256 pixels.
  f.x = float(cell * 40);
  f.y = 0;
  f.w = 40;
  f.h = 20;
  f.surface = "sheet.tga";
  return f;
}

// Builds the description that the next test expects back. Most neighbouring values differ on
// purpose of the comparison, so that two swapped coordinates, sounds or offsets would show. A
// change here needs the matching change in the expectations there.
osc::Description FullDescription() {
  osc::Description d;
  osc::Font big;
  big.name = "BIGFONT";
  big.file = "big.tga";
  big.hasColour = true;
  // The four bytes come back as one value with alpha on top: 0x80, 0x10, 0x20, 0x30 read as
  // 0x80102030.
  big.a = 0x80, big.r = 0x10, big.g = 0x20, big.b = 0x30;
  big.hasScale = true;
  big.scaleX = 1.5f, big.scaleY = 0.5f;
  osc::Font small;
  small.name = "SMALLFONT";
  small.file = "small.tga";
  d.fonts = {big, small};

  osc::AttributeSet set;
  set.name = "BUTTONS";
  set.sounds[0] = "Click";
  set.sounds[1] = "Release";
  set.sounds[2] = "Focus";
  set.sounds[3] = "LostFocus";
  set.sounds[4] = "Drag";
  set.hasSize = true;
  // The fraction shows that a size is cut and not rounded: 120.9 is read back as 120.
  set.width = 120.9f, set.height = 30;
  set.hasSecondary = true;
  // These four numbers are two points, (5,6) and (70,16), and take places 0 and 1 of the set's
  // offset points. The pair (1,2) on the next line follows at place 2, which makes the count of 3.
  set.secondary[0] = 5, set.secondary[1] = 6, set.secondary[2] = 70, set.secondary[3] = 16;
  set.offsetPairs = {{1, 2}};
  // The array counts from 0 but the set's getter from 1, so fonts[0] is asked for as GetFont(1).
  // Captions and tooltips of a gizmo shift in the same way.
  set.fonts[0] = "BIGFONT";
  set.fonts[1] = "SMALLFONT";
  set.fonts[2] = "big.BMP";
  set.fonts[3] = "SMALLFONT";
  for (int cell = 0; cell < 5; ++cell) set.frames.push_back(CellFrame(cell));
  set.frames[2].animDelta = 0.2f;
  set.frames[2].animRule = 1;
  // The three sub-frames sit in the sheet's second row, at x 0, 40 and 80 with y 20. They hang on
  // frame 2 and do not add to the set's own count of five frames.
  for (int sub = 0; sub < 3; ++sub) {
    osc::Frame f = CellFrame(sub);
    f.y = 20;
    set.frames[2].subFrames.push_back(f);
  }
  d.sets = {set};

  osc::Gizmo button;
  button.type = "APP_TEST";
  button.name = "Start Button";
  button.hasPosWH = true;
  button.x = 10, button.y = 20, button.w = 100, button.h = 30;
  button.attributeSet = "BUTTONS";
  button.captions[0] = "Start Race";
  button.tooltips[0] = "Go";
  button.friends = {"QUIT BUTTON"};
  // The event names cover three cases: "click" in lower case still has to be recognised, RELEASE
  // is in the usual form, and HOVER is no event the reader knows, so its whole block has to be
  // passed over without harm to the others.
  button.actions = {
      {"click", {{"DO_PAGE", "SECOND"}, {"DO_LAYER", "POPUPS"}, {"DROP_POPUPS", ""}}},
      {"RELEASE", {{"DO_LAST_PAGE", ""}, {"EXIT_GAME", ""}, {"SIMULATECLICK", "QUIT BUTTON"}}},
      {"HOVER", {{"DO_PAGE", "NEVER"}}},
  };
  osc::Gizmo child;
  child.type = "APP_TEST";
  child.name = "Label";
  child.hasPosWH = true;
  child.x = 12, child.y = 22, child.w = 50, child.h = 10;
  child.customData = {"COLOUR=(1,2,3)", "TEXT=\"Mixed Case\""};
  button.children = {child};
  osc::Gizmo quit;
  quit.type = "APP_TEST";
  quit.name = "Quit Button";
  quit.hasPosWH = true;
  quit.x = 10, quit.y = 60, quit.w = 100, quit.h = 30;

  osc::Layer normal;
  normal.name = "Main";
  osc::Page first;
  first.name = "First";
  first.hasLocation = true;
  // The two rectangles use different orders. LOCATION is top, bottom, left, right, so this page
  // runs from 10 to 500 down and from 20 to 700 across; LOCATION2 below is x0, y0, x1, y1.
  first.location[0] = 10, first.location[1] = 500, first.location[2] = 20, first.location[3] = 700;
  first.hasLocation2 = true;
  first.location2[0] = 30, first.location2[1] = 40, first.location2[2] = 330, first.location2[3] = 240;
  first.surface = "back.tga";
  // Targets, friends and page pointers are written in upper case because names are stored that
  // way: the gizmo written as "Quit Button" is found as "QUIT BUTTON".
  first.enterTarget = "START BUTTON";
  first.escTarget = "QUIT BUTTON";
  first.gizmos = {button, quit};
  osc::Page second;
  second.name = "Second";
  // The second page refers to the first, and resolving it has to lead to the first page's object
  // itself, not to a copy of it.
  second.pagePointer = "FIRST";
  normal.pages = {first, second};
  osc::Layer modal;
  modal.type = "MODAL";
  modal.name = "Popups";
  modal.soundFocus = "PopupIn";
  osc::Page popup;
  popup.name = "Popup";
  modal.pages = {popup};
  d.layers = {normal, modal};

  // Belongs to no page and has no rectangle, which tests two things at once: the registration of a
  // top-level gizmo and the default size.
  osc::Gizmo loose;
  loose.type = "APP_TEST";
  loose.name = "Loose";
  d.gizmos = {loose};
  d.doPage = "First";
  d.loadingScreenPage = "Popup";
  d.systemFont = "SMALLFONT";
  d.disabledGizmos = {"Quit Button"};
  return d;
}

// Goes from the description through the tools' writer to text, then through the reader into the
// manager's objects. The pictures and fonts must lie in the folder before Load, since the frames
// are checked for loaded images.
TEST(OscReader, AFullDescriptionComesBackAsWritten) {
  OscReaderFixture fx;
  fx.PutPicture("sheet.tga", 256, 64);
  fx.PutPicture("back.tga", 64, 32);
  fx.PutFont("big.tga");
  fx.PutFont("small.tga");
  fx.Write(osc::Write(FullDescription()));
  ASSERT_EQ(fx.Load(), 0);
  ScreenManager& m = fx.manager;

  // Fonts and the system font.
  const ScreenManager::FontRecord* big = m.FindFont("BIGFONT");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->colour, 0x80102030u);
  EXPECT_FLOAT_EQ(big->scaleX, 1.5f);
  EXPECT_FLOAT_EQ(big->scaleY, 0.5f);
  ASSERT_NE(m.FindFont("SMALLFONT"), nullptr);
  ASSERT_NE(m.GetSystemFont(), nullptr);
  EXPECT_EQ(m.GetSystemFont()->name, "SMALLFONT");

  // The attribute set.
  AttributeSet* set = m.FindAttributeSet("buttons");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetSound(AttributeSet::kSoundClick), "Click");
  EXPECT_EQ(set->GetSound(AttributeSet::kSoundDrag), "Drag");
  EXPECT_EQ(set->Width(), 120);
  EXPECT_EQ(set->Height(), 30);
  ASSERT_EQ(set->OffsetPoints().Count(), 3);
  uint16_t a = 0, b = 0;
  set->OffsetPoints().Get(1, &a, &b);
  EXPECT_EQ(a, 70);
  EXPECT_EQ(b, 16);
  set->OffsetPoints().Get(2, &a, &b);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(set->GetFont(1), "BIGFONT");
  EXPECT_EQ(set->GetFont(3), "big");  // cut at ".BMP"
  EXPECT_EQ(set->GetFont(4), "SMALLFONT");
  ASSERT_EQ(set->FrameCount(), 5);
  for (int n = 0; n < 5; ++n) {
    const AttributeFrame* f = set->Frames().GetFrame(n);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->left, n * 40);
    EXPECT_EQ(f->right, n * 40 + 40);
    EXPECT_EQ(f->bottom, 20);
    ASSERT_NE(f->surface, nullptr);
    EXPECT_NE(f->surface->Image(), nullptr);
  }
  const AttributeFrame* animated = set->Frames().GetFrame(2);
  EXPECT_EQ(set->Frames().CountSubFrames(2), 3);
  EXPECT_FLOAT_EQ(animated->delta, 0.2f);
  EXPECT_EQ(animated->rule, 1);
  int subs = 0;
  for (const AttributeFrame* s = animated->nextSub; s != nullptr; s = s->nextSub, ++subs) {
    EXPECT_EQ(s->left, subs * 40);
    EXPECT_EQ(s->top, 20);
    EXPECT_EQ(s->index, subs);
  }
  EXPECT_EQ(subs, 3);

  // Layers and pages.
  ASSERT_EQ(m.Layers().size(), 2u);
  Layer* main = m.Layers()[0];
  Layer* popups = m.Layers()[1];
  EXPECT_EQ(main->Name(), "MAIN");
  EXPECT_EQ(main->GetType(), Layer::kNormal);
  EXPECT_EQ(popups->GetType(), Layer::kModal);
  EXPECT_EQ(popups->FocusSound(), "PopupIn");
  // The layer was given no location, so it spans the 800 x 600 screen with inclusive edges: 599
  // and 799.
  EXPECT_EQ(main->Bottom(), 599);
  EXPECT_EQ(main->Right(), 799);
  ASSERT_EQ(main->Pages().size(), 2u);
  Page* first = main->Pages()[0];
  Page* second = main->Pages()[1];
  EXPECT_EQ(first->Name(), "FIRST");
  EXPECT_EQ(first->Top(), 10);
  EXPECT_EQ(first->Bottom(), 500);
  EXPECT_EQ(first->Left(), 20);
  EXPECT_EQ(first->Right(), 700);
  EXPECT_EQ(first->GetX0(), 30);
  EXPECT_EQ(first->GetY0(), 40);
  EXPECT_EQ(first->GetX1(), 330);
  EXPECT_EQ(first->GetY1(), 240);
  ASSERT_NE(first->GetSurface(), nullptr);
  EXPECT_EQ(first->EnterTarget(), "START BUTTON");
  EXPECT_EQ(first->EscTarget(), "QUIT BUTTON");
  EXPECT_EQ(second->PagePointer(), "FIRST");
  EXPECT_EQ(second->Resolve(), first);
  EXPECT_EQ(m.GetLoadingScreenPage(), popups->Pages()[0]);
  EXPECT_STREQ(m.GetCurrentPageName(), "FIRST");

  // Gizmos.
  ASSERT_EQ(first->Gizmos().size(), 2u);
  Gizmo* button = first->Gizmos()[0];
  EXPECT_EQ(button->Name(), "START BUTTON");
  EXPECT_EQ(button->Left(), 10);
  EXPECT_EQ(button->Top(), 20);
  EXPECT_EQ(button->Right(), 110);  // POS-W-H came first: the set's size is not taken
  EXPECT_EQ(button->GetAttributeSet(), set);
  EXPECT_EQ(button->GetCaptionText(1), "Start Race");
  EXPECT_EQ(button->GetTooltip(1), "Go");
  EXPECT_STREQ(button->GetFriendName(0), "QUIT BUTTON");
  EXPECT_EQ(button->GetLayer(), main);
  EXPECT_EQ(button->GetPage(), first);
  const auto& clicks = button->Actions(Gizmo::kClick);
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(clicks[0]->type, GizmoAction::kDoPage);
  EXPECT_EQ(clicks[0]->targetName, "SECOND");
  EXPECT_EQ(clicks[1]->type, GizmoAction::kDoLayer);
  EXPECT_EQ(clicks[1]->targetName, "POPUPS");
  EXPECT_EQ(clicks[2]->type, GizmoAction::kDropPopups);
  const auto& releases = button->Actions(Gizmo::kRelease);
  ASSERT_EQ(releases.size(), 3u);
  EXPECT_EQ(releases[0]->type, GizmoAction::kDoLastPage);
  EXPECT_EQ(releases[1]->type, GizmoAction::kExitGame);
  EXPECT_EQ(releases[2]->type, GizmoAction::kSimulateClick);
  EXPECT_EQ(releases[2]->gizmoName, "QUIT BUTTON");
  EXPECT_TRUE(button->Actions(Gizmo::kFocus).empty());  // the HOVER block was dropped
  EXPECT_TRUE(button->Actions(Gizmo::kLostFocus).empty());
  ASSERT_EQ(button->ChildCount(), 1);
  auto* child = dynamic_cast<OscTestGizmo*>(button->GetChild(0));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Name(), "LABEL");
  // The right edge is the sum of position and width, 12 + 50. The child's numbers are screen
  // positions like its parent's and are not shifted by the parent's 10.
  EXPECT_EQ(child->Right(), 62);
  EXPECT_EQ(child->custom, (std::vector<std::string>{"COLOUR=(1,2,3)", "TEXT=\"Mixed Case\""}));
  Gizmo* quit = first->Gizmos()[1];
  EXPECT_TRUE(quit->IsDisabled());
  EXPECT_FALSE(button->IsDisabled());
  // The top-level gizmo is registered; without a rectangle it is 100 x 100.
  Gizmo* loose = fx.Registered("LOOSE");
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->Width(), 100);
  EXPECT_EQ(loose->Height(), 100);
}

// --- The line rules ------------------------------------------------------------------------

struct OscRuleCase {
  const char* what;
  std::string text;
  std::function<void(OscReaderFixture&)> check;
};

// Puts the SOURCE_MAS line on the given data line. The comment and the blank line at the top do
// not count as data, so for 33 there are 32 filler lines before it, and the file's physical line
// is 35.
std::string SourceMasAt(int dataLine) {
  std::string text = "// archives\n\n";
  for (int i = 1; i < dataLine; ++i) text += "SYSTEMFONT_UNUSED=" + std::to_string(i) + "\n";
  return text + "SOURCE_MAS=\"extra.mas\"\n";
}

// Each line of the body must end with a newline. Without the last one the closing brace would join
// the final value instead of standing on its own line.
std::string OneGizmo(const std::string& body) { return "GIZMO=APP_TEST\n{\n" + body + "}\n"; }

TEST(OscReader, LineRules) {
  // The entry is added once, before any case is loaded, and serves the caption case near the end
  // of the table. The other cases use captions that differ from it.
  Dictionary& dictionary = GetDictionary();
  dictionary.Add("OSC TEST CAPTION", "Translated Caption");
  const std::vector<OscRuleCase> cases = {
      {"SOURCE_MAS on the 33rd data line is opened", SourceMasAt(33),
       [](OscReaderFixture& fx) { EXPECT_EQ(fx.manager.ArchiveCount(), 1); }},
      {"SOURCE_MAS on the 34th data line is not", SourceMasAt(34),
       [](OscReaderFixture& fx) { EXPECT_EQ(fx.manager.ArchiveCount(), 0); }},
      {"a bare name is upper-cased", OneGizmo("NAME=Main Menu\n"),
       [](OscReaderFixture& fx) { EXPECT_NE(fx.Registered("MAIN MENU"), nullptr); }},
      {"a quoted name is upper-cased too", OneGizmo("NAME=\"Main Menu\"\n"),
       [](OscReaderFixture& fx) { EXPECT_NE(fx.Registered("MAIN MENU"), nullptr); }},
      {"a bare caption is upper-cased", OneGizmo("NAME=G\nCAPTION1=Start\n"),
       [](OscReaderFixture& fx) { EXPECT_EQ(fx.Registered("G")->GetCaptionText(1), "START"); }},
      {"a quoted caption keeps its case", OneGizmo("NAME=G\nCAPTION1=\"Start\"\n"),
       [](OscReaderFixture& fx) { EXPECT_EQ(fx.Registered("G")->GetCaptionText(1), "Start"); }},
      {"a caption holding } ends the block", OneGizmo("NAME=G\nCAPTION1=\"a}b\"\nCAPTION2=\"late\"\n") + "GIZMO=APP_TEST\n{\nNAME=H\n}\n",
       [](OscReaderFixture& fx) {
         // The brace inside the quotes closes G before its caption is stored, so both captions
         // stay empty. The leftover CAPTION2 and the real closing brace are then met at the top
         // level, and H shows that reading recovers from them.
         ASSERT_NE(fx.Registered("G"), nullptr);
         EXPECT_EQ(fx.Registered("G")->GetCaptionText(1), "");
         EXPECT_EQ(fx.Registered("G")->GetCaptionText(2), "");
         EXPECT_NE(fx.Registered("H"), nullptr);
       }},
      {"POSITION without a size gives 100 x 100", OneGizmo("NAME=G\nPOSITION=(30,40)\n"),
       [](OscReaderFixture& fx) {
         Gizmo* g = fx.Registered("G");
         EXPECT_EQ(g->Left(), 30);
         EXPECT_EQ(g->Top(), 40);
         EXPECT_EQ(g->Right(), 130);
         EXPECT_EQ(g->Bottom(), 140);
       }},
      {"POS-W-H truncates each sum", OneGizmo("NAME=G\nPOS-W-H=(10.7, 5, 20.6, 8)\n"),
       [](OscReaderFixture& fx) {
         // The sum is cut, not its parts: 10.7 + 20.6 = 31.3 gives 31, while cutting first would
         // give 10 + 20 = 30.
         Gizmo* g = fx.Registered("G");
         EXPECT_EQ(g->Left(), 10);
         EXPECT_EQ(g->Right(), 31);
         EXPECT_EQ(g->Top(), 5);
         EXPECT_EQ(g->Bottom(), 13);
       }},
      {"ATTRIBUTESET after WIDTH_HEIGHT keeps the size, takes the offsets",
       "ATTRIBUTESET=SET\n{\nSIZE=(300,200)\nSECONDARYOFFSET=(1,2,3,4)\nOFFSET_PAIR=(9,9)\n}\n" +
           OneGizmo("NAME=G\nPOSITION=(10,10)\nWIDTH_HEIGHT=(50,20)\nATTRIBUTESET=SET\n"),
       [](OscReaderFixture& fx) {
         // The size given earlier, 50 x 20, wins over the set's 300 x 200. The offsets are added
         // to the position: x0 is 10 + 1 and y1 is 10 + 4.
         Gizmo* g = fx.Registered("G");
         EXPECT_EQ(g->Width(), 50);
         EXPECT_EQ(g->Height(), 20);
         EXPECT_EQ(g->GetX0(), 11);
         EXPECT_EQ(g->GetY1(), 14);
       }},
      {"ATTRIBUTESET first takes the set's size",
       "ATTRIBUTESET=SET\n{\nSIZE=(300,200)\n}\n" + OneGizmo("NAME=G\nATTRIBUTESET=SET\n"),
       [](OscReaderFixture& fx) { EXPECT_EQ(fx.Registered("G")->Width(), 300); }},
      {"two font blocks of one name keep the first",
       "OPTIONSFONT=F\n{\nFILE=\"small.tga\"\nSCALE=(2,3)\n}\nOPTIONSFONT=F\n{\nFILE=\"small.tga\"\nSCALE=(5,5)\n}\n",
       [](OscReaderFixture& fx) {
         ASSERT_NE(fx.manager.FindFont("F"), nullptr);
         EXPECT_FLOAT_EQ(fx.manager.FindFont("F")->scaleX, 2.0f);
       }},
      {"a key with an empty value matches nothing", OneGizmo("NAME=G\nCAPTION1=\nCAPTION1=\"\"\nCHILD=\n"),
       [](OscReaderFixture& fx) {
         EXPECT_EQ(fx.Registered("G")->GetCaptionText(1), "");
         EXPECT_EQ(fx.Registered("G")->ChildCount(), 0);
       }},
      {"an undefined type is skipped with its nested blocks",
       "GIZMO=NO_SUCH_KIND\n{\nNAME=X\nCHILD=APP_TEST\n{\nNAME=Y\n}\n}\n" + OneGizmo("NAME=G\n"),
       [](OscReaderFixture& fx) {
         // Y lies inside the skipped block, so its inner braces have to be counted. Stopping at
         // the first closing brace would leave the outer one behind at the top level.
         EXPECT_EQ(fx.Registered("X"), nullptr);
         EXPECT_EQ(fx.Registered("Y"), nullptr);
         EXPECT_NE(fx.Registered("G"), nullptr);
         EXPECT_EQ(fx.manager.RegisteredGizmos().size(), 1u);
       }},
      {"a caption the dictionary knows is translated", OneGizmo("NAME=G\nCAPTION1=\"OSC TEST CAPTION\"\n"),
       [](OscReaderFixture& fx) { EXPECT_EQ(fx.Registered("G")->GetCaptionText(1), "Translated Caption"); }},
      {"the second request for a shared gizmo gives nothing",
       "LAYER=NORMAL\n{\nPAGE=P\n{\nNAME=P\nGIZMO=APP_TEST\n{\nNAME=HOLDER\nCHILD=APP_UNIQUE_SHARED\n{\nNAME=S\n}\n"
       "CHILD=APP_TEST\n{\nNAME=AFTER\n}\n}\nGIZMO=APP_UNIQUE_SHARED\n{\nNAME=AGAIN\nCHILD=APP_TEST\n{\nNAME=Z\n}\n}\n}\n}\n",
       [](OscReaderFixture& fx) {
         // S is taken as a child of HOLDER, and AFTER follows it as a sibling. That link marks the
         // shared gizmo as in use, so the later request yields nothing and its block is skipped
         // with Z inside. The page therefore keeps just HOLDER, with two children.
         Page* page = fx.manager.FindPage("P");
         ASSERT_NE(page, nullptr);
         ASSERT_EQ(page->Gizmos().size(), 1u);
         EXPECT_EQ(page->Gizmos()[0]->ChildCount(), 2);
         EXPECT_EQ(fx.manager.shared->Name(), "S");
         EXPECT_EQ(fx.manager.FindGizmo("Z"), nullptr);
       }},
  };
  for (const OscRuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case gives an empty manager and folder, so counts such as
    // ArchiveCount start from zero. The archive and the font are written each time, though only
    // some cases name them.
    OscReaderFixture fx;
    MasWriter mas;
    mas.WriteFile(fx.folder / "extra.mas");
    fx.PutFont("small.tga");
    fx.Write(c.text);
    ASSERT_EQ(fx.Load(), 0);
    c.check(fx);
  }
}

TEST(OscReader, ReadsTheDemoInstallationsDescription) {
  OscReaderFixture fx;
  // Its archive and pictures lie in the demo's options folder (the fixture puts the folder
  // back).
  GetConfig().SetOptionsDir((std::string(VORTREK_DEMO_DIR) + "/Options/").c_str());
  // The layout path is set by itself, as the fixture's constructor has already pointed it at the
  // temporary folder. Changing the options folder alone would not move it.
  fx.manager.layout = std::string(VORTREK_DEMO_DIR) + "/Options/optionsLayout.osc";
  ASSERT_EQ(fx.Load(), 0);
  ASSERT_EQ(fx.manager.Layers().size(), 3u);  // the pages, the popups and the forced profile popup
  EXPECT_STREQ(fx.manager.GetCurrentPageName(), "MAIN MENU");
}

TEST(OscReader, GzipAndMissingDescriptions) {
  const std::string text = OneGizmo("NAME=G\nPOS-W-H=(1,2,3,4)\n");
  {
    OscReaderFixture fx;
    const std::string path = fx.folder / "optionsLayout.osc";
    gzFile gz = gzopen(path.c_str(), "wb9");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, text.data(), unsigned(text.size()));
    gzclose(gz);
    // The file was written straight through zlib and not by the fixture's Write, so the engine's
    // file cache is emptied before Load looks for it.
    EngineCore::FlushFileCache();
    ASSERT_EQ(fx.Load(), 0);
    ASSERT_NE(fx.Registered("G"), nullptr);
    EXPECT_EQ(fx.Registered("G")->Right(), 4);
  }
  {
    OscReaderFixture fx;  // nothing written
    // A missing description is no error: Load still reports 0, the manager stays empty and no log
    // is started.
    EXPECT_EQ(fx.Load(), 0);
    EXPECT_TRUE(fx.manager.Layers().empty());
    EXPECT_TRUE(fx.manager.RegisteredGizmos().empty());
    EXPECT_FALSE(std::filesystem::exists(fx.folder / "osc.err"));
  }
}

// --- Errors --------------------------------------------------------------------------------

TEST(OscReader, AnUndefinedLayerTypeIsFatalAndLogged) {
  OscReaderFixture fx;
  std::string text = "// head\n\n// more\n";
  for (int line = 4; line < 12; ++line) text += (line % 2 != 0) ? "\n" : "// comment\n";
  text += "LAYER=FOO\n{\n}\n";
  fx.Write(text);
  try {
    fx.Load();
    FAIL() << "no fatal error";
  } catch (const ShownErrorBox& box) {
    EXPECT_EQ(box.title, "Options Error");
    EXPECT_TRUE(box.fatal);
    EXPECT_EQ(box.text, "OSC Critical Error on line 12 : \"undefined layer type FOO\"\n");
  }
  // The log holds the text of the box plus one more newline, so entries are parted by an empty
  // line.
  EXPECT_EQ(fx.Log(), "OSC Critical Error on line 12 : \"undefined layer type FOO\"\n\n");
  // The reader lives on: a second error adds to the log.
  try {
    fx.Load();
  } catch (const ShownErrorBox&) {
  }
  const std::string message = "OSC Critical Error on line 12 : \"undefined layer type FOO\"\n\n";
  EXPECT_EQ(fx.Log(), message + message);
}

TEST(OscReader, WithoutAManagerTheBoxIsTheReadersOwn) {
  ThrowingErrorBoxes boxes;
  TempFolder folder;
  OscReader reader;
  reader.GetServices().logDir = folder.Path() + "/";
  // Load without a manager just returns -1 and raises no box. The error box comes from
  // ReadOptionsObject, which needs the manager, and it bears the reader's own title in place of
  // the "Options Error" seen with one.
  EXPECT_EQ(reader.Load(nullptr, 0, 0, 1), -1);
  try {
    reader.ReadOptionsObject();
    FAIL() << "no fatal error";
  } catch (const ShownErrorBox& box) {
    EXPECT_EQ(box.title, "OSC Read Error");
    EXPECT_NE(box.text.find("Invalid Options Pointer"), std::string::npos);
  }
}

TEST(OscReader, DeepNestingIsBounded) {
  OscReaderFixture fx;
  std::string text;
  // Must stay above OscReader::kMaxNesting, or the limit is not reached and the count of levels
  // below no longer holds.
  const int depth = 40;
  text += "GIZMO=APP_TEST\n{\nNAME=L0\n";
  for (int i = 1; i <= depth; ++i) text += "CHILD=APP_TEST\n{\nNAME=L" + std::to_string(i) + "\n";
  // One closing brace for L0 and one for each of the 40 children, 41 in all. The frames below need
  // 42: the set, the frame and 40 sub-frames.
  for (int i = 0; i <= depth; ++i) text += "}\n";
  text += "ATTRIBUTESET=S\n{\nFRAME=F\n{\nPOS-W-H=(0,0,4,4)\nSURFACE=\"small.tga\"\nANIMRULE=1\n";
  for (int i = 0; i < depth; ++i) text += "SUBANIMFRAME=X\n{\nPOS-W-H=(0,0,4,4)\nSURFACE=\"small.tga\"\nANIMRULE=1\n";
  for (int i = 0; i <= depth + 1; ++i) text += "}\n";
  text += OneGizmo("NAME=AFTER\n");
  fx.PutPicture("small.tga", 8, 8);
  fx.Write(text);
  ASSERT_EQ(fx.Load(), 0);
  int levels = 0;
  for (Gizmo* g = fx.Registered("L0"); g != nullptr; g = g->ChildCount() > 0 ? g->GetChild(0) : nullptr) ++levels;
  // L0 is the outermost level and kMaxNesting more may lie inside it. Deeper blocks are dropped
  // with their contents, and AFTER proves that the braces still match up once they have been
  // skipped.
  EXPECT_EQ(levels, OscReader::kMaxNesting + 1);
  ASSERT_NE(fx.manager.FindAttributeSet("S"), nullptr);
  EXPECT_EQ(fx.manager.FindAttributeSet("S")->Frames().CountSubFrames(0), 1);
  EXPECT_NE(fx.Registered("AFTER"), nullptr);
}

// Descriptions made of random pieces of the syntax (a fixed seed) read without a fault; a
// fatal error ends an input as the error box throws.
TEST(OscReader, RandomPiecesOfSyntaxReadWithoutAFault) {
  static const char* const kPieces[] = {
      "{\n", "}\n", "\n", "\"", "=", "(1,2,3,4)", "(-5.5,1e9)", "GIZMO=APP_TEST\n", "CHILD=APP_TEST\n",
      "GIZMO=GENERIC_SLIDER\n", "ATTRIBUTESET=S\n", "FRAME=F\n", "SUBANIMFRAME=X\n",
      "SURFACE=small.tga\n", "POS-W-H=(0,0,4,4)\n", "LAYER=NORMAL\n", "LAYER=MODAL\n", "PAGE=P\n", "NAME=N\n",
      "ACTIONS=CLICK\n", "DO_PAGE=P\n", "SIMULATECLICK=N\n", "CUSTOMDATA\n", "OPTIONSFONT=F\n", "DOPAGE=P\n",
      "DISABLE_GIZMO=N\n", "PAGE_POINTER=P\n", "LOCATION2=(9,9,1,1)\n", "// c\n", "SOURCE_MAS=x.mas\n",
      "LAYER=ODD\n"};
  Random15 random;
  // The fixed seed makes the 60 inputs the same in each run, so a failing input can be reproduced.
  // Changing the pieces or the order of the draws changes all inputs that follow.
  random.Seed(120);
  int fatal = 0;
  for (int input = 0; input < 60; ++input) {
    std::string text;
    const int pieces = 20 + random.Next() % 200;
    for (int i = 0; i < pieces; ++i) text += kPieces[random.Next() % (sizeof(kPieces) / sizeof(kPieces[0]))];
    // Inputs 0, 7, 14 and so on up to 56 end in an unbroken run of 300 to 599 letters with no
    // newline, to try a very long last line.
    if (input % 7 == 0) text += std::string(300 + random.Next() % 300, 'A');
    OscReaderFixture fx;
    fx.PutPicture("small.tga", 8, 8);
    fx.Write(text);
    try {
      fx.Load();
    } catch (const ShownErrorBox&) {
      ++fatal;
    }
  }
  EXPECT_GT(fatal, 0);  // the odd layer type came up
}

// --- Load's pacing -------------------------------------------------------------------------

// A manager whose gizmos move the fake clock while they load, as a slow read would.
struct OscClockedManager : OscTestManager {
  FakeTickClock* clock = nullptr;
  double secondsPerGizmo = 0.0;
  struct Clocked : OscTestGizmo {
    FakeTickClock* clock = nullptr;
    double seconds = 0.0;
    // The clock moves during the load itself, once for each gizmo, so a description with one gizmo
    // takes exactly the case's read time.
    void OnLoaded() override { clock->Advance(seconds); }
  };
  Gizmo* CreateGizmo(const char*) override {
    auto* g = new Clocked();
    g->clock = clock;
    g->seconds = secondsPerGizmo;
    return g;
  }
};

TEST(OscReader, TheFloorSleepsTheRestAfterTheTitle) {
  const struct {
    double readSeconds;
    double titleSeconds;
    std::vector<int> sleeps;
  } cases[] = {{1.2, 0.0, {2800}}, {5.0, 0.0, {}}, {0.0, 5.0, {4000}}};
  for (const auto& c : cases) {
    OscReaderFixture fx;
    fx.Write(OneGizmo("NAME=G\n"));
    // Declared after the fixture and so destroyed before it, which matters because its clock
    // pointer and its copied hooks refer to the fixture.
    OscClockedManager m;
    m.clock = &fx.clock;
    m.secondsPerGizmo = c.readSeconds;
    m.layout = fx.manager.layout;
    OscReader::Services& s = m.GetOscReader().GetServices();
    // Assigns through the reference, so this manager's reader gets the fixture's clock and
    // recorders. The title has to be replaced afterwards: the copied one would report the line
    // number of the fixture's reader, which reads nothing here.
    s = fx.Reader().GetServices();
    // The title comes before the first line, and its time is not the reader's.
    s.title = [&](ScreenManager&) {
      fx.events.push_back("title@" + std::to_string(m.GetOscReader().LineNumber()));
      fx.clock.Advance(c.titleSeconds);
    };
    ASSERT_EQ(m.GetOscReader().Load(&m, 0, 0, 1), 0);
    EXPECT_EQ(fx.sleeps, c.sleeps) << c.readSeconds;
    EXPECT_EQ(fx.events, std::vector<std::string>{"title@0"});
  }
}

// Fixed time readings, so that the game's generator gives the same values to two instances.
struct OscFixedRandomSource : RandomSource {
  uint32_t TickCount() override { return 1234; }
  uint64_t TimeStampCounter() override { return 987654321; }
};

TEST(OscReader, TheFirstLoadPlaysTheIntroAndOneInGameMovie) {
  OscReaderFixture fx;
  fx.Write("");
  std::filesystem::create_directories(fx.folder / "InGame");
  fx.Put("InGame/old.bik", {1});
  fx.Put("InGame/new.bik", {2});
  // Setting the time back two hours makes the order by age certain, as two files written in a row
  // could share a time. Index 0 is then new.bik and index 1 old.bik.
  std::filesystem::last_write_time(fx.folder / "InGame/old.bik",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  OscReader::Services& s = fx.Reader().GetServices();
  s.movies = true;
  s.movieDir = fx.folder.Path() + "/Movies/";
  s.inGameMovieDir = fx.folder.Path() + "/InGame/";
  // The pick is the generator's next value modulo the count (newest first: new, old).
  OscFixedRandomSource source;
  // A second generator, seeded from the same fixed readings, foretells the pick. This holds as
  // long as Load draws nothing from the game's generator before it chooses the movie.
  Random predict;
  predict.SetSource(&source);
  predict.Seed();
  const bool pickOld = predict.Next() % 2 == 1;
  GetRandom().SetSource(&source);
  GetRandom().Seed();
  OscReader::SetFirstLoad(true);
  ASSERT_EQ(fx.Load(), 0);
  // The source is a local object while the generator is global, so the pointer must be dropped
  // before the test ends. Seeding again then takes the generator off the fixed sequence.
  GetRandom().SetSource(nullptr);
  GetRandom().Seed();
  ASSERT_EQ(fx.movies.size(), 2u);
  EXPECT_EQ(fx.movies[0], fx.folder.Path() + "/Movies/vms.bik");
  EXPECT_TRUE(fx.movies[1].ends_with(pickOld ? "/old.bik" : "/new.bik")) << fx.movies[1];
  EXPECT_FALSE(OscReader::IsFirstLoad());
  // A second load plays none.
  fx.movies.clear();
  ASSERT_EQ(fx.Load(), 0);
  EXPECT_TRUE(fx.movies.empty());
  // An empty in-game folder: only the intro.
  std::filesystem::remove(fx.folder / "InGame/old.bik");
  std::filesystem::remove(fx.folder / "InGame/new.bik");
  // The earlier load cleared the flag, so it has to be set again for the intro to play.
  OscReader::SetFirstLoad(true);
  ASSERT_EQ(fx.Load(), 0);
  EXPECT_EQ(fx.movies, std::vector<std::string>{fx.folder.Path() + "/Movies/vms.bik"});
}

// --- The factory ---------------------------------------------------------------------------

TEST(GizmoFactoryTest, NamesRowsAndTheApplicationFirst) {
  OscReaderFixture fx;
  fx.Write("");
  ASSERT_EQ(fx.Load(), 0);  // the reader now serves the manager
  OscReader& reader = fx.Reader();
  // Each of the 21 names in another case finds its row; the rows whose kinds exist (the
  // buttons, slider, labels, text boxes, select box, border, picture, animation, drop-down
  // spin box, movie kinds, 3D object, scroll box, check box, drop-down list and tab bar)
  // make one, the others nothing.
  const std::set<int> built = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20};
  for (int row = 0; row < GizmoFactory::kTypeCount; ++row) {
    std::string lower = GizmoFactory::kTypeNames[row];
    // The cast matters, since std::tolower is undefined for negative values and char may be
    // signed.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    SCOPED_TRACE(lower);
    EXPECT_EQ(GizmoFactory::FindType(lower.c_str()), row);
    Gizmo* made = GizmoFactory::CreateGizmo(&reader, lower.c_str());
    EXPECT_EQ(made != nullptr, built.count(row) == 1);
    delete made;
  }
  // A known name without a kind and an unknown name differ here: the first gives its row, 12, and
  // then a null gizmo, the second gives -1.
  EXPECT_EQ(GizmoFactory::FindType("Generic_DropDownMenu"), 12);
  EXPECT_EQ(GizmoFactory::CreateGeneric(12), nullptr);
  EXPECT_EQ(GizmoFactory::CreateGizmo(&reader, nullptr), nullptr);
  EXPECT_EQ(GizmoFactory::FindType("Generic_Nothing"), -1);

  // The application is asked first.
  fx.manager.claimSlider = true;
  std::unique_ptr<Gizmo> slider(GizmoFactory::CreateGizmo(&reader, "GENERIC_SLIDER"));
  EXPECT_NE(dynamic_cast<OscTestGizmo*>(slider.get()), nullptr);

  // A shared gizmo already linked to a sibling is refused (and left where it is).
  std::unique_ptr<Gizmo> sibling(new OscTestGizmo());
  // This owner deletes the shared gizmo, as the manager does not. The repeated request below has
  // to return null, for a second owner of the same address would delete it twice.
  std::unique_ptr<Gizmo> shared(GizmoFactory::CreateGizmo(&reader, "APP_UNIQUE_SHARED"));
  ASSERT_NE(shared, nullptr);
  shared->SetNextSibling(sibling.get());
  EXPECT_EQ(GizmoFactory::CreateGizmo(&reader, "APP_UNIQUE_SHARED"), nullptr);
  // Undone before the owners go out of scope, so that neither gizmo is destroyed while still
  // linked to the other.
  shared->SetNextSibling(nullptr);
}

}  // namespace
