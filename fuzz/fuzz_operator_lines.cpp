// Fuzzes the operator's line mode: arbitrary lines against the pages filled from a fixed scene
// list. Every line is answered "ok" or "?"; a "?" changes nothing; the lists and settings keep
// their bounds whatever the operator types.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/quiet_trace.h"
#include "net/dedicated/line_mode_view.h"

namespace {

// Traps rather than asserts, so a broken rule still stops the run in a build with NDEBUG.
void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// The closing check on the two event lists counts on exactly three scenes here, and SetEvents
// names one by its second field.
std::vector<OperatorScene> Scenes() {
  return {
      {"Alpha 500", "ALPHA", "Alpha Speedway", "Speedway", "1.5 miles"},
      {"Bravo 400", "BRAVO", "Bravo Park", "Road Course", "2.2 miles"},
      {"Charlie 300", "CHARLIE", "Charlie Mile", "Oval", "1.0 mile"},
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietTraceErrors();
  // These three outlive a single call, so they are reset first; otherwise one input's commands
  // could change the next input's result.
  HandshakeWord().Set(kHandshakeStarting);
  CommandQueue().Set({});
  PendingChatLine().Set({});

  LineModeView view(-1, -1);
  DedicatedServerWindow window;
  for (int page : {kPageStatus, kPageEvents, kPageOptions, kPageClosing}) view.CreatePage(page);
  window.AttachView(&view);
  window.SetEvents({"BRAVO"});
  window.FillPages(Scenes());
  window.ShowPage(kPageEvents);
  view.ListAdd(kPageStatus, 1033, "Ann (id: 3)", 3);
  view.Enable(kPageStatus, 1006, true);

  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  int lines = 0;
  // With <=, empty text still gives one empty line, and "a\n" gives "a" and then "". The cap of
  // 256 bounds the work per input.
  while (start <= text.size() && lines < 256) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // An overlong line is cut at the limit and its tail dropped, because start moves past the
    // newline, not past the cut.
    const std::string line = text.substr(start, std::min<size_t>(end - start, LineModeView::kLineLimit));
    start = end + 1;
    ++lines;
    const size_t commands = CommandQueue().Get().size();
    const int shown = view.ShownPage();
    const std::string answer = view.HandleLine(window, line);
    Require(answer == "ok" || answer == "?");
    if (answer == "?") {
      Require(CommandQueue().Get().size() == commands);
      Require(view.ShownPage() == shown);
    }
    if (window.QuitRequested()) break;
  }
  // Lines may move scenes between the two lists, but the total must stay 3, so none is lost or
  // duplicated.
  Require(view.ListCount(kPageEvents, 1000) + view.ListCount(kPageEvents, 1003) == 3);
  Require(view.ListCount(kPageStatus, 1034) <= kChatLinesKept);
  Require(PendingChatLine().Get().size() <= kChatSendLimit);
  DedicatedSettings s = window.GetSettings();
  // Settings are in bounds exactly when clamping a copy changes nothing.
  const DedicatedSettings before = s;
  s.Clamp();
  Require(s == before);

  HandshakeWord().Set(kHandshakeStarting);
  CommandQueue().Set({});
  PendingChatLine().Set({});
  return 0;
}
