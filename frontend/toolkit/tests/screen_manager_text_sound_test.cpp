// The screen manager's construction (the default font of "FONT.MAS"), its reset and live
// pointer, its fonts and texts, and its widget sounds.
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_sample.h"
#include "audio/tests/audio_device_support.h"
#include "engine/gfx/font/font.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "player/plrfile.h"
#include "presentation/screen_item.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/mas_writer.h"

namespace {

// A font picture of every printable character, glyph pixels drawn `scale` times.
std::vector<uint8_t> FontTga(int scale) { return WriteTga(PaintBitmapFont(WordFontSheet(scale)), 32, false); }
// The tests write the TGA at scale 2 and the BMP at scale 1, so the measured width of a text is
// enough to tell which of the two files was loaded.
std::vector<uint8_t> FontBmp(int scale) { return WriteBmp(PaintBitmapFont(WordFontSheet(scale)), 24); }

// Width of a text in a loaded engine font, unscaled.
int EngineWidth(const char* font, const char* text) {
  const Font* f = EngineCore::FindFont(font);
  // A font that is not loaded gives -1, which no real text width equals, so a missing font cannot
  // pass for one that measures zero.
  if (f == nullptr) return -1;
  int w = 0;
  f->GetTextExtent(text, &w, nullptr, 0);
  return w;
}

// Points the options folders at the test's folder for its life.
class OptionsFolders {
 public:
  // The initialisers copy the current folders before the body overwrites them, so the destructor
  // has the earlier values to put back.
  OptionsFolders(const std::string& options, const std::string& sounds)
      : options_(GetConfig().GetOptionsDir()), sounds_(GetConfig().GetOptionsSoundsDir()) {
    GetConfig().SetOptionsDir(options.c_str());
    GetConfig().SetOptionsSoundsDir(sounds.c_str());
  }
  // Runs on every way out of a test, including the early return of a failed ASSERT, so the shared
  // configuration does not keep pointing at this test's folders.
  ~OptionsFolders() {
    GetConfig().SetOptionsDir(options_.c_str());
    GetConfig().SetOptionsSoundsDir(sounds_.c_str());
  }

 private:
  std::string options_;
  std::string sounds_;
};

}  // namespace

// Each case builds its own options folder, constructs a manager on it and compares the engine's
// search path, archive and font counts with those taken beforehand. The width of "A" then shows
// which picture became the default font.
TEST(ToolkitScreenManagerFonts, ConstructionLoadsTheDefaultFontFromTheFontArchive) {
  struct Case {
    const char* what;
    bool archive;
    bool tga;
    bool bmp;
    int expectedScale;  // 0: no default font
  };
  const Case cases[] = {
      {"TGA and BMP: the TGA", true, true, true, 2},
      {"only the BMP", true, false, true, 1},
      {"archive without the font", true, false, false, 0},
      {"no archive", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolkitFixture f;
    const std::string options = f.folder / "Options";
    std::filesystem::create_directories(options);
    if (c.archive) {
      MasWriter mas;
      // An unrelated entry keeps the archive from being empty, so the case without a font has a
      // readable archive that merely lacks the two pictures.
      mas.AddPlain("OTHER.TXT", std::string("x"));
      if (c.tga) mas.AddCompressed("2003TRI14.TGA", FontTga(2));
      if (c.bmp) mas.AddCompressed("2003TRI14.BMP", FontBmp(1));
      ASSERT_TRUE(mas.WriteFile(options + "/FONT.MAS"));
      EngineCore::FlushFileCache();
    }
    // Must come before the manager, whose constructor already looks for the font in the options
    // folder. The folders are restored only after the inner scope has destroyed the manager.
    OptionsFolders folders(options + "/", "");
    // Taken before construction, so a search path or archive that the constructor opened for the
    // font and left behind would show as a higher count.
    const int paths = EngineCore::SearchPathCount();
    const int archives = EngineCore::ArchiveCount();
    const int fonts = EngineCore::FontCount();
    {
      TestScreenManager manager;
      EXPECT_EQ(EngineCore::SearchPathCount(), paths);
      EXPECT_EQ(EngineCore::ArchiveCount(), archives);
      if (c.expectedScale == 0) {
        EXPECT_EQ(manager.GetDefaultFont(), nullptr);
        EXPECT_EQ(EngineCore::FindFont("2003Tri14"), nullptr);
      } else {
        ASSERT_NE(manager.GetDefaultFont(), nullptr);
        EXPECT_STREQ(manager.GetDefaultFont(), "2003Tri14");
        // With both pictures present the width must be twice the plain advance, since the TGA is
        // drawn at scale 2. With the BMP alone it is the advance itself.
        EXPECT_EQ(EngineWidth("2003Tri14", "A"), BitmapFontAdvance('A', true) * c.expectedScale);
      }
    }
    // The manager's reference on the font went with it.
    EXPECT_EQ(EngineCore::FontCount(), fonts);
  }
}

TEST(ToolkitScreenManagerState, ResetGivesBackTheInitialValuesAndTheLivePointerFollowsTheManager) {
  ToolkitFixture f;
  EXPECT_EQ(GetScreenManager(), nullptr);
  {
    TestScreenManager manager;
    // Construction alone does not publish the manager; only SetScreenManager makes it the live
    // one.
    EXPECT_EQ(GetScreenManager(), nullptr);
    SetScreenManager(&manager);
    EXPECT_EQ(GetScreenManager(), &manager);

    // Each of these values is moved off its initial state first, so that the checks after Reset
    // cannot pass on values that never changed.
    manager.SetInSession(true);
    manager.SetScreenOption(false);
    manager.SetTimedMessage("Saved", 3.0f);
    EXPECT_TRUE(manager.IsInSession());
    EXPECT_FALSE(manager.GetScreenOption());
    manager.Reset();
    EXPECT_FALSE(manager.IsInSession());
    EXPECT_TRUE(manager.GetScreenOption());
    // A time of -1 together with an empty text is the state without a timed message; the 3 seconds
    // set above must not survive.
    EXPECT_EQ(manager.GetTimedMessageTime(), -1.0f);
    EXPECT_EQ(manager.GetTimedMessage(), "");
    EXPECT_EQ(manager.GetTooltipDelay(), 0.75f);
    EXPECT_EQ(manager.GetTooltipGrowTime(), 0.25f);
    EXPECT_EQ(manager.GetInfoBoxTime(), 2.5f);

    SetScreenManager(nullptr);
    EXPECT_EQ(GetScreenManager(), nullptr);
    // Installed again so that the end of the scope destroys a manager that is still live, and the
    // destructor itself has to clear the pointer.
    SetScreenManager(&manager);
  }
  // A live manager that goes clears the pointer rather than leave it dangling.
  EXPECT_EQ(GetScreenManager(), nullptr);
}

// Fonts in the engine's files: "Alpha" as TGA (glyphs doubled) and BMP, "Beta" as BMP only.
struct FontFixture : ToolkitFixture {
  FontFixture() {
    Put("Alpha.TGA", FontTga(2));
    Put("Alpha.BMP", FontBmp(1));
    Put("Beta.BMP", FontBmp(1));
  }
};

// All cases run on one manager, so their order matters: the list grows to 1 with "Alpha", stays at
// 1 for "ALPHA", reaches 2 with "Beta" and stays there for the two names that fail.
TEST(ToolkitScreenManagerFonts, AddFindAndChooseFonts) {
  FontFixture f;
  TestScreenManager manager;
  EXPECT_STREQ(manager.GetCurrentFontName(), "");
  manager.SetSystemFont("Nothing");  // an empty list: none
  EXPECT_EQ(manager.GetSystemFont(), nullptr);

  struct Case {
    const char* name;
    bool added;
    int count;           // fonts listed afterwards
    int advanceScale;    // glyph scale of the loaded file; 0 not loaded
  };
  const Case cases[] = {
      {"Alpha", true, 1, 2},  // the TGA is preferred
      {"ALPHA", true, 1, 2},  // known in any case: no second load
      {"Beta", true, 2, 1},
      {"Gamma", false, 2, 0},
      {"", false, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Null for a font's first load. For "ALPHA" it is the font that "Alpha" loaded, and its
    // reference count must be the same after the repeated AddFont.
    const Font* before = EngineCore::FindFont(c.name);
    const int references = before != nullptr ? before->references : 0;
    EXPECT_EQ(manager.AddFont(c.name), c.added);
    EXPECT_EQ(manager.FontCount(), c.count);
    EXPECT_EQ(manager.HasFont(c.name), c.added);
    if (c.advanceScale > 0) {
      EXPECT_EQ(EngineWidth(c.name, "A"), BitmapFontAdvance('A', true) * c.advanceScale);
      if (before != nullptr) {
        EXPECT_EQ(EngineCore::FindFont(c.name)->references, references);
      }
      const Font* font = EngineCore::FindFont(c.name);
      EXPECT_EQ(font->Colour(), 0xFFFFFFFFu);
      EXPECT_EQ(font->BlendA(), 32u);
      EXPECT_EQ(font->BlendB(), 64u);
    } else {
      EXPECT_EQ(manager.FindFont(c.name), nullptr);
    }
  }

  manager.SetSystemFont("Gamma");  // cannot be found: the first of the list
  ASSERT_NE(manager.GetSystemFont(), nullptr);
  // The spelling of the first AddFont is kept; adding "ALPHA" later did not rename the entry.
  EXPECT_EQ(manager.GetSystemFont()->name, "Alpha");
  manager.SetSystemFont("beta");
  EXPECT_EQ(manager.GetSystemFont()->name, "Beta");

  manager.SetCurrentFont("beta");
  EXPECT_STREQ(manager.GetCurrentFontName(), "Beta");
  // Unlike SetSystemFont, which falls back to the first font of the list, an unknown name here
  // leaves the earlier choice in place.
  manager.SetCurrentFont("Gamma");  // unknown: kept
  EXPECT_STREQ(manager.GetCurrentFontName(), "Beta");
}

TEST(ToolkitScreenManagerFonts, FontBlocksBringTheirFileColourAndScale) {
  FontFixture f;
  TestScreenManager manager;
  ScreenManager::OptionsFont block;
  // The block's name and its file differ on purpose: the manager lists the font as "Wide", while
  // the engine font is named after the file, without its extension and in capitals.
  block.name = "Wide";
  block.file = "Beta.BMP";
  block.colour = 0x80FF0000;
  block.scaleX = 1.5f;
  ASSERT_TRUE(manager.AddFont(block));
  const ScreenManager::FontRecord* wide = manager.FindFont("WIDE");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->fontName, "BETA");
  EXPECT_EQ(EngineCore::FindFont("Beta")->Colour(), 0x80FF0000u);
  // A second entry on the same picture but without a block. Comparing the two shows that the
  // horizontal scale belongs to the manager's entry and not to the engine font they both name.
  ASSERT_TRUE(manager.AddFont("Beta"));

  int plainW = 0, plainH = 0, wideW = 0, wideH = 0;
  manager.MeasureText("Beta", "ABCDEFGH", &plainW, &plainH);
  manager.MeasureText("Wide", "ABCDEFGH", &wideW, &wideH);
  EXPECT_EQ(plainW, 8 * BitmapFontAdvance('A', true));
  // Eight advances times 1.5 are exactly twelve, so the cast to int loses nothing here. Only
  // scaleX was set, hence the unchanged height below.
  EXPECT_EQ(wideW, static_cast<int>(plainW * 1.5f));
  EXPECT_EQ(wideH, plainH);

  ScreenManager::OptionsFont missing;
  missing.name = "Lost";
  missing.file = "Lost.tga";
  // A block whose file cannot be loaded must leave no entry behind, or later lookups would find a
  // font that cannot draw.
  EXPECT_FALSE(manager.AddFont(missing));
  EXPECT_FALSE(manager.HasFont("Lost"));
}

TEST(ToolkitScreenManagerText, MeasureFallsBackToTheSystemFontAndTruncateCutsToAWidth) {
  FontFixture f;
  TestScreenManager manager;
  // Starting at -1 proves that the call writes zeros itself when there is no font, rather than
  // leaving the caller's values alone.
  int w = -1, h = -1;
  manager.MeasureText("Beta", "AB", &w, &h);  // no fonts at all: nothing
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  ASSERT_TRUE(manager.AddFont("Alpha"));
  ASSERT_TRUE(manager.AddFont("Beta"));
  manager.SetSystemFont("Alpha");
  int systemW = 0, unknownW = 0;
  manager.MeasureText("Alpha", "ABC", &systemW, nullptr);
  manager.MeasureText("NoSuchFont", "ABC", &unknownW, nullptr);
  EXPECT_EQ(unknownW, systemW);
  // Guards the comparison above, which two widths of zero would also satisfy.
  EXPECT_GT(systemW, 0);

  char text[16] = "ABCDEFGH";
  // Adding fonts and choosing a system font does not set a current font, and the cut measures with
  // the current font only, without the fallback MeasureText has.
  manager.TruncateTextToWidth(1000, text);  // no current font: nothing measured, nothing cut
  EXPECT_STREQ(text, "ABCDEFGH");

  manager.SetCurrentFont("Beta");
  int abcd = 0;
  manager.MeasureText("Beta", "ABCD", &abcd, nullptr);
  struct Case {
    int limit;
    const char* expected;
  };
  // A width equal to the limit still fits, so the exact width of "ABCD" keeps four letters. One
  // pixel more is too little for a fifth, and one pixel less than the advance of "A" leaves an
  // empty text.
  for (const Case& c : {Case{abcd, "ABCD"}, Case{abcd + 1, "ABCD"}, Case{1000, "ABCDEFGH"},
                        Case{BitmapFontAdvance('A', true) - 1, ""}}) {
    // The cut is made in place, so each case needs the full text again.
    std::snprintf(text, sizeof text, "%s", "ABCDEFGH");
    manager.TruncateTextToWidth(c.limit, text);
    EXPECT_STREQ(text, c.expected) << c.limit;
  }
}

TEST(ToolkitScreenManagerText, TranslatedTextsDrawTheirTranslationScaledToTheScreen) {
  FontFixture f;
  Dictionary& dictionary = GetDictionary();
  // The dictionary is shared by the whole program; the test needs it empty at the start and clears
  // it again at the end.
  ASSERT_EQ(dictionary.GetCount(), 0);
  const std::string longText(600, 'W');
  dictionary.Add("KEY_QUIT", "QUIT");
  dictionary.Add("KEY_LONG", longText.c_str());

  struct Drawn {
    std::string text;
    int x, y;
  };
  std::vector<Drawn> drawn;
  // The observer writes into the local vector by reference, so it has to be removed before the
  // vector goes out of scope.
  text2d::SetDrawObserver([&](const char* text, int x, int y, View*) { drawn.push_back({text, x, y}); });

  TestScreenManager manager;
  ASSERT_TRUE(manager.AddFont("Beta"));
  manager.DrawTranslatedText("KEY_QUIT", 100, 50, 0);  // no current font: nothing
  EXPECT_TRUE(drawn.empty());

  manager.SetCurrentFont("Beta");
  manager.DrawTranslatedText("KEY_QUIT", 100, 50, 0);
  manager.DrawTranslatedText("KEY_LONG", 0, 0, 0);
  manager.DrawTranslatedText("NOT A KEY", 0, 0, 0);
  ASSERT_EQ(drawn.size(), 3u);
  // On the 1024 x 768 screen the point (100, 50) of the virtual screen is (128, 64).
  EXPECT_EQ(drawn[0].text, "QUIT");
  EXPECT_EQ(drawn[0].x, 128);
  EXPECT_EQ(drawn[0].y, 64);
  // The 600 letters are drawn only up to the first 511; the text after them is an unknown key,
  // which is drawn as it stands.
  EXPECT_EQ(drawn[1].text, longText.substr(0, 511));
  EXPECT_EQ(drawn[2].text, "NOT A KEY");

  // Centred in a rectangle: the text's centre at the rectangle's (in real pixels).
  drawn.clear();
  manager.DrawTranslatedTextCentred("KEY_QUIT", 100, 100, 300, 200);
  ASSERT_EQ(drawn.size(), 1u);
  int w = 0, h = 0;
  manager.MeasureTranslatedText("KEY_QUIT", &w, &h);
  // The measured size is in virtual pixels and the drawn position in real ones, hence the factor
  // 1024 / 800 = 1.28. The rectangle's centre (200, 150) becomes (256, 192), and two pixels are
  // allowed for rounding.
  EXPECT_NEAR(drawn[0].x + w * 1.28 / 2, 200 * 1.28, 2.0);
  EXPECT_NEAR(drawn[0].y + h * 1.28 / 2, 150 * 1.28, 2.0);

  text2d::SetDrawObserver(nullptr);
  dictionary.Clear();
}

// Sounds on a device of the test's own over the sound library's recording output.
class ToolkitScreenManagerSounds : public audio_test::DeviceTest {};

TEST_F(ToolkitScreenManagerSounds, LoadFindAndPlayWidgetSounds) {
  ToolkitFixture f;
  Start();
  Write("click.wav", audio_test::ToneWav(0.2, 440));
  // The options folder and the sound folder come from two different fixtures; the sounds are those
  // written into the device fixture's folder.
  OptionsFolders folders(f.folder.Path() + "/", folder_.Path() + "/");
  auto& volume = GetPlayerFile().sound.soundFXVolume;
  const float savedVolume = volume.Get();

  TestScreenManager manager;
  manager.UseAudioDevice(&device_);
  EXPECT_TRUE(manager.LoadSound("click"));
  EXPECT_TRUE(manager.LoadSound("CLICK"));  // cached
  EXPECT_EQ(manager.SoundCount(), 1);
  EXPECT_EQ(device_.SampleCount(), 1u);
  EXPECT_EQ(device_.SearchPaths().back(), folder_.Path() + "/");
  AudioSample* click = manager.FindSound("CLICK");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(manager.FindSound("clack"), nullptr);

  EXPECT_FALSE(manager.LoadSound("missing"));
  EXPECT_EQ(manager.SoundCount(), 1);
  EXPECT_EQ(device_.SampleCount(), 1u);  // the failed sample went

  // A name past the record's size is kept cut, and found again by its long name.
  Write(std::string(79, 'n') + ".wav", audio_test::ToneWav(0.1, 880));
  // The file's name has 79 letters and the requested one 90, so the load succeeds only if the name
  // is cut to 79 before the file is opened. FindSound must cut it the same way to match.
  const std::string longName(90, 'n');
  EXPECT_TRUE(manager.LoadSound(longName.c_str()));
  EXPECT_NE(manager.FindSound(longName.c_str()), nullptr);

  volume.Set(0.4f);
  // Playing copies the player's effects volume to both the sample and the front end's own volume,
  // which is why both are checked against 0.4.
  manager.PlaySound(click);
  EXPECT_FLOAT_EQ(click->Volume(), 0.4f);
  EXPECT_FLOAT_EQ(click->Pitch(), 1.0f);
  EXPECT_EQ(click->Status(), kSampleOnce);
  EXPECT_FLOAT_EQ(GetFrontEndSoundVolume(), 0.4f);

  volume.Set(savedVolume);
  // The front end's volume outlives the manager, and the test without an audio device expects to
  // find it at 1.
  SetFrontEndSoundVolume(1.0f);
}

TEST(ToolkitScreenManagerSoundsOff, WithoutAnAudioDeviceEverySoundCallDoesNothing) {
  ToolkitFixture f;
  TestScreenManager manager;
  // A new manager has no device until UseAudioDevice is called, and the calls below depend on
  // that.
  ASSERT_EQ(manager.GetAudioDevice(), nullptr);
  EXPECT_FALSE(manager.LoadSound("click"));
  EXPECT_EQ(manager.FindSound("click"), nullptr);
  manager.PlaySound(nullptr);
  EXPECT_EQ(GetFrontEndSoundVolume(), 1.0f);
}

// What the generator writes for the front end reads back: the default font in "FONT.MAS"
// and the widget sounds of the options sound folder.
TEST_F(ToolkitScreenManagerSounds, TheDemoInstallationHoldsTheDefaultFontAndTheWidgetSounds) {
  ToolkitFixture f;
  Start();
  const std::string demo = VORTREK_DEMO_DIR;
  // Removed again only after the inner scope has ended, so the manager is gone before the demo
  // folder leaves the search paths.
  EngineCore::AddSearchPath(demo.c_str());
  OptionsFolders folders(demo + "/Options/", demo + "/Audio/Options/");
  {
    TestScreenManager manager;
    EXPECT_STREQ(manager.GetDefaultFont(), "2003Tri14");
    EXPECT_GT(EngineWidth("2003Tri14", "Options"), 0);
    manager.UseAudioDevice(&device_);
    for (const char* sound : {"Click", "Release", "Focus", "Drag"}) {
      EXPECT_TRUE(manager.LoadSound(sound)) << sound;
    }
  }
  EngineCore::RemoveSearchPath(demo.c_str());
}
