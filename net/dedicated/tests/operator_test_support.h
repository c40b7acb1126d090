// Shared by the operator pages' tests of every view: a fixed set of scenes, the shared values
// reset, and the pages' state read back as text.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "net/dedicated/dedicated_server_window.h"
#include "net/dedicated/page_model.h"

namespace operator_test {

// Four scenes; the event list names two of them, so the events page starts with
// "Charlie 300" and "Delta 200" available and "Bravo 400", "Alpha 500" selected.
inline std::vector<OperatorScene> Scenes() {
  return {
      {"Alpha 500", "ALPHA", "Alpha Speedway", "Speedway", "1.5 miles"},
      {"Bravo 400", "BRAVO", "Bravo Park", "Road Course", "2.2 miles"},
      {"Charlie 300", "CHARLIE", "Charlie Mile", "Oval", "1.0 mile"},
      {"Delta 200", "DELTA", "Delta Bowl", "Short Track", "0.5 miles"},
  };
}
inline std::vector<std::string> Events() { return {"BRAVO", "ALPHA", "MISSING"}; }

// The operator's script every view runs: the events lists, connection and players, the
// options, "Finish", chat, a boot, the command buttons, a refused line and closing. The status
// page's client list holds "Ann (id: 3)" and "Bob (id: 7)" before it runs (AddClients).
inline std::vector<std::string> Script() {
  return {
      "select 1000 Delta 200", "press 1001", "select 1003 Bravo 400", "select 1003 +Alpha 500", "press 1002",
      "enter 1000 Charlie 300", "select 1003 Charlie 300", "press 1004", "press 1005", "select 1000 Alpha 500",
      "combo 1042 5", "track 1200 205", "track 1201 4", "combo 1042 3", "bogus", "track 1200 300",
      "page 5", "check 1011 1", "combo 1029 3", "track 1198 25", "text 1024 Friday Night", "text 1025 secret",
      "finish", "text 1024 hello", "press 1007", "say " + std::string(200, 'x'), "boot 7", "next session",
      "next event", "press 1005", "page 4", "exit",
  };
}

inline void AddClients(OperatorView& v) {
  v.ListAdd(kPageStatus, 1033, "Ann (id: 3)", 3);
  v.ListAdd(kPageStatus, 1033, "Bob (id: 7)", 7);
  v.Enable(kPageStatus, 1006, true);
}

inline void ResetShared() {
  HandshakeWord().Set(kHandshakeStarting);
  CommandQueue().Set({});
  PendingChatLine().Set({});
}

inline std::vector<OperatorCommand> Commands() {
  const std::deque<OperatorCommand> q = CommandQueue().Get();
  return {q.begin(), q.end()};
}

// A list's items as "A|*B" (a star marks a selected item).
inline std::string Items(const OperatorView& v, int page, int id) {
  std::string out;
  const std::vector<int> selection = v.ListSelection(page, id);
  for (int i = 0; i < v.ListCount(page, id); ++i) {
    if (i > 0) out += "|";
    for (int s : selection) {
      if (s == i) out += "*";
    }
    out += v.ListText(page, id, i);
  }
  return out;
}

// Everything the operator can see and the settings behind it, as one text.
inline std::string Snapshot(const OperatorPageModel& model, DedicatedServerWindow& window) {
  std::string out = "shown " + std::to_string(model.ShownPage()) + "\n";
  for (const OperatorPage& p : model.Pages()) {
    out += "page " + std::to_string(p.number) + "\n";
    for (const OperatorControl& c : p.controls) {
      out += std::to_string(c.id) + (c.enabled ? " on " : " off ") + c.text + " top " + std::to_string(c.top) +
             " combo " + std::to_string(c.comboIndex) + " pos " + std::to_string(c.pos) + "/" +
             std::to_string(c.low) + ".." + std::to_string(c.high) + (c.checked ? " x " : " - ");
      for (const OperatorListItem& item : c.items) out += (item.selected ? "*" : "") + item.text + "|";
      out += "\n";
    }
  }
  const DedicatedSettings s = window.GetSettings();
  out += std::to_string(s.connectionType) + " " + std::to_string(s.uploadSpeed) + " " + std::to_string(s.maxPlayers) +
         " " + s.raceName + " " + s.password + " " + std::to_string(s.raceLength) + "\n";
  out += "commands " + std::to_string(CommandQueue().Get().size()) + " chat " + PendingChatLine().Get() + "\n";
  return out;
}

}  // namespace operator_test
