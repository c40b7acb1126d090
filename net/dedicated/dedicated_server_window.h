// DedicatedServerWindow: the dedicated server's settings, its event list and the operator's
// pages. The page procedures run on the operator's thread and act on the pages only through
// the operator view; they touch nothing of the game. What the operator asks of the game goes
// to the main thread through CommandQueue and PendingChatLine; what the main thread shows on
// the pages comes through the view's update queue, which the operator's thread applies.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/dedicated/dedicated_settings.h"
#include "net/dedicated/locked_value.h"
#include "net/dedicated/loop_times.h"
#include "net/dedicated/page_model.h"
#include "net/dedicated/server_world.h"

// One scene as the events page shows it: the texts the fill step copied from the scene list
// and the game database, so that the operator's thread never reads either.
struct OperatorScene {
  std::string eventName;  // the list's text (79 characters)
  std::string fileName;   // the scene's name as the event list keeps it
  std::string trackName;
  std::string trackType;
  std::string length;
};

class DedicatedServerWindow;

// A view with its input: the line mode or the terminal view.
class OperatorConsole {
 public:
  virtual ~OperatorConsole() = default;
  virtual OperatorView& View() = 0;
  // Takes the terminal or the input stream (operator's thread, before the pages are made).
  virtual void Begin() {}
  // Gives it back (operator's thread, after the pages are gone).
  virtual void End() {}
  // Waits up to timeoutMs for the operator's input or for `wakeFd` to become readable and
  // handles the input that came. False once the input has ended for good.
  virtual bool Serve(DedicatedServerWindow& window, int wakeFd, int timeoutMs) = 0;
};

class DedicatedServerWindow : public OperatorEventSink {
 public:
  static constexpr const char* kIniName = "DedicatedServer.ini";
  // The installation's settings, the defaults of a server that has no file of its own yet
  // (relative to the installation's folder, the program's working folder).
  static constexpr const char* kInstallIniPath = "DedicatedServer/DedicatedServer.ini";
  static constexpr size_t kEventNameLimit = 79;
  static constexpr size_t kReadoutLimit = 79;

  DedicatedServerWindow();
  ~DedicatedServerWindow() override;
  DedicatedServerWindow(const DedicatedServerWindow&) = delete;
  DedicatedServerWindow& operator=(const DedicatedServerWindow&) = delete;

  static DedicatedServerWindow& Instance();

  // Settings (any thread; one lock guards them).
  DedicatedSettings GetSettings();
  void SetSettings(const DedicatedSettings& settings);
  std::vector<std::string> GetEvents();
  void SetEvents(std::vector<std::string> events);
  // The events page's selected list as scene names, in order (kept by the operator's thread
  // whenever the list changes; the settings step rebuilds the event list from it).
  std::vector<std::string> GetSelectedEventFiles();

  // Reads "DedicatedServer.ini" from the user data folder; with no event read, every scene
  // of the scene list becomes an event, in list order.
  bool ReadSettings();
  // The same for a given file and scene names (the scene list's, in order).
  bool ReadSettingsFrom(const std::string& path, const std::vector<std::string>& sceneNames);
  // Writes the file through its temporary file; false (the old file kept) when that failed.
  bool WriteSettings();
  bool WriteSettingsTo(const std::string& path);
  // The settings a start reads: the server's own file at `path`, else (a first start) the
  // installation's file at `installPath` as defaults, said once on the operator's chat list;
  // then the events that name no scene are left out, each with a line. False (the reason in
  // Failure()) when the server's file exists but cannot be read, or when not one event
  // of a non-empty list is installed.
  bool ReadStartSettings(const std::string& path, const std::string& installPath,
                         const std::vector<std::string>& sceneNames);
  std::string IniPath() const;

  // The server state the main thread keeps (0 not started ... 7 shutting down); the events
  // page's Exit reads it.
  int GetServerState() const { return serverState_.load(); }
  void SetServerState(int state) { serverState_.store(state); }

  // The view the page procedures act on (the operator's thread's, or a test's).
  void AttachView(OperatorView* view) { view_ = view; }
  OperatorView* View() const { return view_; }

  // The scenes for the events page from the scene list and the game database (main thread).
  static std::vector<OperatorScene> ScenesFromSceneList();
  // Fills the pages from the settings, the event list and `scenes` (on the view's thread).
  void FillPages(const std::vector<OperatorScene>& scenes);
  bool PagesFilled() const { return filled_; }
  // Main thread, during the start-up handshake: queues the fill for the operator's thread,
  // which fills the pages, shows the events page, destroys the start-up notice when present
  // and then sets HandshakeWord to 2.
  void QueuePageFill(std::vector<OperatorScene> scenes);

  // Page procedures: what the operator did to a control.
  void OnControl(int page, int id, OperatorEvent event) override;

  void ShowPage(int page);
  // Appends the command to CommandQueue and disables the button that issued it.
  void PostCommand(int command);
  // Appends a line to the chat list, kept at the bottom when it was there, at most 128 lines.
  void AddChatLine(const std::string& text);
  // Shows the closing notice and tells the main thread (HandshakeWord 3).
  void Closing();
  bool FinishPosted() const { return finishPosted_; }
  bool QuitRequested() const { return quit_; }

  // The upload and players track bars after a change of connection or upload speed.
  void UpdateUploadBar();
  void UpdatePlayersBar();

  // Main thread: queues a change of the pages, applied by the operator's thread.
  void QueueUpdate(std::function<void(OperatorView&)> update);
  // Main thread: asks the operator's thread to close the closing notice, which ends it.
  void CloseOperatorView();
  // Operator's thread (or a test without one): applies the queued changes.
  void ApplyUpdates();

  // Starts the operator's thread on `console`: it makes the pages, sets HandshakeWord to 1,
  // serves the console and the update queue until the closing notice is closed, then
  // destroys the pages and sets HandshakeWord to 4.
  bool StartOperatorThread(std::unique_ptr<OperatorConsole> console);
  void JoinOperatorThread();
  // The operator thread's body (public for tests that run it on their own thread).
  void RunOperatorLoop(OperatorConsole& console);

  // ===== The main thread's server (server_loop.cpp) =====
  // Server states.
  static constexpr int kStateConfiguring = 0;
  static constexpr int kStateStartRequested = 1;
  static constexpr int kStateLoadEvent = 2;
  static constexpr int kStateNextSession = 3;
  static constexpr int kStateRunning = 4;
  static constexpr int kStateShuttingDown = 7;
  // Vote issues.
  static constexpr int kIssueNone = 0;
  static constexpr int kIssueNextSession = 1;
  static constexpr int kIssueNextEvent = 2;
  static constexpr double kVoteIdle = -15.0;
  static constexpr double kVoteLength = 45.0;

  struct VoteState {
    double lastUpdate = 0.0;  // the vote timer's start
    double time = kVoteIdle;  // seconds left; below 0 the pause after a vote
    int called = 0;
    int needed = 0;
    int voters = 0;
    int issue = kIssueNone;
    std::vector<int32_t> votedNodes;
    int yes = 0;
    int no = 0;
  };

  // The whole life of the server with the game's own world and the operator console the
  // terminal allows: settings read, the operator's thread started and its pages filled, the
  // frame loop until the server shuts down, the settings written. False when the server
  // failed (it could not start, host or load an event): the reason is written at level 1
  // once the operator's view has given the terminal back, and the program's exit status is 1.
  bool Run();
  // Reads "+dedicated" (a whole argument) from the joined command line: NetComm is asked to
  // run this program as a dedicated server and given the server's life to run. True when found.
  static bool ParseCommandLine(const char* commandLine);
  bool Run(DedicatedServerWorld& world, std::unique_ptr<OperatorConsole> console);
  // A chat line that reached the server (main thread): true when it was a vote command.
  bool HandleChatCommand(const char* text, int32_t node);
  // A text from the server to one node or, with -1, to every node (cut to 127 characters).
  void BroadcastText(const std::string& text, int32_t node);

  // The steps of one frame, for tests that drive the server without its loop.
  void UseWorld(DedicatedServerWorld* world);
  void ResetServer();
  void DrainCommands();
  // One frame of `frameTime` seconds; false once the server has shut down.
  bool UpdateFrame(double frameTime);
  void ApplySettings();
  const VoteState& Vote() const { return vote_; }
  size_t EventCursor() const { return eventCursor_; }
  // Why the server failed ("" while it has not).
  const std::string& Failure() const { return failure_; }
  void SetIniPath(std::string path) { iniPath_ = std::move(path); }

 private:
  void StartServer();
  void LoadNextEvent();
  void NextSession();
  void ShutDown();
  void RefreshButtons(bool now);
  void RefreshStatus();
  void CheckAutoAdvance(double frameTime);
  // Records the first failure and shuts the server down.
  void Fail(const std::string& why);
  void CallVote(int issue, int32_t caller);
  void CastVote(int32_t voter, bool yes);
  void UpdateVote();
  void EndVote() { vote_.issue = kIssueNone; }
  std::string PlayerName(int32_t node);
  void ShowChatLine(const std::string& text);

  DedicatedServerWorld* world_ = nullptr;
  std::string iniPath_;
  size_t eventCursor_ = 0;
  double statusTimer_ = 0.0;
  double buttonTimer_ = 0.0;
  double startTime_ = 0.0;
  int frames_ = 0;
  VoteState vote_;
  double advanceClock_ = 0.0;
  int lastVehicleCount_ = 0;
  std::string currentScene_;
  std::string failure_;
  // The commands of the frame, swapped out of CommandQueue: the two lists trade their storage
  // so that taking the commands allocates nothing from frame to frame.
  std::deque<OperatorCommand> drained_;
  // The loop's timing windows, kept while the trace is at level 2 or more.
  std::optional<LoopTimes> loopTimes_;

  void StatusPage(int id, OperatorEvent event);
  void EventsPage(int id, OperatorEvent event);
  void OptionsPage(int id, OperatorEvent event);
  void MoveSelected(int from, int to);
  void MoveSelectedEntry(int step);
  void ShowSceneTexts(int list);
  void StoreSelectedEvents();
  const OperatorScene* FindSceneByEventName(const std::string& name) const;
  void WaitForWake(int timeoutMs);
  void DrainWake();

  std::mutex settingsLock_;
  DedicatedSettings settings_;
  std::vector<std::string> events_;
  std::vector<std::string> selectedEventFiles_;

  std::atomic<int> serverState_{0};
  OperatorView* view_ = nullptr;
  std::vector<OperatorScene> scenes_;
  std::atomic<bool> filled_{false};
  bool finishPosted_ = false;
  bool quit_ = false;
  bool closing_ = false;

  std::mutex updatesLock_;
  std::deque<std::function<void(OperatorView&)>> updates_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;

  std::unique_ptr<OperatorConsole> console_;
  std::thread thread_;
};
