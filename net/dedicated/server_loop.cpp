// The dedicated server's main thread: the frame loop, the operator's commands, the server
// states, the settings handed to the session, the status page's read-outs and button rules,
// auto-advance and the clients' votes. Everything the main thread shows goes to the
// operator's thread through the view's update queue.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "net/dedicated/dedicated_server_window.h"
#include "net/dedicated/server_texts.h"
#include "net/shown_text.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/trace_log.h"

namespace {

constexpr double kButtonRefreshSeconds = 0.1;
constexpr double kStatusRefreshSeconds = 0.9;
constexpr double kVoteUpdateSeconds = 0.334;
// The vote clock's value after a passed vote. A failed vote leaves it at 0.0, so after a pass the
// clock starts 14 seconds further down towards kVoteIdle, where the next vote may be called.
constexpr double kVoteAfterPass = -14.0;
// Caps the lateness the frame loop makes up: at 50 frames a second, half a second is at most 25
// frames run back to back.
constexpr double kMaxCarrySeconds = 0.5;
constexpr double kIdleSleepSeconds = 0.005;
// The pause of a server nobody is on or joining: the network's own thread takes the first
// packets of a join at once, and the first frame after the pause answers them.
constexpr double kEmptySleepSeconds = 0.05;
// A frame this close to its deadline runs now: sleeping less than a clock's step would not
// bring the deadline nearer.
constexpr double kFrameSlackSeconds = 1e-6;
constexpr double kHandshakePollSeconds = 0.001;
// The start-up wait for the operator's pages; the thread makes them at once, so running out
// means it never started properly.
constexpr double kHandshakeLimitSeconds = 30.0;
constexpr double kAdvanceAfterSession = 60.0;
constexpr double kAdvanceAfterRace = 120.0;
constexpr int kSessionRace = 7;
constexpr size_t kSessionNameLimit = 255;
constexpr size_t kNameLimit = 31;
constexpr const char* kDefaultSessionName = "My Server";
constexpr const char* kServerName = "SERVER";

// The status page's read-outs.
constexpr int kReadouts[] = {1047, 1046, 1044, 1048, 1067, 1186, 1187, 1193, 1195, 1194};

std::string Cut(const std::string& text, size_t limit) { return text.size() > limit ? text.substr(0, limit) : text; }

// Matches the beginning of the text and is case-sensitive, so a chat command may be followed by
// more text.
bool StartsWith(const char* text, const char* prefix) { return std::string_view(text).starts_with(prefix); }

// The format must hold exactly one %d and no other conversion. Results longer than 95 characters
// are cut.
std::string Format(const char* format, int a) {
  char text[96];
  std::snprintf(text, sizeof text, format, a);
  return text;
}

}  // namespace

void DedicatedServerWindow::UseWorld(DedicatedServerWorld* world) { world_ = world; }

// Puts the server's own state back to the start of a run. Run calls UseWorld first because the
// timers start from the world's clock; without a world they start at 0.
void DedicatedServerWindow::ResetServer() {
  SetServerState(kStateConfiguring);
  eventCursor_ = 0;
  frames_ = 0;
  vote_ = VoteState{};
  advanceClock_ = 0.0;
  lastVehicleCount_ = 0;
  currentScene_.clear();
  failure_.clear();
  const double now = world_ != nullptr ? world_->Now() : 0.0;
  // Comes after vote_ is replaced, which would otherwise wipe the lastUpdate set here.
  statusTimer_ = buttonTimer_ = startTime_ = vote_.lastUpdate = now;
}

// Reads the settings, starts the operator's thread, waits for its pages, then runs frames until
// UpdateFrame returns false. Returns false when the start fails or when Fail recorded a reason
// during the run.
bool DedicatedServerWindow::Run(DedicatedServerWorld& world, std::unique_ptr<OperatorConsole> console) {
  UseWorld(&world);
  ResetServer();
  if (iniPath_.empty()) iniPath_ = IniPath();
  std::vector<OperatorScene> scenes;
  world.ListScenes(&scenes);
  std::vector<std::string> sceneNames;
  for (const OperatorScene& s : scenes) sceneNames.push_back(s.fileName);
  if (!ReadStartSettings(iniPath_, kInstallIniPath, sceneNames)) {
    TRACE(1, "Dedicated server: cannot start: %s", failure_.c_str());
    return false;
  }

  if (!StartOperatorThread(std::move(console))) {
    TRACE(1, "Dedicated server: the operator's view could not be started");
    return false;
  }
  const double waitStart = world.Now();
  int word = kHandshakeStarting;
  // Ends when the operator's thread changes the word or when the limit runs out. In the second
  // case the word is still kHandshakeStarting, which the test below treats as a failure.
  while ((word = HandshakeWord().Get()) == kHandshakeStarting && world.Now() - waitStart < kHandshakeLimitSeconds) {
    world.SleepSeconds(kHandshakePollSeconds);
  }
  if (word == kHandshakePagesMade) {
    QueuePageFill(std::move(scenes));
  } else {
    // Fail sets the state and does not leave Run: the loop below still starts, so that UpdateFrame
    // can shut down and the operator's thread is joined on the usual path.
    Fail("the operator's pages were not made (handshake " + std::to_string(word) + ")");
  }

  // A frame rate of zero or less counts as 1, which avoids a division by zero.
  const double period = 1.0 / std::max(1, world.FrameRate());
  if (GetTraceLog().GetLevel() >= 2) {
    loopTimes_.emplace(period);
  } else {
    loopTimes_.reset();
  }
  double frameStart = world.Now();
  double carry = 0.0;
  for (;;) {
    const double now = world.Now();
    // The carry is lateness left from the previous frame. With a period of 0.02, a frame that
    // starts after 0.05 carries 0.03, so the next one is due at once and then carries about 0.01.
    const double elapsed = now - frameStart + carry;
    if (elapsed < period - kFrameSlackSeconds) {
      // Sleep to the frame's deadline rather than spin on the processor.
      world.SleepSeconds(period - elapsed);
      continue;
    }
    // The lower bound matters as well: a frame let through by the slack may be slightly early,
    // which would give a negative carry.
    carry = std::clamp(elapsed - period, 0.0, kMaxCarrySeconds);
    frameStart = now;
    LoopTimes::Window window;
    if (loopTimes_ && loopTimes_->FrameStart(now, ThreadCpuSeconds(), &window)) {
      TRACE(2, "Dedicated server: %s", LoopTimes::Line(window).c_str());
    }
    // Commands are taken before the frame, so a state they set is acted on by the UpdateFrame that
    // follows.
    DrainCommands();
    if (!UpdateFrame(period)) break;
    if (world.VehiclesInUse() == 0) {
      // The server counts as one of the players, so a size of 1 means that nobody else is on.
      const bool empty = world.JoiningClients() == 0 && world.Players().size() <= 1;
      world.SleepSeconds(empty ? kEmptySleepSeconds : kIdleSleepSeconds);
      // The idle pause is not lateness: carried on, it would fill the catch-up to its cap and
      // the first frames with a client would run half a second's worth back to back. The
      // next frame is due at once, with nothing to catch up.
      carry = 0.0;
      frameStart = world.Now() - period;
    }
  }
  WriteSettingsTo(iniPath_);
  // Waits until the operator's thread has ended. Updates queued with `this`, such as
  // ShowChatLine's, need the window to live that long.
  JoinOperatorThread();
  // Said now, when the operator's view has given the terminal back and the line stays.
  if (!failure_.empty()) {
    TRACE(1, "Dedicated server: %s", failure_.c_str());
    return false;
  }
  return true;
}

// Keeps the first reason, which Run reports at the end; later ones reach just the trace. The
// caller must return afterwards without setting another state, or the shutdown is lost.
void DedicatedServerWindow::Fail(const std::string& why) {
  if (failure_.empty()) failure_ = why;
  TRACE(2, "Dedicated server: %s; shutting down", why.c_str());
  SetServerState(kStateShuttingDown);
}

void DedicatedServerWindow::DrainCommands() {
  drained_.clear();
  // The queue is swapped for the emptied drained_ under its lock, so the operator's thread is not
  // held up while the commands run.
  CommandQueue().With([this](std::deque<OperatorCommand>& q) { drained_.swap(q); });
  for (const OperatorCommand& c : drained_) {
    // Read anew for each command, because an earlier one may have changed it: of two "next
    // session" presses in one batch, the second finds kStateNextSession and is ignored.
    const int state = GetServerState();
    switch (c.code) {
      case kCommandNextSession:
      case kCommandNextEvent: {
        // Only a running server changes its session or event; a press that came while the
        // server was still configuring or loading would restart a game that is not there.
        if (state != kStateRunning) {
          TRACE(2, "Dedicated server: command %d ignored in state %d", c.code, state);
          break;
        }
        const bool session = c.code == kCommandNextSession;
        SetServerState(session ? kStateNextSession : kStateLoadEvent);
        const int button = session ? 1005 : 1185;
        // Greys the button at once; RefreshButtons may enable it again when the server is back in
        // kStateRunning.
        QueueUpdate([button](OperatorView& v) { v.Enable(kPageStatus, button, false); });
        break;
      }
      case kCommandFinish:
        if (state != kStateConfiguring) {
          ApplySettings();
        } else {
          // While configuring, the settings are not applied here: StartServer does that once the
          // session is hosted.
          SetServerState(kStateStartRequested);
        }
        break;
      case kCommandBoot:
        if (world_ != nullptr) {
          std::string name;
          // The player may have left between the operator's press and this frame, so the node is
          // looked up again before the boot.
          if (world_->FindPlayer(c.node, &name)) world_->BootPlayer(c.node);
        }
        break;
      default: break;
    }
  }
  if (!drained_.empty()) RefreshButtons(true);
  std::string chat;
  // Swapping with an empty string takes the line and clears it in one locked step, so it is sent
  // once.
  PendingChatLine().With([&chat](std::string& line) { chat.swap(line); });
  if (!chat.empty()) BroadcastText(chat, -1);
}

// Runs one frame and at most one step of the server's state. Returns false after ShutDown, which
// ends Run's loop.
bool DedicatedServerWindow::UpdateFrame(double frameTime) {
  ++frames_;
  const int word = HandshakeWord().Get();
  const int before = GetServerState();
  // In the other states the closing waits: a load or session change finishes within its frame, and
  // the next frame then sees kStateRunning and shuts down.
  if ((word == kHandshakeClosing || word == kHandshakeLoopEnded) &&
      (before == kStateConfiguring || before == kStateRunning)) {
    SetServerState(kStateShuttingDown);
  }
  // A quit request (SIGTERM, SIGINT) shuts the server down in order, whatever it is doing.
  if (before != kStateShuttingDown && world_->QuitRequested()) {
    TRACE(1, "Dedicated server: quit requested; shutting down");
    SetServerState(kStateShuttingDown);
  }
  // Queued before the switch, so that "Loading..." can be shown while the blocking load below
  // runs.
  RefreshStatus();
  RefreshButtons(false);
  switch (GetServerState()) {
    case kStateStartRequested: StartServer(); break;
    case kStateLoadEvent: LoadNextEvent(); break;
    case kStateNextSession: NextSession(); break;
    case kStateRunning:
      UpdateVote();
      if (loopTimes_) {
        const double before = ThreadCpuSeconds();
        world_->GameUpdate();
        loopTimes_->AddGameCpu(ThreadCpuSeconds() - before);
      } else {
        world_->GameUpdate();
      }
      CheckAutoAdvance(frameTime);
      break;
    case kStateShuttingDown: ShutDown(); return false;
    default: break;
  }
  return true;
}

void DedicatedServerWindow::StartServer() {
  // Set before hosting, so that a Fail below replaces it with the shutdown state.
  SetServerState(kStateLoadEvent);
  QueueUpdate([](OperatorView& v) { v.SetText(kPageEvents, 1034, "<< Back"); });
  if (!world_->HostSession()) {
    const std::string why = world_->HostFailure();
    Fail("the session could not be hosted" + (why.empty() ? std::string() : ": " + why));
    // Going on to ApplySettings would set kStateLoadEvent over the shutdown that Fail requested.
    return;
  }
  ApplySettings();
}

// Loads the event at the cursor and moves the cursor on. The steps run within one frame; the state
// becomes kStateRunning when the game has been set up and restarted.
void DedicatedServerWindow::LoadNextEvent() {
  const std::vector<std::string> events = GetEvents();
  if (events.empty()) {
    Fail("no event to run (the events page's selected list is empty)");
    return;
  }
  // Wraps round after the last event and also covers a list that has become shorter: with three
  // events the cursor goes 0, 1, 2 and then, at 3, back to 0.
  if (eventCursor_ >= events.size()) eventCursor_ = 0;
  currentScene_ = events[eventCursor_++];
  world_->SelectScene(currentScene_);
  world_->ChangeTrack(currentScene_);
  if (world_->GamePhase() != kPhaseFrame) {
    world_->PrepareMultiplayerSlots();
  } else {
    world_->GamePost();
  }
  RefreshStatus();
  world_->GameSetup();
  world_->GameInit();
  world_->GameRestart();
  // Frames and time are counted afresh, otherwise the length of the load would drag down the first
  // frame rate shown.
  frames_ = 0;
  statusTimer_ = world_->Now();
  EndVote();
  SetServerState(kStateRunning);
}

// Moves on within the loaded event: the event cursor and the current scene stay as they are.
void DedicatedServerWindow::NextSession() {
  world_->AdvanceSession();
  world_->GameRestart();
  EndVote();
  SetServerState(kStateRunning);
}

// Ends the game if it is past its setup phase, then closes the view. Run joins the operator's
// thread afterwards.
void DedicatedServerWindow::ShutDown() {
  if (world_->GamePhase() != kPhaseSetup) world_->GamePost();
  CloseOperatorView();
}

// Hands the operator's settings to the session and saves them. It also moves the state, so
// applying settings on a running server makes the next frame load the event at the cursor.
void DedicatedServerWindow::ApplySettings() {
  const DedicatedSettings s = GetSettings();
  // The events page's list, once the operator's pages hold it; before that the file's list
  // stands.
  if (filled_) SetEvents(GetSelectedEventFiles());
  ServerHostingValues values;
  values.connectionClass = ConnectionClassFor(s.connectionType, s.uploadSpeed);
  values.uploadSpeed = s.uploadSpeed;
  values.maxPlayers = s.maxPlayers;
  values.sessionName = Cut(s.raceName, kSessionNameLimit);
  // The name falls back in order: the operator's text, the session's present name, then the
  // default.
  if (values.sessionName.empty()) {
    values.sessionName = world_->SessionName();
    if (values.sessionName.empty()) values.sessionName = kDefaultSessionName;
  }
  // As with the name: the session's password (the command line's "+password") stands until
  // the operator types one. Taking the empty field cleared NetComm's password while the
  // hosted session still asked for it, so the session was published as open.
  values.password = !s.password.empty() ? s.password : world_->SessionPassword();
  values.settings = s;
  world_->ApplyHosting(values);
  SetServerState(GetServerState() != kStateConfiguring ? kStateLoadEvent : kStateStartRequested);
  if (!WriteSettingsTo(iniPath_.empty() ? IniPath() : iniPath_)) {
    TRACE(1, "Dedicated server: the settings could not be written");
  }
}

// Sends the button rules to the view at most ten times a second; `now` skips that wait after a
// batch of commands.
void DedicatedServerWindow::RefreshButtons(bool now) {
  const double t = world_->Now();
  if (!now && t - buttonTimer_ < kButtonRefreshSeconds) return;
  buttonTimer_ = t;
  const int state = GetServerState();
  const bool race = world_->Session() == kSessionRace;
  const int vehicles = world_->VehiclesInUse();
  // The world's values are read here and captured by copy. The selections and the shown page
  // belong to the view, so they are read when the update runs there.
  QueueUpdate([state, race, vehicles](OperatorView& v) {
    const int shown = v.ShownPage();
    if (shown == kPageStatus) v.Enable(kPageStatus, 1006, !v.ListSelection(kPageStatus, 1033).empty());
    if (shown == kPageEvents) {
      const bool one = v.ListSelection(kPageEvents, 1003).size() == 1;
      v.Enable(kPageEvents, 1004, one);
      v.Enable(kPageEvents, 1005, one);
      v.Enable(kPageEvents, 1032, v.ListCount(kPageEvents, 1003) > 0);
    }
    // Until a start is requested the status page's buttons are left as they are.
    if (state == kStateConfiguring) return;
    if (state == kStateRunning) {
      if (shown == kPageStatus) {
        v.Enable(kPageStatus, 1005, !race && vehicles > 0);
        v.Enable(kPageStatus, 1185, true);
        v.Enable(kPageStatus, 1035, true);
      } else if (shown == kPageOptions) {
        v.Enable(kPageStatus, 1185, true);
      }
    } else {
      for (int id : {1005, 1185, 1035}) v.Enable(kPageStatus, id, false);
    }
    v.Enable(kPageOptions, 1034, state == kStateRunning);
  });
}

// Has two modes: while starting or loading it shows a fixed text without waiting for the timer,
// otherwise it gathers the read-outs once per kStatusRefreshSeconds and rebuilds the player list.
void DedicatedServerWindow::RefreshStatus() {
  const int state = GetServerState();
  if (state == kStateStartRequested || state == kStateLoadEvent) {
    const char* text = state == kStateStartRequested ? "Starting server..." : "Loading...";
    QueueUpdate([text](OperatorView& v) {
      for (int id : kReadouts) v.SetText(kPageStatus, id, id == 1047 ? text : "");
      v.Enable(kPageStatus, 1033, false);
      v.ReportStatus();
    });
    return;
  }
  if (state < kStateNextSession || state > 6) return;
  const double now = world_->Now();
  const double elapsed = now - statusTimer_;
  // This also keeps the divisor of the frame rate below at 0.9 or more.
  if (elapsed < kStatusRefreshSeconds) return;
  statusTimer_ = now;

  const DedicatedSettings s = GetSettings();
  const int vehicles = world_->VehiclesInUse();
  const std::vector<ServerPlayer> players = world_->Players();
  const int32_t self = world_->LocalNode();
  std::vector<ServerPlayer> clients;
  for (const ServerPlayer& p : players) {
    if (p.node == -1 || p.node == self) continue;
    clients.push_back(p);
    clients.back().name = ShownText(p.name);
  }
  // The entries follow the order of kReadouts, because the update pairs the two by index.
  std::vector<std::string> texts(std::size(kReadouts));
  char text[160];
  texts[0] = world_->SessionName();
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(world_->Version()));
  texts[1] = text;
  std::snprintf(text, sizeof text, "%s (%d kbps)", ConnectionName(s.uploadSpeed).c_str(), s.uploadSpeed);
  texts[2] = text;
  // Frames since the last refresh over the time they took: 45 frames in 0.9 seconds show as 50
  // fps.
  texts[3] = vehicles > 0 ? Format("%d fps", static_cast<int>(frames_ / elapsed)) : "N/A";
  frames_ = 0;
  // Both numbers leave out the server's own place.
  std::snprintf(text, sizeof text, "%d / %d", static_cast<int>(players.size()) - 1, world_->MaxPlayers() - 1);
  texts[4] = text;
  texts[5] = Cut(world_->TrackNameOfScene(currentScene_), kReadoutLimit);
  texts[6] = Cut(world_->EventNameOfScene(currentScene_), kReadoutLimit);
  texts[7] = SessionInfoText(world_->Session(), world_->SessionPhase());
  texts[8] = VoteReadout(vote_.time, vote_.issue, vote_.yes, vote_.no, vote_.needed);
  texts[9] = UptimeText(now - startTime_);

  QueueUpdate([texts, clients](OperatorView& v) {
    v.Enable(kPageStatus, 1033, true);
    for (size_t i = 0; i < texts.size(); ++i) v.SetText(kPageStatus, kReadouts[i], texts[i]);
    const std::vector<int> selection = v.ListSelection(kPageStatus, 1033);
    // The selected player is remembered by node, since rebuilding the list can shift the indices.
    // -2 stands for no selection; a player who has left is simply not selected again.
    const int selected = selection.empty() ? -2 : v.ListData(kPageStatus, 1033, selection.front());
    v.ListClear(kPageStatus, 1033);
    for (const ServerPlayer& p : clients) {
      char line[96];
      std::snprintf(line, sizeof line, "%s (id: %d)", p.name.c_str(), static_cast<int>(p.node));
      const int index = v.ListAdd(kPageStatus, 1033, line, static_cast<int>(p.node));
      if (p.node == selected) v.ListSelect(kPageStatus, 1033, index, true);
    }
    v.ReportStatus();
  });
}

// Decides once per running frame whether to move on. A finished session with cars still in use
// waits out a delay; when the last car leaves, the next event is loaded without one.
void DedicatedServerWindow::CheckAutoAdvance(double frameTime) {
  const int vehicles = world_->VehiclesInUse();
  world_->SetPaused(vehicles == 0);
  const int session = world_->Session();
  const bool practice = session >= 1 && session < kSessionRace;
  bool finished = false;
  if (practice) finished = vehicles > 0 && world_->SessionTime() > world_->SessionEndTime();
  if (session == kSessionRace) finished = world_->AllCarsFinished();
  if (!finished) finished = vehicles == 0 && world_->JoiningClients() == 0;

  // A server nobody has driven on since its last check stays on its event: moving on would
  // load one event after the other, every frame, for as long as it stays empty.
  if (vehicles == 0 && lastVehicleCount_ == 0) {
    advanceClock_ = 0.0;
    return;
  }
  // Cars are still driving: their number is noted for the check above and the delay starts again
  // from zero.
  if (!finished && (lastVehicleCount_ == 0 || vehicles > 0)) {
    lastVehicleCount_ = vehicles;
    advanceClock_ = 0.0;
    return;
  }
  if (vehicles > 0) lastVehicleCount_ = vehicles;
  advanceClock_ += frameTime;
  // The clock adds one period per frame, so at 50 frames a second the 60 seconds after a practice
  // session take about 3000 frames.
  if (vehicles > 0 && advanceClock_ <= (session == kSessionRace ? kAdvanceAfterRace : kAdvanceAfterSession)) return;
  advanceClock_ = 0.0;
  // Storing zero after the last car has left makes the next check stop at the empty-server test,
  // so one departure loads one event.
  lastVehicleCount_ = vehicles;
  // After the race there is no further session in the event, so the next event follows.
  if (session == kSessionRace || vehicles == 0) {
    SetServerState(kStateLoadEvent);
  } else if (practice) {
    SetServerState(kStateNextSession);
  }
}

// ===== Votes and chat =====

std::string DedicatedServerWindow::PlayerName(int32_t node) {
  if (node == world_->LocalNode()) return kServerName;
  std::string name;
  if (!world_->FindPlayer(node, &name)) return "";
  // A client chose its name: it is shown and announced with its control characters replaced.
  return ShownText(Cut(name, kNameLimit));
}

void DedicatedServerWindow::ShowChatLine(const std::string& text) {
  QueueUpdate([this, text](OperatorView&) { AddChatLine(text); });
}

// Carries out a vote command if the text starts with one and returns whether it did. Commands are
// shown to the operator like other chat lines.
bool DedicatedServerWindow::HandleChatCommand(const char* text, int32_t node) {
  if (text == nullptr || world_ == nullptr) return false;
  bool command = true;
  if (StartsWith(text, "/vote yes")) {
    CastVote(node, true);
  } else if (StartsWith(text, "/vote no")) {
    CastVote(node, false);
  } else if (StartsWith(text, "/callvote nextsession")) {
    CallVote(kIssueNextSession, node);
  } else if (StartsWith(text, "/callvote nextevent")) {
    CallVote(kIssueNextEvent, node);
  } else {
    command = false;
  }
  const std::string sender = PlayerName(node);
  // The line reaches the operator's terminal: nothing of it may act on the terminal.
  const std::string shown = ShownText(Cut(text, kChatSendLimit));
  char line[kChatSendLimit + kNameLimit + 8];
  if (sender.empty() || !MessageLog::FormatChatLine(sender.c_str(), shown.c_str(), line, sizeof line)) {
    ShowChatLine(shown);
  } else {
    ShowChatLine(line);
  }
  return command;
}

// Sends to the given node, as the vote refusals do, or with -1 makes a general announcement. The
// text is cut to kChatSendLimit.
void DedicatedServerWindow::BroadcastText(const std::string& text, int32_t node) {
  if (world_ == nullptr || text.empty()) return;
  world_->SendText(Cut(text, kChatSendLimit), node);
}

void DedicatedServerWindow::CallVote(int issue, int32_t caller) {
  static const std::string kRefused = "Cannot call vote:";
  if (vote_.issue != kIssueNone) {
    BroadcastText(kRefused + " There is a vote in progress.", caller);
    return;
  }
  if (vote_.time > kVoteIdle) {
    // Adding one before the cut to whole seconds keeps the wait from being understated: 3.4
    // seconds left are announced as 4.
    const int wait = static_cast<int>(-kVoteIdle + vote_.time + 1.0);
    BroadcastText(kRefused + Format(" Vote just ended.  Wait %d seconds.", wait), caller);
    return;
  }
  if (issue == kIssueNextSession && world_->Session() == kSessionRace) {
    BroadcastText(kRefused + " Cannot advance session past race.", caller);
    return;
  }
  vote_.time = kVoteLength;
  ++vote_.called;
  vote_.issue = issue;
  // The number of voters is fixed when the vote is called, so cars that join or leave later do not
  // change what it needs.
  vote_.voters = world_->VehiclesInUse();
  vote_.needed = VotesNeeded(vote_.voters);
  // The caller counts as having voted yes, which is why the announcement subtracts that vote and
  // CastVote refuses the caller a second one.
  vote_.votedNodes.assign(1, caller);
  vote_.yes = 1;
  vote_.no = 0;
  BroadcastText(std::string("\"") + VoteIssueText(issue) + "\" proposed by " + PlayerName(caller) + "." +
                    Format(" Vote needs %d to pass.", vote_.needed - vote_.yes),
                -1);
}

// Counts one vote per node and announces the result. The action itself is left to UpdateVote,
// which sees the new totals at its next step.
void DedicatedServerWindow::CastVote(int32_t voter, bool yes) {
  if (vote_.issue == kIssueNone) {
    BroadcastText("Vote ignored: There is no vote in progress.", voter);
    return;
  }
  if (std::find(vote_.votedNodes.begin(), vote_.votedNodes.end(), voter) != vote_.votedNodes.end()) {
    BroadcastText("Vote ignored: You can only vote once per issue.", voter);
    return;
  }
  vote_.votedNodes.push_back(voter);
  ++(yes ? vote_.yes : vote_.no);
  std::string text = PlayerName(voter) + " voted " + (yes ? "YES" : "NO") + " to " + VoteIssueText(vote_.issue) + ".";
  const int still = vote_.needed - vote_.yes;
  if (still > 0) {
    text += Format(" Issue needs %d vote", still) + (still > 1 ? "s" : "") + " to pass.";
  } else {
    text += " Vote passed.";
  }
  BroadcastText(text, -1);
}

void DedicatedServerWindow::UpdateVote() {
  const double now = world_->Now();
  const double elapsed = now - vote_.lastUpdate;
  if (elapsed < kVoteUpdateSeconds) return;
  vote_.lastUpdate = now;
  const double before = vote_.time;
  // The clock keeps falling below zero when no vote is open, down to kVoteIdle; that stretch is
  // the wait CallVote enforces.
  vote_.time = std::clamp(vote_.time - elapsed, kVoteIdle, kVoteLength);
  if (vote_.issue == kIssueNone) return;
  if (vote_.yes >= vote_.needed) {
    const bool session = vote_.issue == kIssueNextSession;
    SetServerState(session ? kStateNextSession : kStateLoadEvent);
    const int button = session ? 1005 : 1185;
    QueueUpdate([button](OperatorView& v) { v.Enable(kPageStatus, button, false); });
    vote_.issue = kIssueNone;
    vote_.time = kVoteAfterPass;
  } else if (vote_.no > vote_.voters - vote_.needed || (before > 0.0 && vote_.time <= 0.0)) {
    vote_.issue = kIssueNone;
    vote_.time = 0.0;
  }
}
