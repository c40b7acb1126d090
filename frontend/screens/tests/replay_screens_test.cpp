// The replay screens: the read-outs of the played replay, the position slider over an open
// recording, and the file list with its play, delete and rename buttons, the transport and
// the recording toggle on a scratch replay folder.
#include "frontend/screens/replay_screens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frontend/screens/tests/screens_test_support.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "player/plrfile.h"
#include "presentation/camera_def.h"
#include "presentation/camera_manager.h"
#include "replay/replay.h"
#include "replay/tests/recording_fixture.h"
#include "shell/game.h"
#include "tests/harness/game_globals.h"
#include "tests/harness/headless_front_end.h"
#include "tests/unit_support/test_files.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace fs = std::filesystem;

namespace {

// A read-out made by its type name (outside any screen: the selected file has no list).
std::unique_ptr<ReplayText> MakeText(const char* typeName) {
  // The factory hands over a plain Gizmo that the caller owns. A null or a gizmo of another type
  // fails the expectation, is deleted here and comes back as an empty pointer, so tests must check
  // the result before using it.
  Gizmo* made = CreateReplayScreenGizmo(typeName, 0);
  auto* text = dynamic_cast<ReplayText*>(made);
  EXPECT_NE(text, nullptr) << typeName;
  if (text == nullptr) delete made;
  return std::unique_ptr<ReplayText>(text);
}

// Recomputes before reading, so a test sees the state it has just set. When ComputeText declines
// to change the text, the caption of the previous call comes back, which is what the "stays as it
// was" checks rely on.
std::string Shown(ReplayText& t) {
  t.ComputeText();
  return t.GetCaptionText(1);
}

// The read-outs read the game's replay manager and cars; the game's globals are made new
// afterwards, as between two games.
class ReplayReadoutTest : public ::testing::Test {
 protected:
  void TearDown() override { harness::RenewGameGlobals(); }
};

TEST_F(ReplayReadoutTest, PositionAndLengthAsHoursMinutesAndSeconds) {
  // The position counts from the start of the range, not from zero: 75.25 - 10 = 65.25 s, shown as
  // 1 minute 5.25 s. The length is 3735.5 - 10 = 3725.5 s, which is 1 hour, 2 minutes and 5.5 s.
  ReplayTape& tape = GetReplay().GetTape();
  auto position = MakeText("APP_TextValue_ReplayCurrentPosition");
  // The lower-case spelling is deliberate input: the factory must find a type whatever the case of
  // its name.
  auto length = MakeText("app_textvalue_replaylength");
  ASSERT_TRUE(position && length);
  tape.SetTimeRange(10.0f, 3735.5f);
  tape.SetTime(75.25f);
  EXPECT_EQ(Shown(*position), "00:01:05.250");
  EXPECT_EQ(Shown(*length), "01:02:05.500");
  // A cursor before the start (the range moved past it) leaves the text as it was.
  tape.SetTimeRange(100.0f, 3825.5f);
  // The position would now be 75.25 - 100 = -24.75 s, which cannot be shown. The length is still
  // 3825.5 - 100 = 3725.5 s, so its text is the same by calculation.
  EXPECT_EQ(Shown(*position), "00:01:05.250");
  EXPECT_EQ(Shown(*length), "01:02:05.500");

  // 59.9996 checks that rounding to milliseconds comes before the split into fields: it rounds to
  // 60.000 and carries into the minutes, where splitting first would give "00:00:60.000". 7322.25
  // is 2 * 3600 + 2 * 60 + 2.25.
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0.0, "00:00:00.000"}, {59.9996, "00:01:00.000"}, {7322.25, "02:02:02.250"}, {3600.0, "01:00:00.000"}, {0.5, "00:00:00.500"}};
  for (const Case& c : cases) {
    std::string out;
    ASSERT_TRUE(replay_screens::FormatReplayTime(c.seconds, &out)) << c.seconds;
    EXPECT_EQ(out, c.text) << c.seconds;
  }
  // A negative time and a NaN are refused with false, and the output string must keep its old
  // content. That is how a read-out can leave its caption alone.
  std::string out = "kept";
  EXPECT_FALSE(replay_screens::FormatReplayTime(-0.001, &out));
  EXPECT_FALSE(replay_screens::FormatReplayTime(std::nan(""), &out));
  EXPECT_EQ(out, "kept");
}

TEST_F(ReplayReadoutTest, NameModeAndSelectedFile) {
  auto name = MakeText("APP_TextValue_ReplayName");
  auto mode = MakeText("APP_TextValue_ReplayMode");
  auto selected = MakeText("APP_TextValue_SelectedReplayFileName");
  ASSERT_TRUE(name && mode && selected);
  // Only the part after the last separator is shown, with its extension. The names differ from
  // step to step, so a caption left over from the previous step cannot pass.
  GetReplay().SetReplayName("VCR\\Saved\\Oval Race.Vcr");
  EXPECT_EQ(Shown(*name), "Oval Race.Vcr");
  GetReplay().SetReplayName("Oval Race 2.Vcr");
  EXPECT_EQ(Shown(*name), "Oval Race 2.Vcr");
  // The replay folder as this system names it, with forward slashes.
  GetReplay().SetReplayName("/home/p/.local/share/vortrek/VCR/Oval Race 3.Vcr");
  EXPECT_EQ(Shown(*name), "Oval Race 3.Vcr");

  // The captions cover commands 0 to 14. Commands 11 and 14 lie inside that range but have no
  // description, while 40 lies beyond it; both kinds must end at the same fallback text instead of
  // an index out of range.
  ASSERT_EQ(mode->CaptionCount(), 15);
  struct Case {
    int command;
    const char* caption;
  } cases[] = {{0, "Begin"}, {5, Replay::GetCommandDescription(5)}, {10, "Remove Bookmark"},
               {11, "No Description"}, {14, "No Description"}, {40, "No Description"}};
  for (const Case& c : cases) {
    GetReplay().GetTape().SetCommand(c.command);
    EXPECT_EQ(Shown(*mode), c.caption) << c.command;
  }
  EXPECT_EQ(Shown(*selected), "");
}

TEST_F(ReplayReadoutTest, CurrentDriverWithThePlaceAndItsSuffix) {
  auto driver = MakeText("APP_TextValue_ReplayCurrentDriver");
  ASSERT_TRUE(driver);
  // A marker text, so that a caption left alone can be told from one that was cleared.
  driver->SetText("before");
  // No viewed car: the text stays.
  ASSERT_EQ(GetDynMan().GetViewedSlot(), nullptr);
  EXPECT_EQ(Shown(*driver), "before");

  VehicleSlot* slot = GetDynMan().SetViewedVehicleBySlot(0);
  ASSERT_NE(slot, nullptr);
  slot->SetCarNumber(7);
  slot->SetDriverName("Ann Example");
  // A car that is not played back from the replay: the text stays.
  slot->GetVehicle().SetControlMode(1, 0);
  EXPECT_EQ(Shown(*driver), "before");

  // With control mode 3 the read-out accepts the car, where mode 1 was refused above. Place 0
  // counts as no place, so the bracketed part is left out altogether.
  slot->GetVehicle().SetControlMode(3, 0);
  slot->GetStatus().SetPlace(0);
  EXPECT_EQ(Shown(*driver), "#7 - Ann Example");
  // The suffix depends on the last two digits before the last one: 11, 12 and 13 take "th"
  // although they end in 1, 2 and 3. So 101 gives "101st", but 111, with 11 as its last two
  // digits, gives "111th".
  struct Case {
    int place;
    const char* text;
  } cases[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {11, "11th"}, {12, "12th"},
               {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}};
  for (const Case& c : cases) {
    slot->GetStatus().SetPlace(c.place);
    EXPECT_EQ(Shown(*driver), std::string("#7 - Ann Example (") + c.text + ")") << c.place;
  }
}

TEST_F(ReplayReadoutTest, ChangeCameraTakesTheNextCameraPassingOverARefusedCockpit) {
  CameraManager& cams = GetCameraManager();
  for (const char* name : {"Onboard", "Cockpit", "Swingman"}) {
    auto c = std::make_unique<CameraDef>();
    c->SetName(name);
    c->SetKind(CameraDef::kLocal);
    // The manager takes ownership. The order of adding matters, because the clicks below are
    // expected to step through the cameras in this order.
    cams.AddCamera(std::move(c));
  }
  std::unique_ptr<ReplayButton> button(
      dynamic_cast<ReplayButton*>(CreateReplayScreenGizmo("APP_Button_ReplayChangeCamera", 67)));
  ASSERT_NE(button, nullptr);
  auto current = [&cams] { return std::string(cams.GetCurrentCamera() ? cams.GetCurrentCamera()->GetName() : "(none)"); };
  // No player's car is viewed, so the cockpit is refused.
  const char* expected[] = {"Onboard", "Swingman", "Onboard", "Swingman"};
  // The cockpit stands between the other two, so Onboard to Swingman proves the skip and Swingman
  // back to Onboard proves the wrap from the last camera to the first. Four clicks show the skip
  // twice.
  for (const char* name : expected) {
    button->Click();
    EXPECT_EQ(current(), name);
  }
}

// The slider of the tests: a 200-pixel gizmo whose thumb travels 100 pixels from X 100.
constexpr int kLeft = 100;
// Thumb offsets count from kLeft, so the fraction is offset / kTravel: offset 50 stands for 0.5.
constexpr int kTravel = 100;

// A 20 s recording of one car in a scratch replay folder, opened for playback on the game's
// replay manager.
class ReplayPositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The car and the recorder live only in this block, so they are gone before the game's own
      // replay manager opens the file. The path is the one thing carried out, and it must be read
      // while the session still exists.
      replay_fixture::OneCar car(replay_fixture::OneCar::kStraight);
      replay_fixture::Recorder session(car);
      // 400 frames of 0.05 s make the 20 s. The clock moves before each frame is recorded, and by
      // the same step, so clock and frame time stay together.
      for (int i = 1; i <= 400; ++i) {
        session.clock.Advance(0.05);
        session.replay.RecordFrame(0.05, i * 0.05);
      }
      session.replay.Post();
      path_ = session.replay.GetReplayName();
    }
    ASSERT_TRUE(GetReplay().OpenReplayForPlayback(path_.c_str()));
    manager_ = &fe_.MakeManager<TestScreenManager>();
    Gizmo* made = CreateReplayScreenGizmo("APP_Slider_Replay_Position", 449);
    slider_.reset(dynamic_cast<ReplayPositionSlider*>(made));
    ASSERT_NE(slider_, nullptr);
    // The slider belongs to the test and not to a page, so its manager and rectangle are set by
    // hand. SetRect takes the vertical pair first: 100 to 140 down and 100 to 300 across, which is
    // why the mouse moves below use Y 120.
    slider_->SetManager(manager_);
    slider_->SetRect(100, 140, kLeft, kLeft + 200);
    // Clearing first leaves just the two end stops, offset 0 and offset 100, so the travel is
    // known exactly.
    slider_->Positions().Clear();
    slider_->Positions().Append(0, 10);
    slider_->Positions().Append(uint16_t(kTravel), 30);
  }
  void TearDown() override {
    // The slider goes while the replay and the manager it works with still exist. The replay is
    // closed before the members, the scratch folder among them, are destroyed.
    slider_.reset();
    GetReplay().CloseReplay();
  }

  // Members are destroyed in reverse order, so the settings and the folder, declared first,
  // outlast the front end, and the front end outlasts the slider that points at its manager.
  replay_fixture::RecordingSettings settings_;
  replay_fixture::ReplayFolder folder_;
  HeadlessFrontEnd fe_;
  TestScreenManager* manager_ = nullptr;
  std::unique_ptr<ReplayPositionSlider> slider_;
  std::string path_;
};

TEST_F(ReplayPositionTest, TheKnobFollowsPlaybackAndAMoveSeeks) {
  ReplayTape& tape = GetReplay().GetTape();
  const float start = tape.GetStartTime();
  const float length = tape.GetLength();
  ASSERT_GT(length, 10.0f);
  // The tests work with fractions of the measured length, so they do not depend on the recording
  // being exactly 20 s long.
  tape.SetTime(start + 0.25f * length);
  slider_->Bind();
  EXPECT_FLOAT_EQ(slider_->GetFraction(), 0.25f);
  // Following playback never seeks.
  EXPECT_FLOAT_EQ(tape.GetFractionPlayed(), 0.25f);

  // The player moves the thumb to the middle: playback seeks there.
  manager_->SetMousePosition(kLeft + slider_->GetThumbOffset(), 120);
  // The press lands on the thumb at offset 25, X 125. Dragging to X 150 moves it 25 pixels to
  // offset 50, and 50 / 100 is the 0.5 expected of the tape.
  slider_->OnMouseDown();
  manager_->SetMousePosition(kLeft + kTravel / 2, 120);
  slider_->OnMouseDrag();
  slider_->OnMouseUp();
  EXPECT_NEAR(tape.GetFractionPlayed(), 0.5f, 1e-4);
  // A seek jumps the playback time, so the tape must also ask for a refresh.
  EXPECT_TRUE(tape.IsRefreshNeeded());

  // Beyond either end the thumb stays at the end (and a move there seeks to it).
  manager_->SetMousePosition(kLeft + slider_->GetThumbOffset(), 120);
  slider_->OnMouseDown();
  // X 260 would be offset 160; the thumb is held at 100, which seeks to the very end.
  manager_->SetMousePosition(kLeft + kTravel + 60, 120);
  slider_->OnMouseDrag();
  slider_->OnMouseUp();
  EXPECT_EQ(slider_->GetThumbOffset(), kTravel);
  EXPECT_NEAR(tape.GetFractionPlayed(), 1.0f, 1e-4);
  tape.SetTimeRange(start + length, start + 2.0f * length);  // the cursor now lies before the start
  // No mouse event happens here: the frame update alone must bring the thumb from 100 back to 0.
  slider_->OnFrame();
  EXPECT_EQ(slider_->GetThumbOffset(), 0);
  EXPECT_FLOAT_EQ(slider_->GetValue(), 0.0f);
}

TEST_F(ReplayPositionTest, BookmarkButtonsSendTheirCommands) {
  auto make = [](const char* name) {
    return std::unique_ptr<ReplayButton>(dynamic_cast<ReplayButton*>(CreateReplayScreenGizmo(name, 0)));
  };
  auto drop = make("APP_Button_ReplayDropBookmark");
  auto removeAll = make("APP_Button_ReplayRemoveAllBookmarks");
  ASSERT_TRUE(drop && removeAll);
  ReplayTape& tape = GetReplay().GetTape();
  tape.SetTime(tape.GetStartTime() + 3.0f);
  // The bookmarks are dropped at two different times, 3 s and 9 s after the start. The counts are
  // read straight after the clicks, so the commands must take effect at once, without a frame in
  // between.
  drop->Click();
  tape.SetTime(tape.GetStartTime() + 9.0f);
  drop->Click();
  EXPECT_EQ(tape.GetBookmarkCount(), 2);
  removeAll->Click();
  EXPECT_EQ(tape.GetBookmarkCount(), 0);
}

// --- The replay page on the front end ------------------------------------------------------

const char* const kReplayGizmos[] = {
    "APP_Unique_Selbox_ReplayFileList", "APP_Button_PlayReplay",          "APP_Button_ToDeleteReplay",
    "APP_Button_DeleteReplay",          "APP_Button_ReplayRenameConfirm", "APP_Button_ReplayRenameSelect",
    "APP_ToggleButton_Replay",          "APP_TextValue_SelectedReplayFileName"};

const char* const kTransport[] = {"APP_Button_ReplayToBeginning", "APP_Button_ReplayToEnd",
                                  "APP_Button_ReplayRewind",      "APP_Button_ReplayStop",
                                  "APP_Button_ReplayPlay",        "APP_Button_ReplayFastForward"};

// Builds one layer of five pages that opens on REPLAY. Only REPLAY and the controls page get
// gizmos; the others are there as targets for page changes. Each gizmo's type name is also its own
// name, which lets Find look it up. The rows are stacked with a 2-pixel gap, such as 40 high every
// 42, so none overlap.
osc::Description ReplayPages() {
  osc::Layer layer;
  layer.name = "SCREENS";
  for (const char* name : {"REPLAY", replay_screens::kControlsPage, replay_screens::kDeleteConfirmPage,
                           replay_screens::kOverwriteConfirmPage, "MAIN MENU"}) {
    osc::Page page;
    page.name = name;
    int y = 0;
    if (std::string(name) == "REPLAY") {
      for (const char* g : kReplayGizmos) {
        page.gizmos.push_back(demo_front_end::PlacedGizmo(g, g, 0, y, 200, 40));
        y += 42;
      }
    } else if (std::string(name) == replay_screens::kControlsPage) {
      for (const char* g : kTransport) {
        page.gizmos.push_back(demo_front_end::PlacedGizmo(g, g, 0, y, 100, 10));
        y += 12;
      }
    }
    layer.pages.push_back(page);
  }
  osc::Description d;
  d.layers = {layer};
  d.doPage = "REPLAY";
  return d;
}

// Runs the replay page over three small recordings in a scratch folder. The tests change game-wide
// objects (the replay manager, the player file and the typed-name buffer), so SetUp notes the
// values that TearDown puts back.
class ReplayPageTest : public screens_test::FrontEndPasses {
 protected:
  void SetUp() override {
    FrontEndPasses::SetUp();
    // Each recording contains its own name, so after a rename the content tells which file it came
    // from. The files are written before the page is built, so the list finds them.
    for (const char* name : {"Charlie", "alpha", "Bravo"}) {
      Write(name + std::string(".Vcr"), name);
      Write(name + std::string(".rhf"), "controls");
    }
    Write("notes.txt", "not a replay");
    savedState_ = GetReplay().GetState();
    savedName_ = GetReplay().GetReplayName();
    savedRecording_ = GetPlayerFile().game.recordReplays.Get();
    PutDescription(ReplayPages());
    // The first pass brings up the described pages; only then are the manager and the list looked
    // up. list_ is borrowed from the manager and must not be deleted.
    Pass(0);
    ASSERT_NE(GetScreenManager(), nullptr);
    list_ = dynamic_cast<ReplayFileList*>(GetScreenManager()->GetUniqueGizmo(replay_screens::kUniqueFileList));
    ASSERT_NE(list_, nullptr);
  }
  void TearDown() override {
    // The game's objects are restored before the base class takes the front end down. The typed
    // name is emptied so that it cannot reach a later test.
    GetReplay().SetState(savedState_);
    GetReplay().SetReplayName(savedName_.c_str());
    GetReplay().GetTape().SetCommand(Replay::kCommandStop);
    GetPlayerFile().game.recordReplays.Set(savedRecording_);
    GetFrontEndTextBuffers().replayNewName[0] = '\0';
    FrontEndPasses::TearDown();
  }
  void Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before the next step reads it.
    std::ofstream(folder_.Path() + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    return test_files::ReadText(folder_.Path() + "/" + name);
  }
  bool Exists(const std::string& name) { return fs::exists(folder_.Path() + "/" + name); }
  // The manager keeps ownership of the result. A missing or wrongly typed gizmo records a failure
  // and returns null without ending the test, so callers assert before using it.
  template <class T>
  T* Find(const char* name) {
    auto* g = dynamic_cast<T*>(GetScreenManager()->FindGizmo(name));
    EXPECT_NE(g, nullptr) << name;
    return g;
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < list_->RowCount(); ++i) rows.push_back(list_->GetRow(i)->GetCaptionText(1));
    return rows;
  }
  // A failed assertion returns from this helper only; the calling test goes on.
  void Select(const char* name) { ASSERT_GT(list_->SelectRowByText(name, false), -1) << name; }
  void SetNewName(const char* name) {
    // Writes the shared buffer as if the player had typed the name. A name too long for the buffer
    // is cut, and the terminator is always written.
    std::snprintf(GetFrontEndTextBuffers().replayNewName, sizeof GetFrontEndTextBuffers().replayNewName, "%s", name);
  }

  replay_fixture::ReplayFolder folder_;
  ReplayFileList* list_ = nullptr;
  int savedState_ = 0;
  std::string savedName_;
  bool savedRecording_ = false;
};

TEST_F(ReplayPageTest, TheListShowsTheReplaysByNameAndPlayHandsTheChosenOneOn) {
  // The order ignores case: by character code "Bravo" would come before "alpha". The rows carry no
  // extension, and neither the .rhf files nor notes.txt appear.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"alpha", "Bravo", "Charlie"}));
  auto* play = Find<ReplayButton>("APP_Button_PlayReplay");
  auto* selected = Find<ReplayText>("APP_TextValue_SelectedReplayFileName");
  ASSERT_TRUE(play && selected);
  // Nothing selected: nothing happens.
  SetFrontEndExitCode(kFrontEndExitRunning);
  EXPECT_EQ(play->Click(), 0);
  EXPECT_EQ(GetFrontEndExitCode(), kFrontEndExitRunning);
  selected->ComputeText();
  EXPECT_EQ(selected->GetCaptionText(1), "");

  Select("Bravo");
  selected->ComputeText();
  EXPECT_EQ(selected->GetCaptionText(1), "Bravo");
  // In these tests Click gives -1 where the page changes and 0 where it stays.
  EXPECT_EQ(play->Click(), -1);
  // The row shows just "Bravo", but the replay manager must receive the full path with the
  // extension.
  EXPECT_EQ(GetReplay().GetReplayName(), folder_.Path() + "/Bravo.Vcr");
  EXPECT_EQ(GetReplay().GetState(), Replay::kStatePlayingBack);
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 7);
  EXPECT_EQ(GetFrontEndExitCode(), kFrontEndExitStartSession);
  EXPECT_EQ(CurrentPage(), replay_screens::kControlsPage);
}

TEST_F(ReplayPageTest, DeleteAsksFirstThenRemovesTheReplayAndItsControlFile) {
  Select("Charlie");
  EXPECT_EQ(Find<ReplayButton>("APP_Button_ToDeleteReplay")->Click(), -1);
  EXPECT_EQ(CurrentPage(), replay_screens::kDeleteConfirmPage);
  EXPECT_TRUE(Exists("Charlie.Vcr"));
  // The confirm page is open by now, so the button must still act on the row selected on the page
  // before it.
  Find<ReplayButton>("APP_Button_DeleteReplay")->Click();
  EXPECT_FALSE(Exists("Charlie.Vcr"));
  EXPECT_FALSE(Exists("Charlie.rhf"));
  EXPECT_TRUE(Exists("Bravo.Vcr"));
  // The list is read without another pass, so the deletion itself must refresh it.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"alpha", "Bravo"}));
}

TEST_F(ReplayPageTest, RenameMovesBothFilesAndAsksBeforeReplacingOne) {
  auto* rename = Find<ReplayButton>("APP_Button_ReplayRenameConfirm");
  auto* overwrite = Find<ReplayButton>("APP_Button_ReplayRenameSelect");
  ASSERT_TRUE(rename && overwrite);
  // To a free name.
  Select("alpha");
  SetNewName("Delta");
  EXPECT_EQ(rename->Click(), 0);
  EXPECT_FALSE(Exists("alpha.Vcr"));
  EXPECT_FALSE(Exists("alpha.rhf"));
  // The content is still that of "alpha", which shows a move and not a new file.
  EXPECT_EQ(Read("Delta.Vcr"), "alpha");
  EXPECT_EQ(Read("Delta.rhf"), "controls");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bravo", "Charlie", "Delta"}));

  // To a taken name: the confirmation first, nothing moved; its Yes replaces the file.
  Select("Delta");
  SetNewName("Bravo");
  EXPECT_EQ(rename->Click(), -1);
  EXPECT_EQ(CurrentPage(), replay_screens::kOverwriteConfirmPage);
  EXPECT_EQ(Read("Bravo.Vcr"), "Bravo");
  overwrite->Click();
  // The bytes have travelled from alpha to Delta to Bravo, so "alpha" here proves that the old
  // Bravo was replaced.
  EXPECT_EQ(Read("Bravo.Vcr"), "alpha");
  EXPECT_FALSE(Exists("Delta.Vcr"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bravo", "Charlie"}));

  // Names that are no plain file name move nothing.
  Select("Charlie");
  // The overwrite button is used because it does not ask first: the name check alone has to stop
  // an empty name, the parent folder, either slash and a colon.
  for (const char* bad : {"", "..", "a/b", "..\\x", "c:d"}) {
    SetNewName(bad);
    EXPECT_EQ(overwrite->Click(), 0) << bad;
    EXPECT_TRUE(Exists("Charlie.Vcr")) << bad;
  }
}

TEST_F(ReplayPageTest, TransportButtonsSendTheirCommandsAndTheToggleFlipsRecording) {
  const struct {
    const char* button;
    int command;
  } cases[] = {{"APP_Button_ReplayToBeginning", 0}, {"APP_Button_ReplayToEnd", 1}, {"APP_Button_ReplayRewind", 3},
               {"APP_Button_ReplayStop", 5},        {"APP_Button_ReplayPlay", 6},  {"APP_Button_ReplayFastForward", 7}};
  for (const auto& c : cases) {
    auto* b = Find<ReplayButton>(c.button);
    ASSERT_NE(b, nullptr);
    // Starts from a command other than the expected one: 5, or 6 when 5 itself is expected.
    // Otherwise a button that sends nothing could pass.
    GetReplay().GetTape().SetCommand(c.command == 5 ? 6 : 5);
    EXPECT_EQ(b->Click(), 0) << c.button;
    EXPECT_EQ(GetReplay().GetPlaybackCommand(), c.command) << c.button;
  }

  auto* toggle = Find<ReplayRecordingToggle>("APP_ToggleButton_Replay");
  ASSERT_NE(toggle, nullptr);
  for (bool start : {true, false}) {
    // The setting is written behind the toggle's back, so the press must flip what the player file
    // holds: true becomes false, then false becomes true. The button's down state has to follow
    // the new value.
    GetPlayerFile().game.recordReplays.Set(start);
    toggle->OnMouseDown();
    EXPECT_EQ(GetPlayerFile().game.recordReplays.Get(), !start);
    EXPECT_EQ(toggle->IsDown(), !start);
  }
}

}  // namespace
