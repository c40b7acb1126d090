// The line mode: parsing the operator's lines into actions on the page model.
#include "net/dedicated/line_mode_view.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "net/shown_text.h"

namespace {

// The first word of `text` and the rest after one blank.
std::pair<std::string, std::string> Split(const std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return {text, ""};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

// A whole decimal integer, nothing else.
bool ParseInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end;
}

const char* KindName(OperatorControlKind kind) {
  switch (kind) {
    case OperatorControlKind::kStatic: return "static";
    case OperatorControlKind::kGroup: return "group";
    case OperatorControlKind::kButton: return "button";
    case OperatorControlKind::kEdit: return "edit";
    case OperatorControlKind::kList: return "list";
    case OperatorControlKind::kCombo: return "combo";
    case OperatorControlKind::kTrackBar: return "track";
    case OperatorControlKind::kCheck: return "check";
  }
  return "?";
}

int FindItem(const OperatorControl* c, const std::string& text) {
  if (c == nullptr) return -1;
  for (size_t i = 0; i < c->items.size(); ++i) {
    if (c->items[i].text == text) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void LineModeView::Begin() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  pipeSignalSaved_ = sigaction(SIGPIPE, &ignore, &savedPipeSignal_) == 0;
}

void LineModeView::End() {
  if (pipeSignalSaved_) sigaction(SIGPIPE, &savedPipeSignal_, nullptr);
  pipeSignalSaved_ = false;
}

void LineModeView::Write(const std::string& line) {
  if (output_ < 0) return;
  // One written line is one line: a text of a client's (a chat line, a name) with a line feed
  // or a terminal's control sequence in it would fake lines of its own or act on the terminal.
  std::string out = ShownText(line) + "\n";
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(output_, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the reader went away: the server goes on without it
    done += static_cast<size_t>(n);
  }
}

void LineModeView::ShowPage(int page) {
  const int before = ShownPage();
  OperatorPageModel::ShowPage(page);
  if (ShownPage() != before && ShownPage() != 0) Write("page " + std::to_string(ShownPage()));
}

void LineModeView::ReportChat(const std::string& line) { Write("chat " + line); }

void LineModeView::ReportStatus() {
  const OperatorPage* page = FindPage(kPageStatus);
  if (page == nullptr) return;
  std::string line = "status";
  for (const OperatorControl& c : page->controls) {
    if (c.kind != OperatorControlKind::kStatic) continue;
    line += " | " + c.label + " " + c.text;
  }
  Write(line);
}

void LineModeView::Show() {
  const OperatorPage* page = FindPage(ShownPage());
  if (page == nullptr) return;
  Write("page " + std::to_string(page->number) + " " + page->caption);
  for (const OperatorControl& c : page->controls) {
    if (c.id < 0 || !c.visible) continue;
    std::string line = std::to_string(c.id) + " " + KindName(c.kind) + (c.enabled ? " on " : " off ") + c.label;
    switch (c.kind) {
      case OperatorControlKind::kStatic:
      case OperatorControlKind::kEdit: line += " = " + c.text; break;
      case OperatorControlKind::kCombo:
        line += " = " + (c.comboIndex >= 0 ? c.comboItems[c.comboIndex] : std::string());
        break;
      case OperatorControlKind::kTrackBar:
        line += " = " + std::to_string(c.pos) + " (" + std::to_string(c.low) + ".." + std::to_string(c.high) + ")";
        break;
      case OperatorControlKind::kCheck: line += c.checked ? " = 1" : " = 0"; break;
      case OperatorControlKind::kList:
        for (const OperatorListItem& item : c.items) line += (item.selected ? " [*" : " [") + item.text + "]";
        break;
      default: break;
    }
    Write(line);
  }
}

std::string LineModeView::HandleLine(OperatorEventSink& sink, const std::string& line) {
  const std::string answer = CarryOperatorLine(*this, sink, line, [this] { Show(); }) ? "ok" : "?";
  Write(answer);
  return answer;
}

bool CarryOperatorLine(OperatorPageModel& m, OperatorEventSink& sink, const std::string& line,
                       const std::function<void()>& show) {
  const auto [action, rest] = Split(line);
  const int shown = m.ShownPage();
  // The operator's shortcuts, each on its own page whichever page is shown.
  if (action == "finish" && rest.empty()) return m.ActPress(sink, kPageOptions, 1034);
  if (line == "next session") return m.ActPress(sink, kPageStatus, 1005);
  if (line == "next event") return m.ActPress(sink, kPageStatus, 1185);
  if (action == "say") {
    const OperatorControl* send = m.Find(kPageStatus, 1007);
    const OperatorControl* edit = m.Find(kPageStatus, 1024);
    if (rest.empty() || edit == nullptr || !edit->Usable() || send == nullptr) return false;
    // The text goes into the chat edit as a program puts it there, whatever its length;
    // sending cuts it.
    m.SetText(kPageStatus, 1024, rest);
    sink.OnControl(kPageStatus, 1024, OperatorEvent::kTextChanged);
    return m.ActPress(sink, kPageStatus, 1007);
  }
  if (action == "boot") {
    int node = 0;
    if (!ParseInt(rest, &node)) return false;
    for (int i = 0; i < m.ListCount(kPageStatus, 1033); ++i) {
      if (m.ListData(kPageStatus, 1033, i) != node) continue;
      return m.ActSelect(sink, kPageStatus, 1033, i, false) && m.ActPress(sink, kPageStatus, 1006);
    }
    return false;
  }
  if (action == "exit" && rest.empty()) {
    if (shown == kPageStatus) return m.ActPress(sink, kPageStatus, 2);
    if (shown == kPageEvents) return m.ActPress(sink, kPageEvents, 1034);
    return m.ActClose(sink, shown);
  }
  if (action == "close" && rest.empty()) return m.ActClose(sink, shown);
  if (action == "show" && rest.empty()) {
    if (show) show();
    return true;
  }
  if (action == "page") {
    int page = 0;
    if (!ParseInt(rest, &page) || page < kPageStatus || page > kPageOptions || !m.PageExists(page)) return false;
    m.ShowPage(page);
    return true;
  }

  // Actions on a control of the page shown: "<action> <id> [value]".
  const auto [idText, value] = Split(rest);
  int id = 0;
  if (!ParseInt(idText, &id)) return false;
  const OperatorControl* c = m.Find(shown, id);
  if (c == nullptr) return false;
  if (action == "press") return value.empty() && m.ActPress(sink, shown, id);
  if (action == "text") return m.ActType(sink, shown, id, value);
  if (action == "select" || action == "enter") {
    if (value.empty()) return action == "select" && m.ActSelect(sink, shown, id, -1, false);
    const bool add = action == "select" && value[0] == '+';
    const int index = FindItem(c, add ? value.substr(1) : value);
    if (index < 0) return false;
    if (action == "enter") return m.ActDoubleClick(sink, shown, id, index);
    return m.ActSelect(sink, shown, id, index, add);
  }
  int number = 0;
  if (!ParseInt(value, &number)) return false;
  if (action == "check") return (number == 0 || number == 1) && m.ActCheck(sink, shown, id, number == 1);
  if (action == "combo") return m.ActCombo(sink, shown, id, number);
  if (action == "track") return m.ActTrack(sink, shown, id, number);
  return false;
}

bool LineModeView::Serve(DedicatedServerWindow& window, int wakeFd, int timeoutMs) {
  pollfd fds[2] = {{input_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
  // The main thread's updates go first: they may change what the input acts on.
  if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) return true;
  if (ready <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return true;
  char buffer[4096];
  const ssize_t n = read(input_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  const bool ended = n <= 0;
  if (!ended) pending_.append(buffer, static_cast<size_t>(n));
  size_t start = 0;
  for (size_t lf; (lf = pending_.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string line = pending_.substr(start, std::min(lf - start, kLineLimit));
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a line ended "\r\n"
    HandleLine(window, line);
  }
  pending_.erase(0, start);
  // A line longer than the limit is cut: what lies past it is dropped up to its line feed.
  if (pending_.size() > kLineLimit * 2) pending_.resize(kLineLimit);
  if (ended && !pending_.empty()) {
    HandleLine(window, pending_.substr(0, kLineLimit));
    pending_.clear();
  }
  return !ended;
}
