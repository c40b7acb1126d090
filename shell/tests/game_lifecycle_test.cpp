// The Game lifecycle over scripted managers: the call order of every phase, the stop
// rules, the frame loop's modes and the entry's order of phases.
#include "shell/game.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/config.h"
#include "shell/game_dedicated_frame.h"
#include "shell/quit_request.h"
#include "shell/trace_log.h"
#include "tests/unit_support/test_files.h"

namespace {

using Names = std::vector<std::string>;

// One expected step. The stop mark defaults to false, so the tables below spell it out just for
// steps whose non-zero result cuts the phase short.
struct PartStep {
  const char* name;
  bool stop = false;
};
constexpr bool kStop = true;

// The lifecycle's order, written out once; Game's tables must match it.
const std::vector<PartStep> kEnter = {
    {"Game::Start", kStop},       {"VidMan::Enter", kStop}, {"SpecialFX::Enter"},
    {"DynMan::Enter"},            {"PlayerFile::Enter"},    {"Sound::Enter", kStop},
    {"HWInput::Enter", kStop},    {"OnScreen::Enter"},      {"NetComm::Enter"},
    {"SharedTelemetry::Create"},
};
// The two stop steps end differently: a non-zero Options::Setup is the player's normal quit with
// exit status 0, while a non-zero PlayerFile::Setup is a failure with status 1. Both lead to Exit.
const std::vector<PartStep> kSetup = {
    {"VidMan::SelectDriver"}, {"HWInput::Setup"},       {"Replay::Setup"},
    {"Options::Setup", kStop}, {"SpecialFX::Setup"},    {"Steward::Setup"},
    {"DynMan::Setup"},        {"Sound::Setup"},         {"OnScreen::Setup"},
    {"OSMan::PumpMessages"},  {"VidMan::Setup"},        {"PlayerFile::Setup", kStop},
    {"NetComm::Setup"},
};
// When a stop step fails here the rest of Init is skipped and the game goes to Exit without Post,
// so the Exit steps must cope with managers that were not initialised.
const std::vector<PartStep> kInit = {
    {"Replay::Init"},        {"Game::SetRoleFromNetwork"}, {"VidMan::Init", kStop},
    {"SearchGrid::Build"},   {"Weather::Init"},            {"AIDatabase::Init"},
    {"Options::Init"},       {"Steward::Init"},            {"HWInput::Init"},
    {"SpecialFX::Init", kStop}, {"DynMan::Init"},             {"CameraManager::Init"},
    {"Sound::Init"},         {"Render::Init"},             {"PitMan::Init"},
    {"OnScreen::Init"},      {"OSMan::PumpMessages"},      {"NetComm::Init"},
    {"Commentary::Init"},
};
// No step here carries the stop mark, so a non-zero answer, such as one from
// NetComm::SynchronizeWithServer, does not cut the phase short. A next state of 4 runs this table
// again without Post or Init in between.
const std::vector<PartStep> kRestart = {
    {"NetComm::SynchronizeWithServer"}, {"Sound::Restart"},         {"PitMan::Restart"},
    {"Options::Restart"},               {"Steward::Restart"},       {"Weather::Restart"},
    {"AIDatabase::Restart"},            {"SpecialFX::Restart"},     {"HWInput::Restart"},
    {"TrackInfo::ReadTrackType"},       {"DynMan::Restart"},        {"CameraManager::Restart"},
    {"Render::Restart"},                {"OnScreen::Restart"},      {"Replay::Restart"},
    {"VidMan::Restart"},                {"OSMan::PumpMessages"},    {"PlayerFile::Restart"},
    {"Commentary::Restart"},            {"SharedTelemetry::Reset"}, {"Game::StopLoadingScreen"},
};
// The event queue is processed twice in a frame, once after messages are received and once after
// Replay::FrameEnd; the suffixes in the names keep the two steps apart.
const std::vector<PartStep> kFrameSimulation = {
    {"Replay::FrameStart"},  {"NetComm::ReceiveMessages"},      {"Replay::AfterReceive"},
    {"EventQueue::ProcessAll(first)"}, {"PitMan::Update"},      {"Steward::Update"},
    {"HWInput::Update"},     {"DynMan::Update"},
    {"EventQueue::PostVehicleStates"}, {"NetComm::Update"},               {"NetComm::SendMessages"},
    {"Replay::FrameEnd"},    {"EventQueue::ProcessAll(second)"},
};
// Kept apart from the simulation because this part varies by mode: a paused frame runs just
// SpecialFX::Update of it, and a dedicated server's frame runs none.
const std::vector<PartStep> kFramePresentation = {
    {"CameraManager::Update"}, {"SpecialFX::Update"}, {"Render::Update"}, {"OnScreen::Update"},
};
// VidMan::EndScene closes the scene opened by VidMan::BeginScene, which the frame loop calls
// itself before the tables, so it appears in no table here.
const std::vector<PartStep> kFrameEnd = {
    {"VidMan::EndScene"},         {"Sound::Update"},  {"Commentary::Update"},
    {"VidMan::Update"},           {"SharedTelemetry::Fill"}, {"Weather::Update"},
    {"OSMan::PumpMessages"},
};
// A paused dedicated server's frame: the session's own steps only.
const std::vector<PartStep> kDedicatedPausedSimulation = {
    {"Replay::FrameStart"},  {"NetComm::ReceiveMessages"},      {"Replay::AfterReceive"},
    {"EventQueue::ProcessAll(first)"}, {"Steward::Update"},     {"EventQueue::PostVehicleStates"},
    {"NetComm::Update"},     {"NetComm::SendMessages"},         {"Replay::FrameEnd"},
    {"EventQueue::ProcessAll(second)"},
};
// This is kFrameEnd without Sound::Update, Commentary::Update and SharedTelemetry::Fill; the
// remaining steps keep their order.
const std::vector<PartStep> kDedicatedPausedEnd = {
    {"VidMan::EndScene"}, {"VidMan::Update"}, {"Weather::Update"}, {"OSMan::PumpMessages"},
};
// Runs after a session has left the frame loop, not after a failed Init or Restart. None of its
// steps stops the phase, so one non-zero result cannot keep later managers from being released.
const std::vector<PartStep> kPost = {
    {"SearchGrid::Clear"}, {"Sound::Post"},          {"Weather::Post"},     {"SpecialFX::Post"},
    {"AIDatabase::Post"},  {"Options::Post"},        {"Steward::Post"},     {"HWInput::Post"},
    {"DynMan::Post"},      {"CameraManager::Post"},  {"Render::Post"},      {"OnScreen::Post"},
    {"VidMan::Post"},      {"PitMan::Post"},         {"OSMan::PumpMessages"}, {"PlayerFile::Post"},
    {"NetComm::Post"},     {"Replay::Post"},         {"SharedTelemetry::Reset"}, {"Game::ResetRole"},
};
// No stop steps, so the whole table runs even when Enter stopped at its first step. The last
// step's result is what Game::Exit returns, so the launch has to stay last.
const std::vector<PartStep> kExit = {
    {"Sound::Exit"},  {"SpecialFX::Exit"}, {"HWInput::Exit"},  {"DynMan::Exit"},
    {"Replay::Exit"}, {"OnScreen::Exit"},  {"VidMan::Exit"},   {"NetComm::Exit"},
    {"SharedTelemetry::Destroy"}, {"Game::Stop"}, {"OSMan::Exit"},
    {"NetComm::LaunchDedicatedServer"},
};

TEST(GameTables, FollowTheLifecycleOrderAndStopRules) {
  const struct {
    GameTable table;
    const std::vector<PartStep>* expected;
  } kTables[] = {
      {GameTable::kEnter, &kEnter},
      {GameTable::kSetup, &kSetup},
      {GameTable::kInit, &kInit},
      {GameTable::kRestart, &kRestart},
      {GameTable::kFrameSimulation, &kFrameSimulation},
      {GameTable::kFramePresentation, &kFramePresentation},
      {GameTable::kFrameEnd, &kFrameEnd},
      {GameTable::kPost, &kPost},
      {GameTable::kExit, &kExit},
  };
  for (const auto& t : kTables) {
    const std::span<const GameStep> steps = GetGameSteps(t.table);
    // Must be an assertion that ends the test: the loop below indexes the expected table with the
    // real table's size.
    ASSERT_EQ(steps.size(), t.expected->size()) << "table " << static_cast<int>(t.table);
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "table " << static_cast<int>(t.table) << " step " << i + 1);
      EXPECT_STREQ(steps[i].name, (*t.expected)[i].name);
      EXPECT_EQ(steps[i].stop, (*t.expected)[i].stop);
      EXPECT_NE(steps[i].call, nullptr);
    }
  }
}

Names NamesOf(const std::vector<PartStep>& steps) {
  Names out;
  for (const PartStep& s : steps) out.push_back(s.name);
  return out;
}

// The steps of a table up to and including `last` (a phase cut short by a stop step).
Names Through(const std::vector<PartStep>& steps, const std::string& last) {
  Names out;
  for (const PartStep& s : steps) {
    out.push_back(s.name);
    // Returns after the push, so the stop step itself is part of the result: it was called, and
    // its answer ended the phase.
    if (last == s.name) return out;
  }
  // A misspelt name would otherwise yield the whole table and show up as a confusing mismatch in
  // the call order.
  ADD_FAILURE() << last << " is not in the table";
  return out;
}

// Builds an expected call sequence with phase markers ("[Enter]") where the phase changes.
class Expect {
 public:
  // Appends to the sequence and returns the object, so a case reads as one chain ending in Get().
  // A null marker adds calls to the phase already running, just as ScriptedRunner writes a marker
  // only when the phase changes.
  Expect& Phase(const char* marker, const Names& calls) {
    if (marker != nullptr) out_.push_back(marker);
    out_.insert(out_.end(), calls.begin(), calls.end());
    return *this;
  }
  Expect& Enter() { return Phase("[Enter]", NamesOf(kEnter)); }
  Expect& Setup() { return Phase("[Setup]", NamesOf(kSetup)); }
  Expect& SetupQuits() { return Phase("[Setup]", Through(kSetup, "Options::Setup")); }
  Expect& Init() { return Phase("[Init]", NamesOf(kInit)); }
  Expect& Restart() { return Phase("[Restart]", NamesOf(kRestart)); }
  Expect& Post() { return Phase("[Post]", NamesOf(kPost)); }
  Expect& Exit() { return Phase("[Exit]", NamesOf(kExit)); }

  // Frames: the first of a frame loop carries the phase marker.
  Expect& Frame(bool first, const Names& calls) { return Phase(first ? "[Frame]" : nullptr, calls); }
  // BeginScene and the next-state question come from the loop itself, ahead of the three tables.
  // The order is therefore scene, decision, simulation, presentation, end.
  Expect& FullFrame(bool first) {
    return Frame(first, Cat({{"VidMan::BeginScene", "Options::GetNextState"}, NamesOf(kFrameSimulation),
                             NamesOf(kFramePresentation), NamesOf(kFrameEnd)}));
  }
  // Pausing leaves the simulation and end tables whole; only the presentation shrinks.
  Expect& PausedFrame(bool first) {
    return Frame(first, Cat({{"VidMan::BeginScene", "Options::GetNextState"}, NamesOf(kFrameSimulation),
                             {"SpecialFX::Update"}, NamesOf(kFrameEnd)}));
  }
  // The marker is always written, because Update returns after every such frame and the Restart
  // that follows changes the phase. There is no next-state question in this frame.
  Expect& DedicatedFrame() {
    return Frame(true, Cat({{"VidMan::BeginScene"}, NamesOf(kFrameSimulation), NamesOf(kFrameEnd)}));
  }
  // A frame that leaves the loop on the next state, or at once on a quit request.
  Expect& LeavingFrame(bool first) { return Frame(first, {"VidMan::BeginScene", "Options::GetNextState"}); }
  // The quit request is looked at after BeginScene and before the next state is asked for, so the
  // frame stops one call earlier than a leaving frame.
  Expect& QuitFrame(bool first) { return Frame(first, {"VidMan::BeginScene"}); }

  const Names& Get() const { return out_; }

 private:
  static Names Cat(std::initializer_list<Names> parts) {
    Names out;
    for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  Names out_;
};

// Phases 1 to 7 index the table directly; any other value gives "[?]", which no expected sequence
// contains, so a call made outside a known phase fails the comparison.
const char* PhaseMarker(int phase) {
  static const char* const kMarkers[] = {"[?]",      "[Enter]", "[Setup]", "[Init]",
                                         "[Restart]", "[Frame]", "[Post]",  "[Exit]"};
  return (phase >= 1 && phase <= 7) ? kMarkers[phase] : kMarkers[0];
}

// Records every call with a marker whenever Game's phase field changes, and answers from a
// script instead of calling the managers (unless a step is passed through to the real one).
class ScriptedRunner : public GameStepRunner {
 public:
  // Answers of a step in order; its last answer repeats. Unscripted steps answer 0, the
  // next-state decision 5 (go on).
  std::map<std::string, std::vector<int>> answers;
  // Steps named here are still recorded and counted, but run for real, and any scripted answer for
  // them is ignored.
  std::set<std::string> passThrough;
  // Requests quitting when this step is called for the quitOnCall-th time.
  std::string quitStep;
  // Calls are counted from 1, so the default of 0 never matches and no quit is requested.
  int quitOnCall = 0;

  Names calls;
  bool runaway = false;

  int Run(Game& game, const GameStep& step) override {
    const std::string name = step.name;
    // The phase is read from the game at each call, so the marker lands just before the first step
    // of the new phase. A second Update with no other phase in between adds no marker.
    if (game.GetPhase() != lastPhase_) {
      lastPhase_ = game.GetPhase();
      calls.push_back(PhaseMarker(lastPhase_));
    }
    // The frame loop's reads of the server mode and the pause flag are state, not steps.
    if (name != "NetComm::IsDedicatedServer" && name != "Options::IsPaused") calls.push_back(name);
    // Counted even for the two state reads left out of the list, so their scripted answers advance
    // as well.
    const int count = ++counts_[name];
    // The request is made while the step runs, so the game can notice it at its first check
    // afterwards. With VidMan::BeginScene and 2, the first frame runs whole and the second ends
    // after BeginScene.
    if (name == quitStep && count == quitOnCall) RequestQuit();
    if (calls.size() > kMaxCalls) {
      // A lifecycle that does not end: steer it to Exit so the test fails instead of hanging.
      runaway = true;
      if (name == "Options::Setup") return 1;
      if (name == "Options::GetNextState") return 6;
      // A dedicated frame does not ask for the next state, so the 6 above would go unheard unless
      // the server mode is turned off too.
      if (name == "NetComm::IsDedicatedServer") return 0;
    }
    if (passThrough.count(name) != 0) return step.call(game);
    auto it = answers.find(name);
    // Also catches an empty list, for which the index below would wrap around from 0 - 1.
    if (it == answers.end() || it->second.empty()) return name == "Options::GetNextState" ? 5 : 0;
    const std::vector<int>& list = it->second;
    // For the list {0, 1}, call 1 takes index 0, call 2 index 1, and call 3 index min(3, 2) - 1 =
    // 1, so the last answer repeats.
    return list[std::min(static_cast<size_t>(count), list.size()) - 1];
  }

 private:
  // Far above the need: the longest scripted case makes fewer than 300 calls.
  static constexpr size_t kMaxCalls = 5000;
  int lastPhase_ = 0;
  std::map<std::string, int> counts_;
};

class GameLifecycleTest : public ::testing::Test {
 protected:
  // The log directory is redirected before the trace is switched on, so that trace.txt lands in
  // this test's own folder, where ReadTrace looks for it. The quit request is process-wide and may
  // be left over from an earlier test.
  void SetUp() override {
    char tmpl[] = "/tmp/vortrek_game_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    savedLogDir_ = GetConfig().GetLogDir();
    GetConfig().SetLogDir((dir_ + "/").c_str());
    GetTraceLog().ParseCommandLine("trace=2");
    ClearQuitRequest();
  }
  // The trace is closed before its folder is removed and before the log directory is put back.
  void TearDown() override {
    ClearQuitRequest();
    GetTraceLog().Close();
    GetConfig().SetLogDir(savedLogDir_.c_str());
    const std::string cmd = "rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
  }
  std::string ReadTrace() const {
    return test_files::ReadText(dir_ + "/trace.txt");
  }

  std::string dir_;
  std::string savedLogDir_;
};

// The "Entered Game::...()" lines of a trace, as phase markers.
Names TracedPhases(const std::string& trace) {
  Names out;
  const std::string key = "Entered Game::";
  for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1)) {
    const size_t start = at + key.size();
    // Takes the text between the key and the next "()", so "Entered Game::Setup()" becomes
    // "[Setup]", the same form as the runner's markers.
    out.push_back("[" + trace.substr(start, trace.find("()", start) - start) + "]");
  }
  return out;
}

// The phase markers of a call sequence, without the frame loop (which writes no line).
Names MarkersOf(const Names& calls) {
  Names out;
  for (const std::string& c : calls) {
    if (c.front() == '[' && c != "[Frame]") out.push_back(c);
  }
  return out;
}

// One scripted run: the answers and quit request fed to the runner, then the calls, trace line and
// exit status they must lead to.
struct LifecycleCase {
  const char* name;
  std::map<std::string, std::vector<int>> answers;
  std::string quitStep;
  int quitOnCall = 0;
  // When true, the Exit steps reach the real managers instead of being answered with 0.
  bool passThroughExit = false;
  Names expected;
  // Null also checks something: the trace must then hold no "was not expected" line.
  const char* traceLine = nullptr;  // a line the trace must hold
  int exitStatus = 0;               // 1 when the game ends for a failure
};

// Many scripts answer Options::Setup with {0, 1}: the first Setup goes on to a session, and the
// second, reached after Post, quits. Without that 1 the lifecycle would start session after
// session until the runner's call limit.
std::vector<LifecycleCase> LifecycleCases() {
  std::vector<LifecycleCase> cases;
  // The answers in turn: 5 and 5 run two full frames, 4 leaves for Restart, 5 runs one more frame,
  // 6 leaves for Post. The first frame after each Restart carries the marker again.
  cases.push_back({"next states 5,5,4,5,6 then a quit in Setup",
                   {{"Options::GetNextState", {5, 5, 4, 5, 6}}, {"Options::Setup", {0, 1}}},
                   "", 0, false,
                   Expect().Enter().Setup().Init().Restart()
                       .FullFrame(true).FullFrame(false).LeavingFrame(false)
                       .Restart().FullFrame(true).LeavingFrame(false)
                       .Post().SetupQuits().Exit().Get()});
  // VidMan::SelectDriver answers the number of drivers for a driver it does not have.
  cases.push_back({"results of steps without the stop mark are ignored",
                   {{"VidMan::SelectDriver", {1}}, {"SpecialFX::Enter", {1}}, {"Weather::Init", {1}},
                    {"NetComm::SynchronizeWithServer", {1}}, {"Sound::Post", {1}},
                    {"Options::GetNextState", {6}}, {"Options::Setup", {0, 1}}},
                   "", 0, false,
                   Expect().Enter().Setup().Init().Restart().LeavingFrame(true)
                       .Post().SetupQuits().Exit().Get()});
  // Post is absent because no session was ever started.
  cases.push_back({"a quit in the first Setup runs Exit at once",
                   {{"Options::Setup", {1}}}, "", 0, false,
                   Expect().Enter().SetupQuits().Exit().Get()});
  // Exit's calls reach the real managers here, none of which was entered.
  cases.push_back({"Enter failing still runs every Exit call",
                   {{"Game::Start", {1}}}, "", 0, true,
                   Expect().Phase("[Enter]", {"Game::Start"}).Exit().Get(), nullptr, 1});
  // Post is skipped here although Setup completed, and the failure gives exit status 1.
  cases.push_back({"VidMan::Init failing goes straight to Exit",
                   {{"Options::Setup", {0}}, {"VidMan::Init", {1}}}, "", 0, false,
                   Expect().Enter().Setup().Phase("[Init]", Through(kInit, "VidMan::Init")).Exit().Get(),
                   nullptr, 1});
  cases.push_back({"PlayerFile::Setup failing skips NetComm::Setup and quits",
                   {{"Options::Setup", {0}}, {"PlayerFile::Setup", {1}}}, "", 0, false,
                   Expect().Enter().Phase("[Setup]", Through(kSetup, "PlayerFile::Setup")).Exit().Get(),
                   nullptr, 1});
  // 9 is none of the known answers 4, 5 and 6. It takes the same way out as 6 but leaves a line in
  // the trace, and the exit status stays 0.
  cases.push_back({"an unexpected next state ends the session",
                   {{"Options::GetNextState", {9}}, {"Options::Setup", {0, 1}}}, "", 0, false,
                   Expect().Enter().Setup().Init().Restart().LeavingFrame(true)
                       .Post().SetupQuits().Exit().Get(),
                   "Next state 9 was not expected"});
  // BeginScene is called once per Update, so a quit on its fourth call gives three whole frames,
  // each after its own Restart, and a fourth cut short. The next state is not scripted because it
  // is not asked for.
  cases.push_back({"on a dedicated server Update returns after every frame",
                   {{"NetComm::IsDedicatedServer", {1}}, {"Options::Setup", {0, 1}}},
                   "VidMan::BeginScene", 4, false,
                   Expect().Enter().Setup().Init()
                       .Restart().DedicatedFrame().Restart().DedicatedFrame().Restart().DedicatedFrame()
                       .Restart().QuitFrame(true).Post().SetupQuits().Exit().Get()});
  // Options::IsPaused does not show in the expected calls, because the runner leaves that read
  // out; its effect is the shortened presentation.
  cases.push_back({"a paused frame runs only SpecialFX::Update of the presentation",
                   {{"Options::IsPaused", {1}}, {"Options::GetNextState", {5, 6}}, {"Options::Setup", {0, 1}}},
                   "", 0, false,
                   Expect().Enter().Setup().Init().Restart().PausedFrame(true).LeavingFrame(false)
                       .Post().SetupQuits().Exit().Get()});
  cases.push_back({"a quit request in the frame loop ends the session after BeginScene",
                   {{"Options::Setup", {0, 1}}}, "VidMan::BeginScene", 2, false,
                   Expect().Enter().Setup().Init().Restart().FullFrame(true).QuitFrame(false)
                       .Post().SetupQuits().Exit().Get()});
  return cases;
}

TEST_F(GameLifecycleTest, CallOrderOverScriptedManagers) {
  for (const LifecycleCase& c : LifecycleCases()) {
    SCOPED_TRACE(c.name);
    ClearQuitRequest();
    // Closing and parsing again starts the trace afresh, since the phases read back below are
    // compared with this case's markers alone.
    GetTraceLog().Close();
    GetTraceLog().ParseCommandLine("trace=2");

    ScriptedRunner runner;
    runner.answers = c.answers;
    runner.quitStep = c.quitStep;
    runner.quitOnCall = c.quitOnCall;
    if (c.passThroughExit) {
      for (const PartStep& s : kExit) runner.passThrough.insert(s.name);
    }
    Game game;
    game.SetStepRunner(&runner);
    RunGamePhases(game);

    EXPECT_FALSE(runner.runaway);
    EXPECT_EQ(runner.calls, c.expected);
    EXPECT_EQ(game.GetPhase(), kPhaseExit);
    EXPECT_EQ(game.GetExitStatus(), c.exitStatus);
    const std::string trace = ReadTrace();
    // Checks the order a second way, from the game's own trace lines, independently of what the
    // runner recorded.
    EXPECT_EQ(TracedPhases(trace), MarkersOf(c.expected));
    if (c.traceLine != nullptr) {
      EXPECT_NE(trace.find(c.traceLine), std::string::npos) << trace;
    } else {
      EXPECT_EQ(trace.find("was not expected"), std::string::npos) << trace;
    }
  }
}

// A dedicated server with no client's car in use pauses its game: its frames leave out the
// pit crew, input, the car models, sound, commentary and shared telemetry, and still run the
// network, race control and the weather. Each frame returns to the server's loop.
TEST_F(GameLifecycleTest, APausedDedicatedServerFrameRunsOnlyTheSessionsSteps) {
  ScriptedRunner runner;
  runner.answers = {{"NetComm::IsDedicatedServer", {1}}};
  Game game;
  game.SetStepRunner(&runner);
  // Sets the pause on the game itself; the runner answers 0 for Options::IsPaused, so the shorter
  // frame comes from this flag together with the server mode.
  game.SetPaused(1);
  EXPECT_EQ(game.Update(), 0);
  // Update is called again with no Restart between, so the phase stays the same and the second
  // frame is expected without a marker.
  EXPECT_EQ(game.Update(), 0);
  Names frame = {"VidMan::BeginScene"};
  for (const Names& part : {NamesOf(kDedicatedPausedSimulation), NamesOf(kDedicatedPausedEnd)}) {
    frame.insert(frame.end(), part.begin(), part.end());
  }
  EXPECT_EQ(runner.calls, Expect().Frame(true, frame).Frame(false, frame).Get());
  // The paused frame reads no step's result, so none of its steps may be a stop step.
  for (DedicatedPausedTable table : {DedicatedPausedTable::kSimulation, DedicatedPausedTable::kEnd}) {
    for (const GameStep& step : GetDedicatedPausedSteps(table)) EXPECT_FALSE(step.stop) << step.name;
  }
}

TEST_F(GameLifecycleTest, ExitGivesTheLaunchResultAndTheRoleStepsSetTheRole) {
  // Init's role step asks NetComm; the single-player stand-in gives 3, and Post resets it.
  struct RoleRunner : GameStepRunner {
    // The role seen after each of the two role steps, in call order: first from Init, then from
    // Post.
    std::vector<int> roles;
    int Run(Game& game, const GameStep& step) override {
      const std::string name = step.name;
      if (name == "Game::SetRoleFromNetwork" || name == "Game::ResetRole") {
        // Plants a value neither step would give, so a step that left the role alone would be
        // recorded as 99.
        game.SetRole(99);
        step.call(game);
        roles.push_back(game.GetRole());
        return 0;
      }
      if (name == "NetComm::LaunchDedicatedServer") return 42;
      if (name == "Options::GetNextState") return 6;
      // The first Setup goes on and the second quits, matching the two Setup calls below.
      if (name == "Options::Setup") return ++setups > 1 ? 1 : 0;
      return 0;
    }
    int setups = 0;
  } runner;
  Game game;
  game.SetStepRunner(&runner);
  EXPECT_EQ(game.Enter(), 0);
  EXPECT_EQ(game.Setup(), 0);
  EXPECT_EQ(game.Init(), 0);
  EXPECT_EQ(game.Restart(), 0);
  // The next state is 6 from the first frame, so Update ends the session with 1 rather than asking
  // for another Restart with 0.
  EXPECT_EQ(game.Update(), 1);
  game.Post();
  EXPECT_EQ(game.Setup(), 1);
  EXPECT_EQ(game.Exit(), 42);
  EXPECT_EQ(runner.roles, (std::vector<int>{kRoleOther, kRoleOther}));
}

// A lifecycle whose phases answer from a script, for the entry's own order of phases.
struct ScriptedLifecycle {
  std::map<std::string, std::vector<int>> answers;
  Names calls;

  // Records the phase and takes its next scripted answer; a phase without a script answers 0,
  // which for Update means another Restart.
  int Answer(const std::string& phase) {
    calls.push_back(phase);
    // Ends a run that would loop forever: with 1 from every phase, Update leads to Post, and Setup
    // or Restart leads to Exit.
    if (calls.size() > 200) return 1;
    std::vector<int>& list = answers[phase];
    if (list.empty()) return 0;
    const int value = list.front();
    // The last answer stays in the list and repeats: {0, 1} gives 0, then 1 from there on.
    if (list.size() > 1) list.erase(list.begin());
    return value;
  }
  int Enter() { return Answer("Enter"); }
  int Setup() { return Answer("Setup"); }
  int Init() { return Answer("Init"); }
  int Restart() { return Answer("Restart"); }
  int Update() { return Answer("Update"); }
  // Post has no result to act on, so its answer is dropped and the call is merely recorded.
  void Post() { Answer("Post"); }
  int Exit() { return Answer("Exit"); }
};

TEST(GameEntry, RunsThePhasesInOrder) {
  const struct {
    const char* name;
    std::map<std::string, std::vector<int>> answers;
    Names expected;
  } kCases[] = {
      {"a failing Restart runs Exit and ends (no Post)",
       {{"Restart", {1}}},
       {"Enter", "Setup", "Init", "Restart", "Exit"}},
      {"a failing Restart in a later round ends the same way",
       {{"Update", {0}}, {"Restart", {0, 1}}},
       {"Enter", "Setup", "Init", "Restart", "Update", "Restart", "Exit"}},
      {"Update returning 0 runs Restart again; 1 goes on to Post and Setup",
       {{"Update", {0, 0, 1}}, {"Setup", {0, 1}}},
       {"Enter", "Setup", "Init", "Restart", "Update", "Restart", "Update", "Restart", "Update", "Post",
        "Setup", "Exit"}},
      {"a failing Enter skips to Exit", {{"Enter", {1}}}, {"Enter", "Exit"}},
      {"a failing Init in the second session skips Post",
       {{"Update", {1}}, {"Init", {0, 1}}},
       {"Enter", "Setup", "Init", "Restart", "Update", "Post", "Setup", "Init", "Exit"}},
  };
  for (const auto& c : kCases) {
    ScriptedLifecycle game;
    game.answers = c.answers;
    RunGamePhases(game);
    EXPECT_EQ(game.calls, c.expected) << c.name;
  }
}

// The flag picks the display text or the key, which has no spaces and can differ altogether, as
// "Testing" and "TestDay" do. Types -1 and 9 lie just outside the range 0 to 8 and must give
// "Unknown".
TEST(GameNames, SessionAndPlayerStatusTexts) {
  const struct {
    int type;
    const char* display;
    const char* key;
  } kSessions[] = {
      {-1, "Unknown", "Unknown"},      {0, "Testing", "TestDay"},       {1, "Practice 1", "Practice1"},
      {4, "Practice 4", "Practice4"},  {5, "Qualify", "Qualify"},       {6, "Warmup", "Warmup"},
      {7, "Race", "Race"},             {8, "Driving School", "DrivingSchool"}, {9, "Unknown", "Unknown"},
  };
  for (const auto& s : kSessions) {
    EXPECT_STREQ(GetSessionName(s.type, true), s.display) << s.type;
    EXPECT_STREQ(GetSessionName(s.type, false), s.key) << s.type;
  }
  // The index is the status value. Both 1 and 3 read "Ready", 4 to 7 read "On Track", and 8, like
  // the -3 below, is out of range and falls back to "Not Ready".
  const char* const kStatus[] = {"Not Ready", "Ready",    "Garage",   "Ready",    "On Track",
                                 "On Track",  "On Track", "On Track", "Not Ready"};
  for (int n = 0; n < 9; ++n) EXPECT_STREQ(GetPlayerStatusName(n), kStatus[n]) << n;
  EXPECT_STREQ(GetPlayerStatusName(-3), "Not Ready");
}

// The program's own name is dropped and the rest joined with single spaces. An argument holding a
// space is quoted as a whole, so the quote stands before "config=" and not before the path.
TEST(GameEntry, CommandLineFromArguments) {
  const struct {
    std::vector<const char*> argv;
    const char* line;
  } kCases[] = {
      {{"vortrek"}, ""},
      {{"vortrek", "trace=2", "skipoptions"}, "trace=2 skipoptions"},
      {{"/x/vortrek", "config=/home/a b/Config.ini", "trace=1"}, "\"config=/home/a b/Config.ini\" trace=1"},
      {{"vortrek", "+name", "Jo Driver"}, "+name \"Jo Driver\""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.line);
  }
}

}  // namespace
