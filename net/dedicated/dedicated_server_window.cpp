// The dedicated server's settings, event list and page procedures, the update queue between
// the main thread and the operator's thread, and the operator's thread itself.
#include "net/dedicated/dedicated_server_window.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/util/ascii.h"
#include "shell/config.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "vehicles/scene_list.h"

// Runs the operator's side of a dedicated server: settings behind one mutex, pages whose controls
// edit them, and a thread that drives the view. Other threads reach the view by queuing closures
// with QueueUpdate, which ApplyUpdates runs on the operator's thread between rounds of console
// input. What the operator decides goes back through the handshake word, the command queue and the
// pending chat line. StartOperatorThread starts the loop that makes the pages, QueuePageFill fills
// them, and input is served once they are filled. The loop ends when quit_ is set, and
// JoinOperatorThread then collects the thread.
LockedValue<int>& HandshakeWord() {
  static LockedValue<int> value(kHandshakeStarting);
  return value;
}
// Commands wait in the order they were posted. A boot carries the node to remove, while those from
// PostCommand carry -1.
LockedValue<std::deque<OperatorCommand>>& CommandQueue() {
  static LockedValue<std::deque<OperatorCommand>> value;
  return value;
}
LockedValue<std::string>& PendingChatLine() {
  static LockedValue<std::string> value;
  return value;
}

namespace {

// Check boxes map to allow[] by their distance from this id, so 1008 is allow[2].
constexpr int kOptionsFirstCheck = 1006;
constexpr int kOptionsFirstCombo = 1028;  // 1028..1032: flag rules, fuel, tyres, failures, weather
constexpr int kWaitSliceMs = 100;

// An item's position in its list is the value stored in the settings, so inserting or reordering
// items changes what saved settings mean. Fuel and tyres share one list, where "2x" is stored as
// 2.
const std::vector<std::string>& ComboItems(int id) {
  static const std::vector<std::string> connection = {"56K Modem", "ISDN", "Cable/DSL 128 kbit/s upload",
                                                      "Cable/DSL 256 kbit/s upload", "LAN", "Custom"};
  static const std::vector<std::string> flags = {"Off", "Black Only", "On"};
  static const std::vector<std::string> usage = {"Off", "Normal", "2x", "3x", "4x", "5x", "6x", "7x"};
  static const std::vector<std::string> failures = {"Off", "Normal", "Time Scaled"};
  static const std::vector<std::string> weather = {"Changing", "Clear", "Cloudy"};
  static const std::vector<std::string> none;
  switch (id) {
    case 1042: return connection;
    case 1028: return flags;
    case 1029:
    case 1030: return usage;
    case 1031: return failures;
    case 1032: return weather;
    default: return none;
  }
}

// The pointer leads into `s`: for the live settings, hold settingsLock_ for as long as it is used.
// Ids outside 1028..1032 give null, which OptionsPage tests for; FillPages walks just that range
// and dereferences directly.
int* OptionsComboValue(DedicatedSettings& s, int id) {
  switch (id) {
    case 1028: return &s.flagRules;
    case 1029: return &s.fuelUsage;
    case 1030: return &s.tireUsage;
    case 1031: return &s.mechFailures;
    case 1032: return &s.weather;
    default: return nullptr;
  }
}

// The limit counts bytes: Cut("abcdef", 4) gives "abcd".
std::string Cut(const std::string& text, size_t limit) { return text.size() > limit ? text.substr(0, limit) : text; }

std::string Percent(int value) { return std::to_string(value) + "%"; }

}  // namespace

DedicatedServerWindow::DedicatedServerWindow() {
  int fds[2];
  // Both ends are non-blocking: a write to a full pipe must not stall the thread that queues an
  // update, and DrainWake reads until nothing is left.
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  } else {
    TRACE(1, "Dedicated server: no wake-up pipe; the operator's thread polls");
  }
}

DedicatedServerWindow::~DedicatedServerWindow() {
  if (thread_.joinable()) {
    // The close is queued like any other update, so the loop ends itself. The join has to come
    // before the pipe is closed, because the thread waits on its read end.
    CloseOperatorView();
    thread_.join();
  }
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
}

DedicatedServerWindow& DedicatedServerWindow::Instance() {
  static DedicatedServerWindow window;
  return window;
}

DedicatedSettings DedicatedServerWindow::GetSettings() {
  std::lock_guard<std::mutex> hold(settingsLock_);
  return settings_;
}
// Replaces the whole set, including fields changed since the caller's GetSettings. The page
// handlers change single fields under the lock instead.
void DedicatedServerWindow::SetSettings(const DedicatedSettings& settings) {
  std::lock_guard<std::mutex> hold(settingsLock_);
  settings_ = settings;
}
std::vector<std::string> DedicatedServerWindow::GetEvents() {
  std::lock_guard<std::mutex> hold(settingsLock_);
  return events_;
}
void DedicatedServerWindow::SetEvents(std::vector<std::string> events) {
  std::lock_guard<std::mutex> hold(settingsLock_);
  events_ = std::move(events);
}
// The choice as last copied from the page's list by StoreSelectedEvents. Moving entries on the
// page changes this list and leaves events_ as it was.
std::vector<std::string> DedicatedServerWindow::GetSelectedEventFiles() {
  std::lock_guard<std::mutex> hold(settingsLock_);
  return selectedEventFiles_;
}

std::string DedicatedServerWindow::IniPath() const {
  std::string folder = GetConfig().GetUserDataDir();
  // Either kind of slash counts as a separator already there. An empty folder gives the bare file
  // name, relative to the working directory.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + kIniName;
}

bool DedicatedServerWindow::ReadSettings() {
  std::vector<std::string> names;
  const SceneList& list = GetSceneList();
  for (int i = 0; i < list.GetCount(); ++i) names.emplace_back(list.GetEntry(i)->name);
  return ReadSettingsFrom(IniPath(), names);
}

bool DedicatedServerWindow::ReadSettingsFrom(const std::string& path, const std::vector<std::string>& sceneNames) {
  DedicatedIni ini;
  // Reading starts from the current settings, not from a fresh set. GetSettings takes
  // settingsLock_ itself, so the lock below can be taken only after this call.
  ini.settings = GetSettings();
  const bool read = ReadDedicatedIni(path.c_str(), &ini);
  // No events listed means every scene in `sceneNames`. This and the store below also happen when
  // the read fails; the result alone tells the caller.
  if (ini.events.empty()) ini.events = sceneNames;
  std::lock_guard<std::mutex> hold(settingsLock_);
  settings_ = ini.settings;
  events_ = std::move(ini.events);
  return read;
}

namespace {

// Why a settings file that is there cannot be read ("" when it can).
std::string UnreadableBecause(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
  // Opening a folder for reading can succeed on Linux, so fopen alone would not catch this case.
  if (S_ISDIR(info.st_mode)) return "it is a folder";
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::strerror(errno);
  std::fclose(file);
  return "";
}

// An empty path counts as absent. A file that exists but cannot be opened still counts as there,
// so ReadStartSettings reports it and does not take it for a first start.
bool FileIsThere(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

}  // namespace

// Tries the server's own file, then the installation's, then the defaults with all the scenes. An
// unreadable installation file just falls through to the defaults. It returns false, with the
// reason in failure_, when the own file cannot be read or when events are listed but none is
// installed.
bool DedicatedServerWindow::ReadStartSettings(const std::string& path, const std::string& installPath,
                                              const std::vector<std::string>& sceneNames) {
  if (FileIsThere(path)) {
    if (const std::string why = UnreadableBecause(path); !why.empty()) {
      failure_ = "the settings file " + path + " cannot be read: " + why;
      return false;
    }
    ReadSettingsFrom(path, sceneNames);
  } else if (FileIsThere(installPath) && UnreadableBecause(installPath).empty()) {
    // A first start: the installation's settings are the defaults, and the server's own
    // file is written from them at the end. The race name and the password name and guard
    // this operator's server, not the installation: they stay the operator's (the command
    // line's "+gamename" and "+password", or the profile's) until typed on the options page.
    ReadSettingsFrom(installPath, sceneNames);
    DedicatedSettings own = GetSettings();
    own.raceName.clear();
    own.password.clear();
    SetSettings(own);
    const std::string note = "* First start: the settings come from " + installPath + "; they are kept in " + path;
    // The chat line begins with "* "; the offset of 2 leaves that mark out of the trace.
    TRACE(2, "Dedicated server: %s", note.c_str() + 2);
    // The note is captured by value because the closure runs later, on the operator's thread, when
    // this local is gone.
    QueueUpdate([this, note](OperatorView&) { AddChatLine(note); });
  } else {
    TRACE(2, "Dedicated server: no settings file yet (%s); starting from the defaults", path.c_str());
    SetEvents(sceneNames);
  }
  // Events that name no installed scene would fail when their turn came: they are left out.
  std::vector<std::string> events = GetEvents();
  std::vector<std::string> installed;
  std::string missing;
  for (const std::string& e : events) {
    // The scene list finds its scenes by name whatever their case.
    const auto named = [&e](const std::string& scene) { return AsciiEqualNoCase(scene.c_str(), e.c_str()); };
    if (std::any_of(sceneNames.begin(), sceneNames.end(), named)) {
      installed.push_back(e);
      continue;
    }
    TRACE(1, "Dedicated server: the event \"%s\" of the settings is not installed: left out", e.c_str());
    // Builds a quoted list for the failure text: A and B become "A", "B".
    missing += (missing.empty() ? "\"" : ", \"") + e + "\"";
  }
  // A list that was empty from the start is accepted. Three events with one installed also pass,
  // leaving that one.
  if (!events.empty() && installed.empty()) {
    failure_ = "not one event of the settings is installed (" + missing + ")";
    return false;
  }
  SetEvents(std::move(installed));
  return true;
}

bool DedicatedServerWindow::WriteSettings() { return WriteSettingsTo(IniPath()); }

bool DedicatedServerWindow::WriteSettingsTo(const std::string& path) {
  DedicatedIni ini;
  {
    // The lock covers only the copy, so the other thread does not wait for the disk.
    std::lock_guard<std::mutex> hold(settingsLock_);
    ini.settings = settings_;
    ini.events = events_;
  }
  return WriteDedicatedIni(path.c_str(), ini);
}

std::vector<OperatorScene> DedicatedServerWindow::ScenesFromSceneList() {
  std::vector<OperatorScene> scenes;
  const SceneList& list = GetSceneList();
  for (int i = 0; i < list.GetCount(); ++i) {
    const SceneEntry* entry = list.GetEntry(i);
    char text[kEventNameLimit + 1];
    OperatorScene s;
    s.fileName = entry->name;
    // The one buffer serves four lookups, so each value is copied out before the next. The test of
    // text[0] relies on a missing value leaving an empty string.
    GameDatabase::GetSeasonRaceValue(text, sizeof text, "EventName", entry->name);
    // A scene without an event name is listed by its scene name, so it can still be chosen.
    s.eventName = text[0] != '\0' ? text : entry->name;
    GameDatabase::GetSeasonRaceValue(text, sizeof text, "TrackName", entry->name);
    s.trackName = text;
    GameDatabase::GetSeasonRaceValue(text, sizeof text, "Track Type", entry->name);
    s.trackType = text;
    GameDatabase::GetSeasonRaceValue(text, sizeof text, "Length", entry->name);
    s.length = text;
    scenes.push_back(std::move(s));
  }
  return scenes;
}

// Runs on the operator's thread, as an update. Rows in both event lists carry their scene's index
// in scenes_ as data, and the page handlers later look scenes up there by the row's text.
void DedicatedServerWindow::FillPages(const std::vector<OperatorScene>& scenes) {
  if (view_ == nullptr) return;
  OperatorView& v = *view_;
  scenes_ = scenes;
  // Names are cut before any row is added, so a row's text and its scene's eventName stay equal,
  // as FindSceneByEventName needs.
  for (OperatorScene& s : scenes_) s.eventName = Cut(s.eventName, kEventNameLimit);
  const DedicatedSettings s = GetSettings();
  const std::vector<std::string> events = GetEvents();

  for (int id : {1047, 1046, 1044, 1048, 1067, 1186, 1187, 1193, 1195, 1194}) v.SetText(kPageStatus, id, "");
  v.ListClear(kPageStatus, 1033);

  for (int id : {1040, 1045, 1041, 1046}) v.SetText(kPageEvents, id, "");
  v.ListClear(kPageEvents, 1000);
  v.ListClear(kPageEvents, 1003);
  int available = 0;
  for (size_t i = 0; i < scenes_.size(); ++i) {
    v.ListAdd(kPageEvents, 1000, scenes_[i].eventName, static_cast<int>(i));
    available = std::max(available, static_cast<int>(scenes_[i].eventName.size()));
  }
  int selected = 0;
  for (const std::string& file : events) {
    auto it = std::find_if(scenes_.begin(), scenes_.end(), [&file](const OperatorScene& scene) {
      return AsciiEqualNoCase(scene.fileName.c_str(), file.c_str());
    });
    if (it == scenes_.end()) continue;
    v.ListAdd(kPageEvents, 1003, it->eventName, static_cast<int>(it - scenes_.begin()));
    selected = std::max(selected, static_cast<int>(it->eventName.size()));
    // Walks backwards because a removal shifts the rows after it. A chosen event thus leaves the
    // available list and stands in the selected one.
    for (int i = v.ListCount(kPageEvents, 1000) - 1; i >= 0; --i) {
      if (v.ListText(kPageEvents, 1000, i) == it->eventName) v.ListRemove(kPageEvents, 1000, i);
    }
  }
  v.ListSetExtent(kPageEvents, 1000, available);
  // `available` was measured over all the scenes, before the chosen ones were taken out, so both
  // extents also fit rows that move between the lists later.
  v.ListSetExtent(kPageEvents, 1003, std::max(available, selected));
  v.ComboFill(kPageEvents, 1042, ComboItems(1042));
  v.ComboSelect(kPageEvents, 1042, s.connectionType);
  UpdateUploadBar();
  UpdatePlayersBar();

  v.SetText(kPageOptions, 1024, s.raceName);
  v.SetText(kPageOptions, 1025, s.password);
  v.SetLimit(kPageOptions, 1024, static_cast<int>(DedicatedSettings::kRaceNameLimit));
  v.SetLimit(kPageOptions, 1025, static_cast<int>(DedicatedSettings::kPasswordLimit));
  // OptionsComboValue needs a set it may hand out pointers into, and the snapshot is const.
  DedicatedSettings copy = s;
  for (int id = kOptionsFirstCombo; id <= 1032; ++id) {
    v.ComboFill(kPageOptions, id, ComboItems(id));
    v.ComboSelect(kPageOptions, id, *OptionsComboValue(copy, id));
  }
  for (int i = 0; i < kAllowFlagCount; ++i) v.SetCheck(kPageOptions, kOptionsFirstCheck + i, s.allow[i] != 0);
  // Adding 0.5 rounds to the nearest percent: 0.256 becomes 26, where plain truncation would give
  // 25.
  const int length = static_cast<int>(s.raceLength * 100.0f + 0.5f);
  v.TrackSetRange(kPageOptions, 1198, 3, 100);
  v.TrackSetPos(kPageOptions, 1198, length);
  v.SetText(kPageOptions, 1037, Percent(v.TrackPos(kPageOptions, 1198)));
  v.TrackSetRange(kPageOptions, 1199, 0, 100);
  v.TrackSetPos(kPageOptions, 1199, s.damageMultiplier);
  v.SetText(kPageOptions, 1038, Percent(v.TrackPos(kPageOptions, 1199)));

  // Has to follow the filling of list 1003, which it reads back, so that the stored files match
  // the page from the start.
  StoreSelectedEvents();
  // Set last, since RunOperatorLoop begins to serve input once it sees this.
  filled_ = true;
}

void DedicatedServerWindow::QueuePageFill(std::vector<OperatorScene> scenes) {
  // The closure owns the scenes, as it runs after this call has returned.
  QueueUpdate([this, scenes = std::move(scenes)](OperatorView& v) {
    FillPages(scenes);
    // The operator starts on the events page; the start-up notice goes when present. Both in
    // the same update as the fill, so that no input is served before the page is shown.
    ShowPage(kPageEvents);
    if (v.PageExists(kPageStartup)) v.DestroyPage(kPageStartup);
    // Set after the fill and the page change, so a thread waiting for this value finds the pages
    // complete.
    HandshakeWord().Set(kHandshakePagesFilled);
  });
}

// The bar shows the speed for every connection type but can be moved only for the custom one; the
// others have a speed set by their type.
void DedicatedServerWindow::UpdateUploadBar() {
  if (view_ == nullptr) return;
  const DedicatedSettings s = GetSettings();
  const bool custom = s.connectionType == kConnectionCustom;
  view_->TrackSetRange(kPageEvents, 1200, kUploadMin, kUploadMax);
  view_->TrackSetPos(kPageEvents, 1200, s.uploadSpeed);
  view_->SetText(kPageEvents, 1043, std::to_string(s.uploadSpeed) + " kbits/s");
  view_->Enable(kPageEvents, 1200, custom);
  view_->Enable(kPageEvents, 1043, custom);
}

void DedicatedServerWindow::UpdatePlayersBar() {
  if (view_ == nullptr) return;
  int position;
  {
    std::lock_guard<std::mutex> hold(settingsLock_);
    // The bar's range ends at the ceiling for this upload speed. Its position is the number the
    // upload carries, held within that range: 12 for the upload under a ceiling of 20 gives 12.
    const int forUpload = MaxPlayersForUpload(settings_.uploadSpeed, settings_.dsfm);
    settings_.maxPlayers = PlayersCeiling(settings_.uploadSpeed, settings_.dsfm);
    position = std::max(kPlayersMin, std::min(forUpload, settings_.maxPlayers));
    // Called with settingsLock_ held, which is not recursive: the view must not call back into
    // anything that takes it.
    view_->TrackSetRange(kPageEvents, 1201, kPlayersMin, settings_.maxPlayers);
  }
  view_->TrackSetPos(kPageEvents, 1201, position);
  view_->SetText(kPageEvents, 1036, std::to_string(position));
}

void DedicatedServerWindow::ShowPage(int page) {
  if (view_ != nullptr) view_->ShowPage(page);
}

// The command is queued even with no view attached. The matching button is then disabled so that a
// second press does not post it again, and finishPosted_ keeps the loop from posting its own
// finish when input ends.
void DedicatedServerWindow::PostCommand(int command) {
  CommandQueue().With([command](std::deque<OperatorCommand>& q) { q.push_back(OperatorCommand{command, -1}); });
  if (command == kCommandFinish) finishPosted_ = true;
  if (view_ == nullptr) return;
  if (command == kCommandNextSession) view_->Enable(kPageStatus, 1005, false);
  if (command == kCommandNextEvent) view_->Enable(kPageStatus, 1185, false);
  if (command == kCommandFinish) view_->Enable(kPageOptions, 1034, false);
}

void DedicatedServerWindow::AddChatLine(const std::string& text) {
  if (view_ == nullptr) return;
  OperatorView& v = *view_;
  const int rows = v.ListRows(kPageStatus, 1034);
  // Measured before the new line changes the count. With 10 rows, the top at 90 and 100 lines, the
  // list is at its end and follows to 91; an operator who has scrolled up to 40 stays there.
  const bool atBottom = v.ListTop(kPageStatus, 1034) + rows >= v.ListCount(kPageStatus, 1034);
  v.ListAdd(kPageStatus, 1034, text, 0);
  while (v.ListCount(kPageStatus, 1034) > kChatLinesKept) v.ListRemove(kPageStatus, 1034, 0);
  // A list shorter than its window would give a negative top: 3 lines in 10 rows make -7, held at
  // 0.
  if (atBottom) v.ListSetTop(kPageStatus, 1034, std::max(0, v.ListCount(kPageStatus, 1034) - rows));
  v.ReportChat(text);
}

// Announces the closing but does not end the loop: that takes the closing page's kPageClosed,
// which CloseOperatorView queues. closing_ stops the loop from announcing it a second time at its
// end.
void DedicatedServerWindow::Closing() {
  closing_ = true;
  ShowPage(kPageClosing);
  HandshakeWord().Set(kHandshakeClosing);
}

// The null check here lets the page procedures use view_ directly. The page has to be chosen
// before the id, because ids repeat: 1034 is a different control on each of the three working
// pages.
void DedicatedServerWindow::OnControl(int page, int id, OperatorEvent event) {
  if (view_ == nullptr) return;
  switch (page) {
    case kPageStatus: StatusPage(id, event); break;
    case kPageEvents: EventsPage(id, event); break;
    case kPageOptions: OptionsPage(id, event); break;
    case kPageClosing:
      if (event == OperatorEvent::kPageClosed) quit_ = true;
      break;
    default: break;
  }
}

void DedicatedServerWindow::StatusPage(int id, OperatorEvent event) {
  OperatorView& v = *view_;
  if (event == OperatorEvent::kPageClosed) {
    Closing();  // the close box works as Exit
    return;
  }
  if (id == 1024 && event == OperatorEvent::kTextChanged) {
    v.Enable(kPageStatus, 1007, !v.GetText(kPageStatus, 1024).empty());
    return;
  }
  if (id == 1033 && event == OperatorEvent::kSelectionChanged) {
    // The button refresh's rule at once, so a selection can be booted without waiting for it.
    v.Enable(kPageStatus, 1006, !v.ListSelection(kPageStatus, 1033).empty());
    return;
  }
  if (event != OperatorEvent::kPressed) return;
  switch (id) {
    case 1007: {
      // Cut before both uses, so the echo in the chat list shows the same text that is sent.
      const std::string text = Cut(v.GetText(kPageStatus, 1024), kChatSendLimit);
      if (text.empty()) return;
      PendingChatLine().Set(text);
      v.SetText(kPageStatus, 1024, "");
      AddChatLine("> " + text);
      v.Enable(kPageStatus, 1007, false);
      break;
    }
    case 1006: {
      const std::vector<int> selection = v.ListSelection(kPageStatus, 1033);
      if (selection.empty()) return;
      // The node is read before the row goes, because afterwards the index names another row.
      const int node = v.ListData(kPageStatus, 1033, selection.front());
      v.ListRemove(kPageStatus, 1033, selection.front());
      CommandQueue().With([node](std::deque<OperatorCommand>& q) { q.push_back(OperatorCommand{kCommandBoot, node}); });
      v.Enable(kPageStatus, 1006, false);
      break;
    }
    case 1005: PostCommand(kCommandNextSession); break;
    case 1185: PostCommand(kCommandNextEvent); break;
    case 1035: ShowPage(kPageEvents); break;
    case 1:
    case 2: Closing(); break;
    default: break;
  }
}

void DedicatedServerWindow::EventsPage(int id, OperatorEvent event) {
  switch (event) {
    // Ends the loop without passing through Closing(); RunOperatorLoop then announces the closing
    // itself, as closing_ is still false.
    case OperatorEvent::kPageClosed: quit_ = true; return;
    case OperatorEvent::kDoubleClicked:
      if (id == 1000) MoveSelected(1000, 1003);
      if (id == 1003) MoveSelected(1003, 1000);
      return;
    case OperatorEvent::kSelectionChanged:
      if (id == 1000 || id == 1003) ShowSceneTexts(id);
      return;
    case OperatorEvent::kComboChanged: {
      if (id != 1042) return;
      // A combo with nothing selected may report -1, which becomes type 0.
      const int type = std::clamp(view_->ComboIndex(kPageEvents, 1042), 0, kConnectionTypeCount - 1);
      {
        std::lock_guard<std::mutex> hold(settingsLock_);
        settings_.connectionType = type;
        settings_.uploadSpeed = UploadSpeedForConnection(type);
      }
      // Both bars lock settingsLock_ themselves, so the block above must have released it;
      // otherwise this thread would deadlock.
      UpdateUploadBar();
      UpdatePlayersBar();
      return;
    }
    case OperatorEvent::kTrackMoved: {
      const int pos = view_->TrackPos(kPageEvents, id);
      if (id == 1200) {
        {
          std::lock_guard<std::mutex> hold(settingsLock_);
          settings_.uploadSpeed = std::clamp(pos, kUploadMin, kUploadMax);
        }
        view_->SetText(kPageEvents, 1043, std::to_string(pos) + " kbits/s");
        UpdatePlayersBar();
      } else if (id == 1201) {
        {
          std::lock_guard<std::mutex> hold(settingsLock_);
          settings_.maxPlayers = std::clamp(pos, kPlayersMin, kPlayersMax);
        }
        view_->SetText(kPageEvents, 1036, std::to_string(pos));
      }
      return;
    }
    case OperatorEvent::kPressed:
      switch (id) {
        case 1001: MoveSelected(1000, 1003); break;
        case 1002: MoveSelected(1003, 1000); break;
        case 1004: MoveSelectedEntry(-1); break;
        case 1005: MoveSelectedEntry(+1); break;
        case 1032: ShowPage(kPageOptions); break;
        case 1034:
          // One button serves two cases: it returns to the status page while the server state is
          // non-zero, and begins the closing when it is 0.
          if (GetServerState() != 0) {
            ShowPage(kPageStatus);
          } else {
            Closing();
          }
          break;
        default: break;
      }
      return;
    default: return;
  }
}

void DedicatedServerWindow::OptionsPage(int id, OperatorEvent event) {
  OperatorView& v = *view_;
  switch (event) {
    case OperatorEvent::kPageClosed: quit_ = true; return;
    case OperatorEvent::kCheckChanged:
      // The range test also bounds the index into allow[].
      if (id >= kOptionsFirstCheck && id < kOptionsFirstCheck + kAllowFlagCount) {
        const unsigned char on = v.IsChecked(kPageOptions, id) ? 1 : 0;
        std::lock_guard<std::mutex> hold(settingsLock_);
        settings_.allow[id - kOptionsFirstCheck] = on;
      }
      return;
    case OperatorEvent::kComboChanged: {
      const int index = v.ComboIndex(kPageOptions, id);
      std::lock_guard<std::mutex> hold(settingsLock_);
      // A negative index means no choice and leaves the setting alone. The pointer is used while
      // the lock is still held.
      if (int* value = OptionsComboValue(settings_, id); value != nullptr && index >= 0) *value = index;
      return;
    }
    // The race name and password are stored when their field loses the focus, not at each
    // keystroke.
    case OperatorEvent::kFocusLost: {
      const std::string text = v.GetText(kPageOptions, id);
      std::lock_guard<std::mutex> hold(settingsLock_);
      if (id == 1024) settings_.raceName = Cut(text, DedicatedSettings::kRaceNameLimit);
      if (id == 1025) settings_.password = Cut(text, DedicatedSettings::kPasswordLimit);
      return;
    }
    case OperatorEvent::kTrackMoved: {
      const int pos = v.TrackPos(kPageOptions, id);
      if (id == 1198) {
        v.SetText(kPageOptions, 1037, Percent(pos));
        std::lock_guard<std::mutex> hold(settingsLock_);
        // The inverse of FillPages' conversion: position 45 is stored as 0.45.
        settings_.raceLength = static_cast<float>(pos) * 0.01f;
      } else if (id == 1199) {
        v.SetText(kPageOptions, 1038, Percent(pos));
        std::lock_guard<std::mutex> hold(settingsLock_);
        settings_.damageMultiplier = pos;
      }
      return;
    }
    case OperatorEvent::kPressed:
      if (id == 1034) {
        // The press also disables this button, inside PostCommand.
        PostCommand(kCommandFinish);
        ShowPage(kPageStatus);
      } else if (id == 1035) {
        ShowPage(kPageEvents);
      }
      return;
    default: return;
  }
}

// Compares exactly, and the first scene of that name wins. The pointer holds until FillPages next
// replaces scenes_.
const OperatorScene* DedicatedServerWindow::FindSceneByEventName(const std::string& name) const {
  for (const OperatorScene& s : scenes_) {
    if (s.eventName == name) return &s;
  }
  return nullptr;
}

void DedicatedServerWindow::MoveSelected(int from, int to) {
  OperatorView& v = *view_;
  const std::vector<int> selection = v.ListSelection(kPageEvents, from);
  // All rows are copied first, while the selected indices still fit the source list.
  for (int index : selection) v.ListAdd(kPageEvents, to, v.ListText(kPageEvents, from, index), v.ListData(kPageEvents, from, index));
  // Removal runs from the last index down: with rows 1 and 3 selected, taking 1 first would turn
  // row 3 into row 2.
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) v.ListRemove(kPageEvents, from, *it);
  StoreSelectedEvents();
}

void DedicatedServerWindow::MoveSelectedEntry(int step) {
  OperatorView& v = *view_;
  const std::vector<int> selection = v.ListSelection(kPageEvents, 1003);
  if (selection.size() != 1) return;
  const int from = selection.front();
  // Clamping makes a step past either end a no-op: entry 0 moved by -1 stays at 0 and the method
  // returns.
  const int to = std::clamp(from + step, 0, v.ListCount(kPageEvents, 1003) - 1);
  if (to == from) return;
  const std::string text = v.ListText(kPageEvents, 1003, from);
  const int data = v.ListData(kPageEvents, 1003, from);
  v.ListRemove(kPageEvents, 1003, from);
  // The list is not sorted, so the entry goes where it is put: rebuild behind it.
  std::vector<std::pair<std::string, int>> items;
  for (int i = 0; i < v.ListCount(kPageEvents, 1003); ++i) items.emplace_back(v.ListText(kPageEvents, 1003, i), v.ListData(kPageEvents, 1003, i));
  // `to` counts positions after the removal: moving B down in A, B, C leaves A, C, and inserting
  // at 2 gives A, C, B.
  items.insert(items.begin() + to, {text, data});
  v.ListClear(kPageEvents, 1003);
  for (const auto& [t, d] : items) v.ListAdd(kPageEvents, 1003, t, d);
  // Rebuilding lost the selection; restoring it lets repeated presses carry the same entry along.
  v.ListSelect(kPageEvents, 1003, to, true);
  StoreSelectedEvents();
}

void DedicatedServerWindow::ShowSceneTexts(int list) {
  OperatorView& v = *view_;
  const std::vector<int> selection = v.ListSelection(kPageEvents, list);
  // With none or several rows selected, the earlier texts stay.
  if (selection.size() != 1) return;
  const OperatorScene* scene = FindSceneByEventName(v.ListText(kPageEvents, list, selection.front()));
  if (scene == nullptr) return;
  const int location = list == 1000 ? 1040 : 1041;
  const int type = list == 1000 ? 1045 : 1046;
  v.SetText(kPageEvents, location, Cut(scene->trackName, kReadoutLimit));
  v.SetText(kPageEvents, type, Cut(scene->trackType + ", " + scene->length, kReadoutLimit));
}

// Rebuilds the list from the page, in the page's order, so each change to list 1003 must be
// followed by this call. Rows whose name matches no scene are skipped.
void DedicatedServerWindow::StoreSelectedEvents() {
  std::vector<std::string> files;
  for (int i = 0; i < view_->ListCount(kPageEvents, 1003); ++i) {
    if (const OperatorScene* scene = FindSceneByEventName(view_->ListText(kPageEvents, 1003, i))) files.push_back(scene->fileName);
  }
  std::lock_guard<std::mutex> hold(settingsLock_);
  selectedEventFiles_ = std::move(files);
}

void DedicatedServerWindow::QueueUpdate(std::function<void(OperatorView&)> update) {
  {
    std::lock_guard<std::mutex> hold(updatesLock_);
    updates_.push_back(std::move(update));
  }
  // The byte follows the push, so the woken thread finds the update. Without a pipe, the loop
  // meets it after its current wait.
  if (wakeWrite_ >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wakeWrite_, &byte, 1);  // a full pipe is awake already
  }
}

void DedicatedServerWindow::CloseOperatorView() {
  QueueUpdate([this](OperatorView&) { OnControl(kPageClosing, 0, OperatorEvent::kPageClosed); });
}

void DedicatedServerWindow::DrainWake() {
  if (wakeRead_ < 0) return;
  char bytes[64];
  // The loop ends when the non-blocking read finds the pipe empty, so many wake-ups collapse into
  // one round.
  while (read(wakeRead_, bytes, sizeof bytes) > 0) {
  }
}

void DedicatedServerWindow::ApplyUpdates() {
  // Draining comes first: the byte of an update queued after this point stays in the pipe and
  // wakes the next round. Draining after the swap could swallow it and leave that update waiting.
  DrainWake();
  std::deque<std::function<void(OperatorView&)>> pending;
  {
    std::lock_guard<std::mutex> hold(updatesLock_);
    // The swap lets the updates run with the lock released, so an update may itself call
    // QueueUpdate; what it adds runs in the next round.
    pending.swap(updates_);
  }
  if (view_ == nullptr) return;
  for (auto& update : pending) update(*view_);
}

void DedicatedServerWindow::WaitForWake(int timeoutMs) {
  if (wakeRead_ < 0) {
    usleep(static_cast<useconds_t>(timeoutMs) * 1000);
    return;
  }
  pollfd fd{wakeRead_, POLLIN, 0};
  // The result does not matter: a wake-up, a timeout or a signal each lead to another round of the
  // loop.
  poll(&fd, 1, timeoutMs);
}

void DedicatedServerWindow::RunOperatorLoop(OperatorConsole& console) {
  console.Begin();
  AttachView(&console.View());
  for (int page : {kPageStatus, kPageEvents, kPageOptions, kPageClosing}) view_->CreatePage(page);
  HandshakeWord().Set(kHandshakePagesMade);
  bool inputOpen = true;
  for (;;) {
    // Runs before the test of quit_, so a queued close takes effect in the same round.
    ApplyUpdates();
    if (quit_) break;
    // The operator's input waits until the pages are filled, so that no action meets an
    // empty page.
    if (inputOpen && filled_) {
      inputOpen = console.Serve(*this, wakeRead_, kWaitSliceMs);
      if (!inputOpen && !finishPosted_) {
        // No operator can ever answer: start with the file's settings rather than wait.
        TRACE(1, "Dedicated server: the operator's input ended before a start; starting with the saved settings");
        // Goes through the same path as the operator's own press, so the command, the button and
        // the page all change alike. From then on the loop just waits for updates.
        OnControl(kPageOptions, 1034, OperatorEvent::kPressed);
      }
    } else {
      WaitForWake(kWaitSliceMs);
    }
  }
  if (!closing_) HandshakeWord().Set(kHandshakeClosing);
  view_->ShowPage(0);
  // The start-up page is included because it is still there when the loop ends before the pages
  // were filled.
  for (int page : {kPageStatus, kPageEvents, kPageOptions, kPageClosing, kPageStartup}) view_->DestroyPage(page);
  // Detached before the console ends, so that later calls such as AddChatLine meet a null view and
  // return.
  AttachView(nullptr);
  console.End();
  // The last step, so whoever sees this value knows that the console has already been ended.
  HandshakeWord().Set(kHandshakeLoopEnded);
}

bool DedicatedServerWindow::StartOperatorThread(std::unique_ptr<OperatorConsole> console) {
  // A thread that has finished but was not joined still counts as running; JoinOperatorThread has
  // to come before a restart.
  if (thread_.joinable() || console == nullptr) return false;
  console_ = std::move(console);
  quit_ = false;
  closing_ = false;
  filled_ = false;
  finishPosted_ = false;
  // The flags and the word are reset before the thread exists, because its first round reads them
  // and an earlier run leaves them at their final values.
  HandshakeWord().Set(kHandshakeStarting);
  thread_ = std::thread([this] { RunOperatorLoop(*console_); });
  return true;
}

// Waits for the loop to end but does not ask it to; CloseOperatorView does that. The console is
// dropped only after the join, since the loop works on it until then.
void DedicatedServerWindow::JoinOperatorThread() {
  if (thread_.joinable()) thread_.join();
  console_.reset();
}
