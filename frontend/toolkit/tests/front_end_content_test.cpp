// The front end's shared content of the demo installation: the screen description loads
// without an error with every page, gizmo, font and sound; the generated fonts read as
// bitmap fonts of 224 characters; the content is the same on every build; and the
// toolkit's pages play on the headless front end with scripted mouse and keys.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/bitmap_font_cells.h"
#include "engine/gfx/font/font.h"
#include "frontend/screens/app_screen_manager.h"
#include "frontend/screens/run_front_end.h"
#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/check_box.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/pictures.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/slider.h"
#include "player/plrfile.h"
#include "frontend/toolkit/spin_box.h"
#include "frontend/toolkit/tab_bar.h"
#include "frontend/toolkit/text_label.h"
#include "tests/harness/headless_front_end.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_car_manager_screens.h"
#include "tools/lib/demo_career_screens.h"
#include "tools/lib/demo_championship_screens.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_captions.h"
#include "tools/lib/demo_front_end_lists.h"
#include "tools/lib/demo_front_end_profiles.h"
#include "tools/lib/demo_front_end_race_lists.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_garage_screens.h"
#include "tools/lib/demo_race_weekend_screens.h"
#include "tools/lib/demo_replay_screens.h"
#include "tools/lib/demo_multiplayer_screens.h"
#include "tools/lib/demo_screen_set.h"
#include "tools/lib/demo_option_pages.h"
#include "tools/lib/demo_readouts.h"

namespace {

// The demo installation's front end run pass by pass on the headless front end.
class DemoFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    fe_.SetFrame([this] { code_ = RunFrontEnd(frame_++, false); });
    fe_.Step();
    ASSERT_NE(GetFrontEndManager(), nullptr);
  }
  void TearDown() override {
    fe_.SetFrame(nullptr);
    if (GetFrontEndManager() != nullptr) {
      fe_.SetFrame([this] { code_ = RunFrontEnd(frame_++, true); });
      fe_.Step();
      fe_.SetFrame(nullptr);
    }
  }
  void Click(int x, int y) {
    fe_.MouseMove(x, y);
    fe_.Step();
    fe_.MousePress(x, y);
    fe_.Step();
    fe_.MouseRelease(x, y);
    fe_.Step();
  }
  // The top layer's page.
  std::string Page() const {
    AppScreenManager* manager = GetFrontEndManager();
    const char* name = manager != nullptr ? manager->GetCurrentPageName() : nullptr;
    return name != nullptr ? name : "(none)";
  }

  HeadlessFrontEnd fe_{800, 600, HeadlessFrontEnd::Installation::kDemoCopy};
  QuickFrontEndStarts quick_{fe_.Folder().Path() + "/"};
  int frame_ = 0;
  int code_ = kFrontEndExitRunning;
};

TEST_F(DemoFrontEnd, TheDescriptionLoadsWithEveryPageGizmoFontAndSound) {
  AppScreenManager& manager = *GetFrontEndManager();
  EXPECT_FALSE(std::filesystem::exists(fe_.Folder().Path() + "/" + OscReader::kLogName));
  EXPECT_STREQ(manager.GetCurrentPageName(), "MAIN MENU");
  for (const char* page : {"MAIN MENU", "OPTIONS", "EXIT CONFIRM"}) EXPECT_NE(manager.FindPage(page), nullptr) << page;
  struct Expected {
    const char* name;
    bool button, label, picture;
  };
  for (const Expected& e : {Expected{"OPTIONS", true, false, false}, Expected{"EXIT", true, false, false},
                            Expected{"TITLE", false, true, false}, Expected{"HEADING", false, true, false},
                            Expected{"BADGE", false, false, true}, Expected{"BACK", true, false, false},
                            Expected{"QUESTION", false, true, false}, Expected{"YES", true, false, false},
                            Expected{"NO", true, false, false}}) {
    Gizmo* g = manager.FindGizmo(e.name);
    ASSERT_NE(g, nullptr) << e.name;
    EXPECT_EQ(dynamic_cast<Generic_Button_Normal*>(g) != nullptr, e.button) << e.name;
    EXPECT_EQ(dynamic_cast<TextLabel*>(g) != nullptr, e.label) << e.name;
    EXPECT_EQ(dynamic_cast<Generic_Static_Picture*>(g) != nullptr, e.picture) << e.name;
  }
  // The OPTIONS page's slider: the music volume with its label, value text and the four
  // frames of "SLIDER" (two background states, the track fill, the thumb).
  auto* volume = dynamic_cast<Slider*>(manager.FindGizmo("VOLUME"));
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->GetCaptionText(1), "Music level");
  // It shows what the profile holds, in its text and with its thumb.
  const float music = GetPlayerFile().sound.musicVolume.Get();
  EXPECT_EQ(volume->GetCaptionText(2), std::to_string(std::lround(music * 100.0f)) + "%");
  EXPECT_EQ(volume->GetX1() - volume->GetX0(), 200);
  EXPECT_NEAR(volume->GetThumbOffset(), music * 200.0f, 1.0f);
  for (int entry = 0; entry < 4; ++entry) EXPECT_NE(volume->GetAttributeEntry(entry), nullptr) << entry;
  EXPECT_EQ(volume->GetAttributeEntry(4), nullptr);
  EXPECT_EQ(volume->GetAttributeEntry(0)->top, 0);
  EXPECT_EQ(volume->GetAttributeEntry(1)->top, volume->GetAttributeEntry(0)->bottom);
  EXPECT_TRUE(volume->IsDraggable());
  // The button's five state frames come from one sheet, cell by cell.
  Gizmo* options = manager.FindGizmo("OPTIONS");
  for (int state = 0; state < 5; ++state) {
    const AttributeFrame* frame = options->GetAttributeEntry(state);
    ASSERT_NE(frame, nullptr) << state;
    EXPECT_EQ(frame->top, state * demo_front_end::kButtonHeight);
    EXPECT_EQ(frame->right - frame->left, demo_front_end::kButtonWidth);
  }
  EXPECT_EQ(options->GetAttributeEntry(5), nullptr);
  for (const char* font : {"2003Tri14", "2003Euro24", "ButtonLit", "ButtonOff"}) {
    EXPECT_TRUE(manager.HasFont(font)) << font;
  }
  // The set's three sounds, loaded on the fixture's audio device when there is one.
  const char* const sounds[] = {"Click", "Release", "Focus"};
  AttributeSet* buttonSet = options->GetAttributeSet();
  ASSERT_NE(buttonSet, nullptr);
  EXPECT_STREQ(options->GetClickSound(), sounds[0]);
  EXPECT_STREQ(options->GetReleaseSound(), sounds[1]);
  EXPECT_STREQ(options->GetFocusSound(), sounds[2]);
  if (fe_.AudioStarted()) {
    manager.UseAudioDevice(&fe_.Audio());
    for (const char* sound : sounds) EXPECT_TRUE(manager.LoadSound(sound)) << sound;
  }
  // The 24-pixel font was read from the options archive as a bitmap font of 224 characters.
  const ScreenManager::FontRecord* large = manager.FindFont("2003Euro24");
  ASSERT_NE(large, nullptr);
  const Font* engineFont = EngineCore::FindFont(large->fontName.c_str());
  ASSERT_NE(engineFont, nullptr);
  EXPECT_EQ(engineFont->LastChar() - Font::kFirstChar, Font::kGlyphSlots);
}

// The OPTIONS page's drop-down menu spin box: the factory's kind with one frame of
// "SPINBOX" per state, its places cached, and no entries until an application gives some.
TEST_F(DemoFrontEnd, TheOptionsPageHoldsAnEmptyDropDownSpinBox) {
  AppScreenManager& manager = *GetFrontEndManager();
  manager.GoToPage("OPTIONS", false);
  fe_.Step();
  auto* detail = dynamic_cast<Generic_DropDownMenuSpinBox*>(manager.FindGizmo("DETAIL"));
  ASSERT_NE(detail, nullptr);
  for (int state = 0; state < 10; ++state) {
    const AttributeFrame* frame = detail->GetAttributeEntry(state);
    ASSERT_NE(frame, nullptr) << state;
    const bool open = (state >= 3 && state <= 5) || state >= 8;
    EXPECT_EQ(frame->bottom - frame->top, open ? demo_front_end::kSpinMenuHeight : demo_front_end::kSpinArrowSize)
        << state;
    EXPECT_EQ(frame->right - frame->left, demo_front_end::kSpinBoxWidth) << state;
  }
  EXPECT_EQ(detail->GetAttributeEntry(10), nullptr);
  EXPECT_TRUE(detail->Entries().empty());
  EXPECT_EQ(detail->GetEntryCount(), 0);
  EXPECT_EQ(detail->Positions().Count(), 12 + demo_front_end::kSpinMenuRows);
  int x = 0, y = 0;
  detail->GetPlace(7, &x, &y);  // the right arrow's bottom-right corner
  EXPECT_EQ(x, detail->GetX0() - demo_front_end::kSpinArrowSize - 8 + demo_front_end::kSpinBoxWidth);
  EXPECT_EQ(y, detail->GetY0() - 4 + demo_front_end::kSpinArrowSize);
  // Its arrows step nothing without entries.
  Click(detail->GetX0() - demo_front_end::kSpinArrowSize - 8 + 12, detail->GetY0() + 8);
  EXPECT_EQ(detail->GetCurrentIndex(), 0);
  EXPECT_EQ(Page(), "OPTIONS");
}

// MAIN MENU and OPTIONS each hold a tab bar whose tree names both pages, drawn with the tab
// picture from the options archive; a click on a tab goes to its page, where that page's bar
// shows its own tab selected.
TEST_F(DemoFrontEnd, TheMenuPagesTabBarsGoToEachOther) {
  AppScreenManager& manager = *GetFrontEndManager();
  Generic_Tab_NavBar* bars[2] = {};
  const char* const pages[2] = {"MAIN MENU", "OPTIONS"};
  for (int n = 0; n < 2; ++n) {
    class Page* page = manager.FindPage(pages[n]);
    ASSERT_NE(page, nullptr) << pages[n];
    for (Gizmo* g : page->Gizmos()) {
      if (auto* bar = dynamic_cast<Generic_Tab_NavBar*>(g)) bars[n] = bar;
    }
    ASSERT_NE(bars[n], nullptr) << pages[n];
    const TabNode* root = bars[n]->Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, "Front End");
    EXPECT_EQ(root->autoSelectChild, n == 0 ? "Options" : "");
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0]->page, "MAIN MENU");
    EXPECT_EQ(root->children[1]->page, "OPTIONS");
    EXPECT_EQ(bars[n]->Texture(), demo_front_end::kTabPicture);
    EXPECT_NE(root->children[0]->item.GetImage(), nullptr);
    EXPECT_EQ(bars[n]->TabWidth(), demo_front_end::kTabWidth);
  }
  const auto centre = [](const TabNode& tab, int* x, int* y) {
    int depth = 0, w = 0, h = 0;
    tab.item.GetPosition(x, y, &depth);
    tab.item.GetSize(&w, &h);
    *x += w / 2;
    *y += h / 2;
  };
  // MAIN MENU shows its own tab selected; a click on "Options" goes there, and back.
  EXPECT_EQ(bars[0]->Root()->children[0]->notSelected, 0);
  int x = 0, y = 0;
  centre(*bars[0]->Root()->children[1], &x, &y);
  Click(x, y);
  EXPECT_EQ(Page(), "OPTIONS");
  EXPECT_EQ(bars[1]->Root()->children[1]->notSelected, 0);
  centre(*bars[1]->Root()->children[0], &x, &y);
  Click(x, y);
  EXPECT_EQ(Page(), "MAIN MENU");
}

// The OPTIONS page's check box with its label, read back with the four state cells of
// "CHECKBOX", and the scroll box's look "SCROLLBOX" in the description: each mouse click on
// the box turns it over.
TEST_F(DemoFrontEnd, TheOptionsPageHoldsACheckBoxAndTheScrollBoxLookIsRead) {
  AppScreenManager& manager = *GetFrontEndManager();
  Click(400, 316);  // Options
  ASSERT_EQ(Page(), "OPTIONS");
  auto* sound = dynamic_cast<Generic_CheckBox*>(manager.FindGizmo("SOUND EFFECTS"));
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->GetCaptionText(1), "Sound effects");
  EXPECT_EQ(sound->GetLabelAlignment(), Generic_CheckBox::kLabelLeft);
  const int s = demo_front_end::kCheckBoxSize;
  for (int state = 0; state < demo_front_end::kCheckBoxStates; ++state) {
    const AttributeFrame* frame = sound->GetAttributeEntry(state);
    ASSERT_NE(frame, nullptr) << state;
    EXPECT_EQ(frame->top, state * s) << state;
    EXPECT_EQ(frame->bottom - frame->top, s) << state;
    ASSERT_NE(frame->surface, nullptr) << state;
  }
  EXPECT_EQ(sound->GetAttributeEntry(demo_front_end::kCheckBoxStates), nullptr);
  EXPECT_TRUE(sound->IsTicked());
  const int x = sound->GetX0() + s / 2, y = sound->GetY0() + s / 2;
  Click(x, y);
  EXPECT_EQ(sound->GetCheckState(), Generic_CheckBox::kUnticked);
  Click(x, y);
  EXPECT_EQ(sound->GetCheckState(), Generic_CheckBox::kTicked);
  // On the label: no change.
  Click(sound->GetPositionX(2) + 20, y);
  EXPECT_TRUE(sound->IsTicked());

  AttributeSet* scroll = manager.FindAttributeSet("SCROLLBOX");
  ASSERT_NE(scroll, nullptr);
  struct Entry {
    int n, top, width, height;
  };
  const int w = demo_front_end::kScrollBoxWidth, h = demo_front_end::kScrollBoxHeight;
  const Entry entries[] = {{0, 0, w, h},
                           {2, h, w, h},
                           {3, 2 * h, w, h},
                           {4, 0, w, h},
                           {5, 0, w - demo_front_end::kScrollBarLeft, demo_front_end::kScrollThumbHeight},
                           {6, 0, demo_front_end::kScrollCellWidth, demo_front_end::kScrollCellHeight},
                           {7, 0, demo_front_end::kScrollCellWidth, demo_front_end::kScrollCellHeight}};
  for (const Entry& e : entries) {
    const AttributeFrame* frame = scroll->Frames().GetFrame(e.n);
    ASSERT_NE(frame, nullptr) << e.n;
    EXPECT_EQ(frame->top, e.top) << e.n;
    EXPECT_EQ(frame->right - frame->left, e.width) << e.n;
    EXPECT_EQ(frame->bottom - frame->top, e.height) << e.n;
    ASSERT_NE(frame->surface, nullptr) << e.n;
  }
  EXPECT_EQ(scroll->Frames().GetFrame(8), nullptr);
}

// Options and back, the exit confirmation closed by Escape, then Enter quits. MAIN MENU
// has one way out.
TEST_F(DemoFrontEnd, TheToolkitPagesPlayWithMouseAndKeys) {
  int waysOut = 0;
  for (const char* name : {"QUIT", "EXIT"}) waysOut += GetFrontEndManager()->FindGizmo(name) != nullptr ? 1 : 0;
  EXPECT_EQ(waysOut, 1);
  Click(400, 316);  // Options
  EXPECT_EQ(Page(), "OPTIONS");
  Click(400, 466);  // Back
  EXPECT_EQ(Page(), "MAIN MENU");
  Click(400, 366);  // Exit
  EXPECT_EQ(Page(), "EXIT CONFIRM");
  EXPECT_EQ(GetFrontEndManager()->LayerStack().size(), 2u);
  ASSERT_TRUE(fe_.PressKey(1));  // Escape: "No"
  fe_.Step();
  EXPECT_EQ(Page(), "MAIN MENU");
  EXPECT_EQ(code_, kFrontEndExitNothing);
  Click(400, 366);
  EXPECT_EQ(Page(), "EXIT CONFIRM");
  ASSERT_TRUE(fe_.PressKey(28));  // Enter: "Yes"
  fe_.Step();
  EXPECT_EQ(code_, kFrontEndExitQuit);
  EXPECT_EQ(GetFrontEndManager(), nullptr);
}

// The generated fonts read through the engine's bitmap-font reader: 224 cells, every
// printable character with a width, the cell as tall as the face's line plus two.
TEST(DemoFrontEndContent, TheGeneratedFontsReadAsBitmapFonts) {
  for (int size : {14, 24}) {
    ArgbPicture picture = PaintRasterBitmapFont(size);
    ASSERT_GT(picture.width, 0u) << size;
    FontPixels pixels;
    pixels.bits = reinterpret_cast<uint8_t*>(picture.pixels.data());
    pixels.width = int(picture.width);
    pixels.height = int(picture.height);
    pixels.pitch = int(picture.width) * 4;
    pixels.bytesPerPixel = 4;
    BitmapFontLayout layout;
    std::string error;
    ASSERT_EQ(ReadBitmapFontCells(pixels, &layout, &error), 0) << error;
    EXPECT_EQ(layout.columns * layout.rows, Font::kGlyphSlots) << size;
    EXPECT_EQ(layout.lastChar, 256) << size;
    for (int c : {int('A'), int('g'), int('0'), 0x82 /* e acute */, 0xE1 /* sharp s */}) {
      EXPECT_GT(layout.glyphs[c - 32].advanceWidth, 0) << "size " << size << " char " << c;
    }
    EXPECT_GT(layout.glyphs['W' - 32].advanceWidth, layout.glyphs['i' - 32].advanceWidth);
  }
  EXPECT_EQ(Cp850ToUnicode(0x41), 0x41u);
  EXPECT_EQ(Cp850ToUnicode(0x82), 0xE9u);
  EXPECT_EQ(Cp850ToUnicode(0xFF), 0xA0u);
}

// The same bytes on every build, and what the installation holds is what the builders make.
TEST(DemoFrontEndContent, TwoBuildsGiveTheSameBytesAsTheInstallation) {
  auto build = [] {
    osc::Description layout;
    demo_front_end::ToolkitLayout(layout);
    demo_front_end::GameScreensLayout(layout);
    demo_front_end::OptionPagesLayout(layout);
    demo_front_end::RaceWeekendLayout(layout);
    demo_front_end::GarageScreensLayout(layout);
    demo_front_end::RaceListsLayout(layout);
    demo_championship::ChampionshipLayout(layout);
    demo_front_end::CareerScreensLayout(layout);
    demo_front_end::ReplayScreensLayout(layout);
    demo_front_end::MultiplayerScreensLayout(layout);
    demo_front_end::CarManagerLayout(layout);
    demo_front_end::ScreenSetLayout(layout);
    demo_front_end::ProfileScreensLayout(layout);
    demo_front_end::KeepLastPagePerName(layout);
    demo_front_end::KeyCaptions(layout);
    MasWriter archive;
    EXPECT_TRUE(demo_front_end::ToolkitPictures(archive));
    EXPECT_TRUE(demo_front_end::GameScreensPictures(archive));
    EXPECT_TRUE(demo_front_end::RaceListsPictures(archive));
    EXPECT_TRUE(demo_championship::ChampionshipPictures(archive));
    EXPECT_TRUE(demo_front_end::CareerScreensPictures(archive));
    // The contributions' pictures follow the toolkit's.
    EXPECT_TRUE(demo_readouts::AddWeatherPictures(archive));
    return std::make_pair(archive.Build(), osc::Write(layout));
  };
  const auto first = build();
  const auto second = build();
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, second.second);
  const std::string demo = std::string(VORTREK_DEMO_DIR) + "/Options/";
  EXPECT_EQ(test_files::ReadBytes(demo + "Options.mas"), first.first);
  const std::vector<uint8_t> osc = test_files::ReadBytes(demo + "optionsLayout.osc");
  EXPECT_EQ(std::string(osc.begin(), osc.end()), first.second);
  EXPECT_EQ(WriteJpeg(demo_front_end::TitleCard(), 90), test_files::ReadBytes(demo + "Title.jpg"));
}

TEST(DemoFrontEndContent, ALaterPageTakesThePlaceOfTheFirstOfItsName) {
  osc::Description d;
  d.layers.resize(2);
  d.layers[0].pages.resize(3);
  d.layers[0].pages[0].name = "MAIN MENU";
  d.layers[0].pages[0].surface = "old";
  d.layers[0].pages[1].name = "OPTIONS";
  d.layers[0].pages[2].name = "main menu";
  d.layers[0].pages[2].surface = "newer";
  d.layers[1].pages.resize(1);
  d.layers[1].pages[0].name = "Main Menu";
  d.layers[1].pages[0].surface = "newest";
  demo_front_end::KeepLastPagePerName(d);
  ASSERT_EQ(d.layers[0].pages.size(), 2u);
  EXPECT_EQ(d.layers[0].pages[0].surface, "newest");
  EXPECT_EQ(d.layers[0].pages[1].name, "OPTIONS");
  EXPECT_TRUE(d.layers[1].pages.empty());
}

}  // namespace

// Shown captions become dictionary keys: the words upper-cased once per key, a caption that
// is a key of the multiplayer pages' words kept, one whose upper-cased form names another
// text keeping its own spelling; captions of other gizmos, without letters or unfit for a
// dictionary line stay. Settings' type names read as words.
TEST(DemoFrontEndContent, ShownCaptionsBecomeDictionaryKeys) {
  struct Case {
    const char* type;
    const char* caption;
    const char* written;  // the caption in the description afterwards
  };
  const Case cases[] = {
      {"Generic_Button_Normal", "Back", "BACK"},
      {"Generic_Text_Align_Left", "Back", "BACK"},            // the same key again
      {"Generic_Text_Align_Center", "SORT BY", "SORT BY"},    // a multiplayer key
      {"Generic_Text_Align_Left", "Chat", "Chat"},            // "CHAT" is another text's key
      {"APP_Slider_Sound_MusicVolume", "Music volume", "MUSIC VOLUME"},
      {"APP_TextValue_ReplayName", "Replay", "Replay"},       // not a shown caption
      {"Generic_Text_Align_Left", "50%", "50%"},              // no letter
      {"Generic_Text_Align_Left", "a \"quote\"", "a \"quote\""},
  };
  osc::Description d;
  d.layers.resize(1);
  d.layers[0].pages.resize(1);
  for (const Case& c : cases) {
    osc::Gizmo g = demo_front_end::PlacedGizmo(c.type, "G", 0, 0, 10, 10);
    g.captions[0] = c.caption;
    d.layers[0].pages[0].gizmos.push_back(g);
  }
  const std::vector<demo_front_end::CaptionLine> lines = demo_front_end::KeyCaptions(d);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(d.layers[0].pages[0].gizmos[i].captions[0], cases[i].written) << cases[i].caption;
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].key + "=" + lines[0].text, "BACK=Back");
  EXPECT_EQ(lines[1].key + "=" + lines[1].text, "Chat=Chat");
  EXPECT_EQ(lines[2].key + "=" + lines[2].text, "MUSIC VOLUME=Music volume");

  const std::pair<const char*, const char*> words[] = {
      {"APP_SpinBox_GameOpt_TireWear", "Tire wear"},
      {"APP_Slider_GameOpt_AIDriverStrength", "AI strength"},
      {"APP_SpinBox_GraphOpt_Rearveiw", "Rear-view mirror"},
      {"APP_SpinBox_Garage_FLCamber", "Front left camber"},
      {"APP_SpinBox_Garage_RRRideHeight", "Rear right height"},
      {"APP_Slider_GameOpt_Joystick2DeadS0Axis", "Dial 1 dead zone"},
      {"APP_Slider_GameOpt_JoystickSensAllAxis", "Sensitivity"},
      {"APP_SpinBox_GraphOpt_SpecialFX", "Special effects"},
      {"APP_SpinBox_Video_TextureDetail", "Texture detail"},
  };
  for (const auto& [type, text] : words) EXPECT_EQ(demo_front_end::SettingWords(type), text) << type;
}
