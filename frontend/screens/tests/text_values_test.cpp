// The screens' read-outs on the headless front end: the unit rules of the garage and weather
// values, the session clock, the members' texts and missing sources, the music tag and its
// display time, and the version file.
#include "frontend/screens/text_values.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "player/plrfile.h"
#include "presentation/weather.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/demo_music.h"
#include "vehicles/dynman.h"
#include "vehicles/setup_manager.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_setup.h"

namespace {

// The degree sign is one Latin-1 byte, not the two bytes of UTF-8. It stays apart from the unit
// letter because in a literal such as "\xB0F" or "\xB0C" the letter would be read as another hex
// digit of the escape.
const std::string kDegree(1, static_cast<char>(0xB0));

// A layer "MAIN" on the headless front end whose gizmos run their frame step; the profile's
// settings, the garage setup, the weather and the game's values the tests change come back.
class ReadoutTest : public WidgetFixture {
 protected:
  // Builds its own manager and layer instead of calling WidgetFixture::SetUp. Each saved value is
  // read before a test can change it, and TearDown must put back whatever is saved here; a test
  // that touches other global state, such as the session number or the setup file, has to restore
  // that itself.
  void SetUp() override {
    manager_ = &fe_.MakeManager<TestScreenManager>();
    layer_ = AddLayerWithPages(*manager_, "MAIN", {"HOME"});
    manager_->GoToPage("HOME", false);
    savedExit_ = GetFrontEndExitCode();
    SetFrontEndExitCode(kFrontEndExitRunning);
    PlayerFile& p = GetPlayerFile();
    savedMode_ = p.game.settingsType.Get();
    savedUnits_ = p.game.measurementUnits.Get();
    savedSpeed_ = p.game.speedUnits.Get();
    savedVolume_ = p.sound.musicVolume.Get();
    // A full copy of the setup, because tests write single elements of its arrays and its units;
    // TearDown assigns the whole object back.
    savedSetup_ = std::make_unique<VehicleSetup>(GetVehicleSetup());
    savedWeather_ = GetWeather().GetState();
    savedVersion_ = GetGame().GetVersion();
    // The music read-out's memory of the last title is shared by its instances, so it is emptied
    // before and after a test. Otherwise a track shown in one test would count as already seen in
    // the next.
    MusicInfoText::ResetShared();
  }
  void TearDown() override {
    PlayerFile& p = GetPlayerFile();
    p.game.settingsType.Set(savedMode_);
    p.game.measurementUnits.Set(savedUnits_);
    p.game.speedUnits.Set(savedSpeed_);
    p.sound.musicVolume.Set(savedVolume_);
    GetVehicleSetup() = *savedSetup_;
    GetWeather().SetState(savedWeather_);
    GetGame().SetVersion(savedVersion_);
    // The source may be a lambda holding a reference to a local of the test body, which is gone by
    // now, so it is dropped before anything can call it again.
    MusicInfoText::SetMusicSource(nullptr);
    MusicInfoText::ResetShared();
    SetFrontEndExitCode(savedExit_);
    WidgetFixture::TearDown();
  }

  // A read-out made by type name and put on the layer.
  template <class Kind = AppTextValue>
  Kind* Add(const char* typeName, int typeIndex = 0) {
    // Returns null when the factory makes nothing or makes another kind than asked for. The checks
    // are EXPECTs because gtest's ASSERT macros cannot be used in a function that returns a value,
    // so a caller that depends on the kind must test the pointer.
    Gizmo* made = CreateTextValue(typeName, typeIndex);
    EXPECT_NE(made, nullptr) << typeName;
    if (made == nullptr) return nullptr;
    made->SetRect(10, 30, 10, 300);
    // The type name doubles as the gizmo's name, which gives read-outs that fall back to their own
    // name a known, non-empty text.
    made->SetName(typeName);
    manager_->AddLayerGizmo(made, layer_);
    auto* kind = dynamic_cast<Kind*>(made);
    EXPECT_NE(kind, nullptr) << typeName;
    return kind;
  }
  static std::string Text(const Gizmo* g) { return g->GetCaptionText(1); }

  int savedExit_ = kFrontEndExitUnset;
  int savedMode_ = 0, savedUnits_ = 0, savedSpeed_ = 0;
  float savedVolume_ = 0.0f;
  std::unique_ptr<VehicleSetup> savedSetup_;
  WeatherState savedWeather_;
  float savedVersion_ = 0.0f;
};

// The same stored values are shown in both unit systems. The garage readings are absolute
// temperatures: 363.16 - 273.16 = 90 °C, and 90 * 1.8 + 32 = 194 °F. The weather is stored in
// Celsius, so 25 becomes 77 °F, while -40 reads the same on both scales. The pressure is stored in
// kPa: 180 / 6.895 is about 26.1 psi.
TEST_F(ReadoutTest, GarageAndWeatherValuesFollowTheProfilesUnits) {
  AppTextValue* water = Add("APP_TextValue_GarageWaterTemp");
  AppTextValue* oil = Add("APP_TextValue_GarageOilTemp");
  AppTextValue* pressure = Add("APP_TextValue_GarageRLTirePressure");
  AppTextValue* air = Add("APP_TextValue_WeatherTemperature");
  AppTextValue* track = Add("APP_TextValue_TrackTemperature");
  VehicleSetup& setup = GetVehicleSetup();
  setup.readingTemperatures[0] = 363.16f;
  setup.readingTemperatures[1] = 273.16f;
  // Wheel 2 is the rear left, the one the RL read-out above shows.
  setup.tyrePressure[2] = 180.0f;
  GetWeather().SetAmbientTemperature(25.0f);
  GetWeather().SetTrackTemperature(-40.0f);
  struct Case {
    int units;
    std::string water, oil, pressureNumber, air, track;
  };
  const Case cases[] = {
      {1, "194" + kDegree + "F", "32" + kDegree + "F", "26.1", "77" + kDegree + "F", "-40" + kDegree + "F"},
      {0, "90" + kDegree + "C", "0" + kDegree + "C", "180", "25" + kDegree + "C", "-40" + kDegree + "C"},
  };
  for (const Case& c : cases) {
    // The setup was loaded in the other unit: the read-outs take the profile's.
    setup.SetUnits(1 - c.units);
    // Only the profile changes between the cases, apart from the setup's opposite unit. The stored
    // numbers stay the same, so a different text can come only from conversion in the frame step.
    GetPlayerFile().game.measurementUnits.Set(c.units);
    fe_.Step();
    EXPECT_EQ(Text(water), c.water) << c.units;
    EXPECT_EQ(Text(oil), c.oil) << c.units;
    // The unit word is asked of the setup after the step rather than spelled out, so this line
    // pins the number and the single blank before the unit.
    EXPECT_EQ(Text(pressure), c.pressureNumber + " " + setup.GetUnitText(VehicleSetup::kUnitPressure)) << c.units;
    EXPECT_EQ(Text(air), c.air) << c.units;
    EXPECT_EQ(Text(track), c.track) << c.units;
  }
}

// The setup is left as it stands, so the split between the wheels is not known here and only the
// sum is checked. Metric units are chosen because the sum is compared with the constant directly.
TEST_F(ReadoutTest, TheFourCornerLoadsShareTheFixedCarWeight) {
  GetPlayerFile().game.measurementUnits.Set(0);
  const char* names[] = {"APP_TextValue_GarageTireLoad_FrontLeft", "APP_TextValue_GarageTireLoad_FrontRight",
                         "APP_TextValue_GarageTireLoad_RearLeft", "APP_TextValue_GarageTireLoad_RearRight"};
  std::vector<AppTextValue*> loads;
  for (const char* name : names) loads.push_back(Add(name));
  fe_.Step();
  double total = 0.0;
  for (AppTextValue* load : loads) {
    const std::string text = Text(load);
    // std::stod throws on an empty string, so the test stops here instead. For a text with a unit
    // it reads the number and ignores the rest from the blank on.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find(' '), std::string::npos) << text;
    total += std::stod(text);
  }
  // The tolerance covers the rounding of four printed numbers added together.
  EXPECT_NEAR(total, GarageValueText::kCornerLoadWeight, 0.3);
}

// The clock text is computed from plain arguments, so no session has to run. A race counts laps,
// total minus the leader's: 200 - 199 = 1. Practice counts time, end minus now: 407 - 100 = 307 s,
// which is 5 * 60 + 7, so "05:07". Past the end, 407 - 500 is negative and is held at "00:00". A
// finished race, a session not yet begun, qualifying and game mode 1 show dashes.
TEST_F(ReadoutTest, SessionClockShowsLapsOrTimeLeft) {
  // The dictionary starts empty here, so clearing it at the end puts it back.
  ASSERT_EQ(GetDictionary().GetCount(), 0);
  // Only the singular has an entry. "1 Runde" shows that the word goes through the dictionary,
  // while "10 laps" comes out unchanged.
  GetDictionary().Add("lap", "Runde");
  struct Case {
    const char* what;
    int session, mode, raceLaps, mostLaps;
    double start, end, now;
    std::string text;
  };
  const Case cases[] = {
      {"race, leader on 199 of 200", 7, 2, 200, 199, 0, 0, 50, "1 Runde"},
      {"race, leader on 200 of 200", 7, 2, 200, 200, 0, 0, 50, "--:--"},
      {"race, 10 left", 7, 2, 200, 190, 0, 0, 50, "10 laps"},
      {"practice, 307 s left", 1, 2, 0, 0, 10, 407, 100, "05:07"},
      {"practice before its start", 1, 2, 0, 0, 200, 507, 100, "--:--"},
      {"practice past its end", 1, 2, 0, 0, 10, 407, 500, "00:00"},
      {"qualifying", 5, 2, 0, 0, 10, 407, 100, "--:--"},
      {"game mode 1", 1, 1, 0, 0, 10, 407, 100, "--:--"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readout::SessionClockText(c.session, c.mode, c.raceLaps, c.mostLaps, c.start, c.end, c.now), c.text)
        << c.what;
  // The loop uses EXPECT, so a failing case still reaches this line and the added word does not
  // leak into other tests.
  GetDictionary().Clear();
}

// Read-outs differ in what they do without a source: some keep the old text, one falls back to its
// name and one turns empty. Texts are planted before the first step so that kept and cleared can
// be told apart.
TEST_F(ReadoutTest, MembersShowTheirSourcesAndKeepTheirTextWhenTheSourceIsMissing) {
  AppTextValue* mode = Add("APP_TextValue_GameMode");
  AppTextValue* version = Add("APP_TextValue_GameVersion");
  AppTextValue* laps = Add("APP_TextValue_TrackNumLaps");
  AppTextValue* driver = Add("APP_TextValue_CurrentVehicleAndDriver");
  AppTextValue* team = Add("APP_TextValue_CurrentVehicle");
  AppTextValue* viewed = Add("APP_TextValue_CurrentDriverName");
  AppTextValue* weather = Add("APP_TextValue_WeatherCurrent");
  AppTextValue* speed = Add("APP_TextValue_GarageKphOrMph");
  ASSERT_TRUE(mode && version && laps && driver && team && viewed && weather && speed);
  driver->SetText("KEPT");
  team->SetText("KEPT TOO");
  viewed->SetText("stale");

  GetPlayerFile().game.settingsType.Set(3);
  GetPlayerFile().game.speedUnits.Set(1);
  // 1.25 is exact in binary, so the three printed decimals do not depend on rounding.
  GetGame().SetVersion(1.25f);
  fe_.Step();
  EXPECT_EQ(Text(mode), "Grand Prix");
  EXPECT_EQ(Text(version), "1.250");
  // No scene, so no "RaceLaps": the gizmo's own name.
  EXPECT_EQ(Text(laps), laps->Name());
  // A precondition, not a result: with a vehicle selected, the two kept texts below would prove
  // nothing.
  ASSERT_EQ(GetVehicleList().GetCurrent(), nullptr);
  EXPECT_EQ(Text(driver), "KEPT");
  EXPECT_EQ(Text(team), "KEPT TOO");
  // The viewed car's line is built when the label draws.
  ASSERT_EQ(GetDynMan().GetViewedSlot(), nullptr);
  EXPECT_EQ(Text(viewed), "stale");
  // The step above left "stale" in place; drawing is what rebuilds this line, and with no viewed
  // slot it becomes empty.
  viewed->Draw(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(Text(viewed), "");
  EXPECT_EQ(Text(speed), "kph");

  // A game mode beyond the captions leaves the text as it was.
  GetPlayerFile().game.settingsType.Set(8);
  GetPlayerFile().game.speedUnits.Set(0);
  // The speed unit changes in the same step, which shows that the frame step did run and that the
  // mode text was kept on purpose.
  fe_.Step();
  EXPECT_EQ(Text(mode), "Grand Prix");
  EXPECT_EQ(Text(speed), "mph");

  // The setup in use: its file name without folder and extension, " - " without one.
  AppTextValue* favourite = Add("APP_TextValue_FavoriteGarageSetup");
  // The fixture does not save the setup file, so the test puts it back after the loop.
  const std::string savedFile = GetSetupManager().GetCurrentFile();
  const std::pair<const char*, const char*> files[] = {
      {"Settings/Oval/Fast Oval.svm", "Fast Oval"}, {"Plain", "Plain"}, {"", " - "}};
  for (const auto& [file, text] : files) {
    GetSetupManager().SetCurrentFile(file);
    fe_.Step();
    EXPECT_EQ(Text(favourite), text) << file;
  }
  GetSetupManager().SetCurrentFile(savedFile);

  // The weather's categories as words.
  const std::pair<int, const char*> words[] = {{0, "Clear"}, {2, "Clear"}, {3, "Cloudy"}, {4, "Rain"}, {5, "Monsoon"}};
  // Looks the caption up directly, without a step or a change to the weather. Conditions 0 and 2
  // share one word, so the number must go through CaptionOf and cannot serve as the caption index
  // itself.
  for (const auto& [conditions, word] : words)
    EXPECT_STREQ(weather->GetCaption(WeatherWordText::CaptionOf(conditions)), word) << conditions;
}

// Sessions 1 to 4 share one name. A number past the last name clears the text, unlike the game
// mode, which keeps it; the label still shows "DRIVING SCHOOL" from the loop when 9 is set, so the
// empty text proves the clearing.
TEST_F(ReadoutTest, SessionNamesByNumber) {
  AppTextValue* session = Add("APP_TextValue_CurrentSession");
  const char* names[] = {"TESTING", "PRACTICE", "PRACTICE", "PRACTICE", "PRACTICE",
                         "QUALIFYING", "HAPPY HOUR", "RACE", "DRIVING SCHOOL"};
  // The session is not among the values the fixture restores.
  const int saved = GetGame().GetSession();
  for (int n = 0; n <= 8; ++n) {
    GetGame().SetSession(n);
    fe_.Step();
    EXPECT_EQ(Text(session), names[n]) << n;
  }
  GetGame().SetSession(9);
  fe_.Step();
  EXPECT_EQ(Text(session), "");
  GetGame().SetSession(saved);
}

// --- Music ------------------------------------------------------------------------------------

std::vector<uint8_t> Tagged(size_t audioBytes, const std::vector<uint8_t>& tag) {
  // An ID3v1 tag is the last 128 bytes of a file, so it goes after the filler, which contains no
  // "TAG" mark of its own.
  std::vector<uint8_t> bytes(audioBytes, 0x55);
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  return bytes;
}

TEST(MusicTag, FieldsAreTrimmedAndEmptyOnesShowABlank) {
  const std::string label = std::string("|") + readout::kMusicLabel;
  // Dropping the first byte of this tag in the table below leaves 127 bytes, one too few to hold a
  // tag.
  const std::vector<uint8_t> small = Id3v1Tag("a", "b", "c");
  std::vector<uint8_t> unterminated = Id3v1Tag("", "", "");
  // Skips the three bytes of "TAG" and fills title, artist and album, 3 * 30 = 90 bytes, without a
  // terminating null. A reader that looked for the null would run from one field into the next.
  std::memset(unterminated.data() + 3, 'x', 90);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string text;
  };
  // A title of 30 blanks is trimmed to nothing and then shown as one blank, like an empty field.
  // In the 600 bytes of 'T' the place of the mark, 600 - 128 = 472, holds "TTT", so no tag is
  // found. With 0 audio bytes the tag starts at the very beginning.
  const Case cases[] = {
      {"plain", Tagged(500, Id3v1Tag("Oval Nights", "The Pit Crew", "Laps")),
       "Oval Nights|The Pit Crew|Laps" + label},
      {"blank title", Tagged(500, Id3v1Tag("                              ", "A", "B")), " |A|B" + label},
      {"empty fields", Tagged(0, Id3v1Tag("", "", "")), " | | " + label},
      {"fields filling all 30 bytes", unterminated,
       std::string(30, 'x') + "|" + std::string(30, 'x') + "|" + std::string(30, 'x') + label},
      {"no TAG", std::vector<uint8_t>(600, 'T'), ""},
      {"shorter than a tag", std::vector<uint8_t>(small.begin() + 1, small.end()),
       ""},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(readout::MusicTagOf(c.bytes.data(), c.bytes.size()), c.text) << c.what;
  // A file that cannot be opened gives the same empty text as one without a tag.
  EXPECT_EQ(readout::ReadMusicTag("/nonexistent/music.mp3"), "");
}

TEST_F(ReadoutTest, MusicTitleShowsForFiveSecondsWhenTheTrackChanges) {
  fe_.Put("Audio/Music/one.mp3", Tagged(300, Id3v1Tag("One", "Band", "Album")));
  fe_.Put("Audio/Music/two.mp3", Tagged(300, Id3v1Tag("Two", "Band", "Album")));
  fe_.Put("Audio/Music/none.mp3", std::vector<uint8_t>(400, 0));
  fe_.Put("Audio/Music/tiny.mp3", std::vector<uint8_t>(60, 'T'));
  const std::string folder = fe_.Folder().Path() + "/Audio/Music/";
  MusicInfoText::MusicNow now{folder + "one.mp3", true};
  // Captured by reference, so assigning now.file later in the test is the track change the
  // read-out sees on its next step.
  MusicInfoText::SetMusicSource([&now] { return now; });
  GetPlayerFile().sound.musicVolume.Set(0.5f);
  // At half a second a step, the five seconds of display are ten steps; the counts below stay
  // clear of that exact limit on both sides.
  fe_.SetFrameTime(0.5);

  auto* info = Add<MusicInfoText>("APP_TextValue_MusicInfo");
  info->Bind();
  fe_.Step();
  EXPECT_TRUE(info->IsVisible());
  EXPECT_EQ(Text(info), std::string("One|Band|Album|") + readout::kMusicLabel);
  fe_.Step(9);  // 4.5 s after it began
  EXPECT_TRUE(info->IsVisible());
  // Eleven steps after the first, 5.5 s have passed and the title is gone.
  fe_.Step(2);
  EXPECT_FALSE(info->IsVisible());

  // The next screen's read-out with the same track shows nothing.
  info->Bind();
  fe_.Step();
  EXPECT_FALSE(info->IsVisible());

  // A new track shows again; case alone is no change of file.
  now.file = folder + "two.mp3";
  fe_.Step();
  EXPECT_TRUE(info->IsVisible());
  // The text is kept for the class as a whole, not only in this one label.
  EXPECT_EQ(MusicInfoText::RememberedText(), std::string("Two|Band|Album|") + readout::kMusicLabel);

  // Volume 0 hides it.
  GetPlayerFile().sound.musicVolume.Set(0.0f);
  fe_.Step();
  EXPECT_FALSE(info->IsVisible());
  GetPlayerFile().sound.musicVolume.Set(0.5f);

  // Files without a tag show nothing, even within the 5 s of the title before them.
  now.file = folder + "one.mp3";
  fe_.Step();
  // The title must be on show here, or the hidden state checked in the loop would prove nothing.
  ASSERT_TRUE(info->IsVisible());
  // One file is long enough but has no mark, the other is shorter than a tag. The steps come 0.5 s
  // and 1 s after the title began, so hiding cannot be due to the time limit.
  for (const char* name : {"none.mp3", "tiny.mp3"}) {
    now.file = folder + name;
    fe_.Step();
    EXPECT_EQ(Text(info), "") << name;
    EXPECT_FALSE(info->IsVisible()) << name;
  }
}

// While active, the read-out outlasts the limit: 20 s against 5. The five seconds then count from
// the deactivation, not from the start of the title, so it is still visible after 4 s and gone
// after 6.
TEST_F(ReadoutTest, MusicTitleStaysWhileTheReadOutIsActiveAndGoesFiveSecondsAfter) {
  fe_.Put("Audio/Music/one.mp3", Tagged(300, Id3v1Tag("One", "Band", "Album")));
  MusicInfoText::SetMusicSource([this] {
    return MusicInfoText::MusicNow{fe_.Folder().Path() + "/Audio/Music/one.mp3", true};
  });
  GetPlayerFile().sound.musicVolume.Set(0.5f);
  fe_.SetFrameTime(1.0);
  auto* info = Add<MusicInfoText>("APP_TextValue_MusicInfo");
  fe_.Step();
  info->OnActivate();
  fe_.Step(20);
  EXPECT_TRUE(info->IsVisible());
  info->OnDeactivate();
  fe_.Step(4);
  EXPECT_TRUE(info->IsVisible());
  fe_.Step(2);
  EXPECT_FALSE(info->IsVisible());
}

// --- Version ---------------------------------------------------------------------------------

// Runs in the installation's folder, the program's working folder; the test's own comes back.
class VersionTest : public ReadoutTest {
 protected:
  void SetUp() override {
    ReadoutTest::SetUp();
    saved_ = std::filesystem::current_path();
    // The version file is opened by a relative name, so the working folder decides which one is
    // read. That folder belongs to the whole process, hence the saved path.
    std::filesystem::current_path(fe_.Folder().Path());
  }
  void TearDown() override {
    // Leaves the installation's folder before the fixture is taken down.
    std::filesystem::current_path(saved_);
    ReadoutTest::TearDown();
  }
  std::filesystem::path saved_;
};

// BindVersion returns 0 when the file was read and 1 when it is missing. Both bytes of the "\r\n"
// must go, and the second line is ignored.
TEST_F(VersionTest, FirstLineOfTheVersionFileWithoutItsLineEnd) {
  auto* info = Add<VersionInfoText>("APP_TextValue_VersionInfo");
  const std::string text = "Vortrek 1.000 build 7\r\nsecond line\r\n";
  fe_.Put(VersionInfoText::kFile, std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(info->BindVersion(), 0);
  EXPECT_EQ(Text(info), "Vortrek 1.000 build 7");

  // One line without any line end, longer than the limit: it is cut to kLimit characters and still
  // counts as read.
  const std::string longLine(300, 'v');
  fe_.Put(VersionInfoText::kFile, std::vector<uint8_t>(longLine.begin(), longLine.end()));
  EXPECT_EQ(info->BindVersion(), 0);
  EXPECT_EQ(Text(info), std::string(VersionInfoText::kLimit, 'v'));

  // Removed while the label shows the long line, so the empty text proves that a failed read
  // clears the label.
  std::filesystem::remove(fe_.Folder().Path() + "/" + VersionInfoText::kFile);
  EXPECT_EQ(info->BindVersion(), 1);
  EXPECT_EQ(Text(info), "");
}

// The names with the APP_TextValue_ prefix show that the prefix alone is not enough. Null is
// accepted and makes nothing, like an unknown name.
TEST(TextValueFactory, NamesOutsideTheReadOutsMakeNothing) {
  for (const char* name : {"", "APP_TextValue_CH_NextRace", "APP_TextValue_ReplayName", "Generic_TextLabel"})
    EXPECT_EQ(CreateTextValue(name, 0), nullptr) << name;
  EXPECT_EQ(CreateTextValue(nullptr, 0), nullptr);
  // The odd capitals show that type names match without regard to case. This gizmo is never put on
  // a layer, so the test owns it and deletes it through the pointer.
  std::unique_ptr<Gizmo> made(CreateTextValue("app_textvalue_garageRRtirePressure", 42));
  auto* garage = dynamic_cast<GarageValueText*>(made.get());
  ASSERT_NE(garage, nullptr);
  EXPECT_EQ(garage->TypeIndex(), 42);
  // The rear right is wheel 3, following the rear left at index 2 of the setup's tyre pressures.
  EXPECT_EQ(garage->GetWheel(), 3);
  EXPECT_EQ(garage->GetAlignment(), TextLabel::kLeft);
}

}  // namespace
