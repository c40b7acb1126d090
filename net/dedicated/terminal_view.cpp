// The terminal operator view over ncurses: drawing the shown page, the keys and the mouse,
// and giving the terminal back at the end or when a signal stops the program.
#include "net/dedicated/terminal_view.h"

// Functions instead of curses' function-like macros: this file shares a translation unit with
// others in the unity build, and names such as erase() or move() must not reach them.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/dedicated/line_mode_view.h"
#include "net/shown_text.h"
#include "shell/trace_log.h"

int TerminalKeys::Up() { return KEY_UP; }
int TerminalKeys::Down() { return KEY_DOWN; }
int TerminalKeys::Left() { return KEY_LEFT; }
int TerminalKeys::Right() { return KEY_RIGHT; }
int TerminalKeys::BackTab() { return KEY_BTAB; }
int TerminalKeys::PageUp() { return KEY_PPAGE; }
int TerminalKeys::PageDown() { return KEY_NPAGE; }
int TerminalKeys::Home() { return KEY_HOME; }
int TerminalKeys::End() { return KEY_END; }
int TerminalKeys::Backspace() { return KEY_BACKSPACE; }
int TerminalKeys::Enter() { return KEY_ENTER; }
int TerminalKeys::F10() { return KEY_F(10); }

namespace {

constexpr int kEscape = 27;
constexpr size_t kCommandLimit = 1024;
// Error output without a line feed is shown once it is this long.
constexpr size_t kErrorLineLimit = 1024;
constexpr const char* kErrorLinePrefix = "* ";
// The signals that stop the program, and with them those ncurses takes over (suspend and
// resize): all are put back as they were when the view gives the terminal back.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];
constexpr int kKeptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH};
constexpr int kKeptSignalCount = sizeof kKeptSignals / sizeof kKeptSignals[0];

// What a signal handler needs to give the terminal back: only async-signal-safe calls use it.
struct TerminalRestore {
  int fd = -1;
  termios modes{};
  bool haveModes = false;
  char leave[256] = {};  // the escape sequences that leave the full-screen mode
  size_t leaveLength = 0;
  int savedError = -1;   // the standard error the view stood in for
  struct sigaction previous[kKeptSignalCount] = {};  // before the view took the terminal
  bool installed = false;
};
TerminalRestore gRestore;

void GiveTerminalBack() {
  if (gRestore.fd < 0) return;
  if (gRestore.leaveLength > 0) {
    [[maybe_unused]] const ssize_t n = write(gRestore.fd, gRestore.leave, gRestore.leaveLength);
  }
  if (gRestore.haveModes) tcsetattr(gRestore.fd, TCSANOW, &gRestore.modes);
  if (gRestore.savedError >= 0) dup2(gRestore.savedError, STDERR_FILENO);
}

// Gives the terminal back, then lets the signal do what it did before the view took the
// terminal (the game's quit request, or the default: the end of the program).
void OnStopSignal(int signal) {
  GiveTerminalBack();
  for (int i = 0; i < kKeptSignalCount; ++i) {
    if (kKeptSignals[i] == signal) sigaction(signal, &gRestore.previous[i], nullptr);
  }
  raise(signal);
}

void AppendLeave(const char* capability) {
  char* text = tigetstr(capability);
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
  const size_t n = std::strlen(text);
  if (gRestore.leaveLength + n >= sizeof gRestore.leave) return;
  std::memcpy(gRestore.leave + gRestore.leaveLength, text, n);
  gRestore.leaveLength += n;
}

bool IsEnterKey(int key) { return key == '\n' || key == '\r' || key == KEY_ENTER; }
bool IsBackspace(int key) { return key == KEY_BACKSPACE || key == 127 || key == 8; }

attr_t LookAttribute(CellLook look) {
  switch (look) {
    case CellLook::kCaption: return A_BOLD | A_REVERSE;
    case CellLook::kFocus: return A_REVERSE;
    case CellLook::kDisabled: return A_DIM;
    case CellLook::kSelected: return A_BOLD;
    case CellLook::kCaret: return A_REVERSE | A_UNDERLINE;
    case CellLook::kNormal: break;
  }
  return A_NORMAL;
}

}  // namespace

TerminalView::~TerminalView() { End(); }

void TerminalView::Begin() {
  if (screen_ != nullptr) return;
  gRestore = TerminalRestore{};
  gRestore.fd = output_;
  gRestore.haveModes = tcgetattr(output_, &gRestore.modes) == 0;
  const int inCopy = dup(input_);
  const int outCopy = dup(output_);
  inStream_ = inCopy >= 0 ? fdopen(inCopy, "r") : nullptr;
  outStream_ = outCopy >= 0 ? fdopen(outCopy, "w") : nullptr;
  if (inStream_ == nullptr || outStream_ == nullptr) {
    if (inStream_ == nullptr && inCopy >= 0) close(inCopy);
    if (outStream_ == nullptr && outCopy >= 0) close(outCopy);
    End();
    return;
  }
  for (int i = 0; i < kKeptSignalCount; ++i) sigaction(kKeptSignals[i], nullptr, &gRestore.previous[i]);
  gRestore.installed = true;
  SCREEN* screen = newterm(nullptr, outStream_, inStream_);
  if (screen == nullptr) {
    TRACE(2, "Dedicated server: the terminal (TERM=%s) cannot be driven", std::getenv("TERM") ? std::getenv("TERM") : "");
    End();
    return;
  }
  screen_ = screen;
  set_term(screen);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  curs_set(0);
  set_escdelay(25);
  mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED, nullptr);
  // What leaves the full-screen mode: mouse reports off, the cursor shown, the screen back.
  if (has_mouse()) {
    static const char kMouseOff[] = "\033[?1000l\033[?1006l";
    std::memcpy(gRestore.leave, kMouseOff, sizeof kMouseOff - 1);
    gRestore.leaveLength = sizeof kMouseOff - 1;
  }
  AppendLeave("sgr0");
  AppendLeave("cnorm");
  AppendLeave("rmcup");
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  // Set over whatever ncurses put there: ours gives the terminal back and then does what the
  // signal did before.
  for (int i = 0; i < kStopSignalCount; ++i) sigaction(kStopSignals[i], &stop, nullptr);
  DivertErrors();
  dirty_ = true;
}

void TerminalView::DivertErrors() {
  // Only a standard error on the view's own terminal would write over the pages; one that
  // goes to a file or a pipe is left where it goes.
  struct stat error {}, output {};
  if (fstat(STDERR_FILENO, &error) != 0 || fstat(output_, &output) != 0) return;
  if (!S_ISCHR(error.st_mode) || !S_ISCHR(output.st_mode) || error.st_rdev != output.st_rdev) return;
  int fds[2];
  // Non-blocking: a writer facing a full pipe loses its line rather than wait on the view.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  std::fflush(stderr);
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || dup2(fds[1], STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    close(fds[0]);
    close(fds[1]);
    return;
  }
  close(fds[1]);
  errorRead_ = fds[0];
  savedError_ = saved;
  gRestore.savedError = saved;
}

void TerminalView::EndDiversion() {
  if (savedError_ < 0) return;
  std::fflush(stderr);
  dup2(savedError_, STDERR_FILENO);
  close(savedError_);
  savedError_ = -1;
  gRestore.savedError = -1;
  // What the view had no time to show (a failure written as it closed) goes out now.
  std::string rest;
  rest.swap(errorPending_);
  char buffer[4096];
  for (ssize_t n; (n = read(errorRead_, buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<size_t>(n));
  close(errorRead_);
  errorRead_ = -1;
  for (size_t done = 0; done < rest.size();) {
    const ssize_t n = write(STDERR_FILENO, rest.data() + done, rest.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

void TerminalView::ReadErrors(DedicatedServerWindow& window) {
  if (errorRead_ < 0) return;
  char buffer[4096];
  for (ssize_t n; (n = read(errorRead_, buffer, sizeof buffer)) > 0;) {
    errorPending_.append(buffer, static_cast<size_t>(n));
  }
  size_t start = 0;
  for (size_t lf; (lf = errorPending_.find('\n', start)) != std::string::npos; start = lf + 1) {
    ShowErrorLine(window, errorPending_.substr(start, lf - start));
  }
  errorPending_.erase(0, start);
  if (errorPending_.size() >= kErrorLineLimit) {
    ShowErrorLine(window, errorPending_);
    errorPending_.clear();
  }
}

void TerminalView::ShowErrorLine(DedicatedServerWindow& window, const std::string& line) {
  std::string text = line;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty()) return;
  text = kErrorLinePrefix + ShownText(text);
  window.AddChatLine(text);
  if (!commandMode_) commandLine_ = text.substr(0, ScreenCells::kColumns);
  dirty_ = true;
}

void TerminalView::End() {
  if (screen_ != nullptr) {
    SCREEN* screen = static_cast<SCREEN*>(screen_);
    set_term(screen);
    endwin();
    delscreen(screen);
    screen_ = nullptr;
  }
  if (gRestore.installed) {
    for (int i = 0; i < kKeptSignalCount; ++i) sigaction(kKeptSignals[i], &gRestore.previous[i], nullptr);
    gRestore.installed = false;
  }
  if (inStream_ != nullptr) fclose(inStream_);
  if (outStream_ != nullptr) fclose(outStream_);
  inStream_ = nullptr;
  outStream_ = nullptr;
  // The modes as they were before the view took the terminal.
  if (gRestore.fd == output_ && gRestore.haveModes) tcsetattr(output_, TCSANOW, &gRestore.modes);
  if (gRestore.fd == output_) gRestore.fd = -1;
  EndDiversion();
}

void TerminalView::ShowPage(int page) {
  OperatorPageModel::ShowPage(page);
  EnsureFocus();
}

int TerminalView::FocusId() const {
  const int page = ShownPage();
  return page > 0 && page < 6 ? focus_[page] : 0;
}

void TerminalView::EnsureFocus() {
  const int page = ShownPage();
  if (page <= 0 || page >= 6) return;
  const OperatorControl* c = Find(page, focus_[page]);
  if (c != nullptr && c->Usable()) return;
  const OperatorPage* p = FindPage(page);
  focus_[page] = 0;
  if (p == nullptr) return;
  // The next usable control after the one that was focused, else the first.
  int from = 0;
  for (size_t i = 0; i < p->controls.size(); ++i) {
    if (c != nullptr && p->controls[i].id == c->id) from = static_cast<int>(i);
  }
  const int n = static_cast<int>(p->controls.size());
  for (int k = 0; k < n; ++k) {
    const OperatorControl& next = p->controls[(from + k) % n];
    if (next.Usable() && next.id > 0) {
      focus_[page] = next.id;
      return;
    }
  }
}

std::string TerminalView::BottomRow() const {
  if (commandMode_ || !commandLine_.empty()) return commandLine_;
  const OperatorControl* c = Find(ShownPage(), FocusId());
  if (c == nullptr || c->kind != OperatorControlKind::kEdit) return "";
  std::string label = c->label;
  while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
  return "Typing into " + (label.empty() ? std::string("the edit") : label) + " - Ctrl-K for a command";
}

void TerminalView::FocusLeaves(OperatorEventSink& sink) {
  const OperatorControl* c = Find(ShownPage(), FocusId());
  if (c != nullptr && c->kind == OperatorControlKind::kEdit) sink.OnControl(ShownPage(), c->id, OperatorEvent::kFocusLost);
}

void TerminalView::Focus(OperatorEventSink& sink, int id) {
  if (id == FocusId()) return;
  FocusLeaves(sink);
  const int page = ShownPage();
  if (page > 0 && page < 6) focus_[page] = id;
  dirty_ = true;
}

void TerminalView::MoveFocus(OperatorEventSink& sink, int step) {
  const OperatorPage* p = FindPage(ShownPage());
  if (p == nullptr) return;
  const int n = static_cast<int>(p->controls.size());
  int at = -1;
  for (int i = 0; i < n; ++i) {
    if (p->controls[i].id == FocusId()) at = i;
  }
  if (at < 0) at = step > 0 ? n - 1 : 0;
  for (int k = 1; k <= n; ++k) {
    const OperatorControl& next = p->controls[((at + step * k) % n + n) % n];
    if (next.Usable() && next.id > 0) {
      Focus(sink, next.id);
      return;
    }
  }
}

void TerminalView::HandleKey(OperatorEventSink& sink, int key) {
  if (key == kKeyRedraw) {
    redrawAll_ = true;
    dirty_ = true;
    return;
  }
  if (commandMode_) {
    CommandKey(sink, key);
    return;
  }
  if (key == kKeyCommandLine) {
    commandMode_ = true;
    command_.clear();
    commandLine_ = ":";
    dirty_ = true;
    return;
  }
  const int page = ShownPage();
  EnsureFocus();
  const int focused = FocusId();
  if (key == '\t') {
    MoveFocus(sink, +1);
  } else if (key == KEY_BTAB) {
    MoveFocus(sink, -1);
  } else if (key == kEscape) {
    ActPress(sink, page, 2);  // the page's Cancel: Exit on the status page
  } else if (key == KEY_F(10)) {
    ActClose(sink, page);
  } else if (OperatorControl* c = Find(page, focused); c != nullptr && c->Usable()) {
    if (key == ':' && c->kind != OperatorControlKind::kEdit) {
      HandleKey(sink, kKeyCommandLine);
      return;
    }
    KeyOnControl(sink, *c, key);
  }
  // A page left with an edit focused: the edit lost the focus.
  if (ShownPage() != page) {
    const OperatorControl* old = Find(page, focused);
    if (old != nullptr && old->kind == OperatorControlKind::kEdit) sink.OnControl(page, focused, OperatorEvent::kFocusLost);
  }
  EnsureFocus();
}

void TerminalView::KeyOnControl(OperatorEventSink& sink, OperatorControl& c, int key) {
  const int page = ShownPage();
  const int id = c.id;
  const bool up = key == KEY_UP, down = key == KEY_DOWN, left = key == KEY_LEFT, right = key == KEY_RIGHT;
  switch (c.kind) {
    case OperatorControlKind::kButton:
      if (IsEnterKey(key) || key == ' ') ActPress(sink, page, id);
      else if (up || left) MoveFocus(sink, -1);
      else if (down || right) MoveFocus(sink, +1);
      return;
    case OperatorControlKind::kCheck:
      if (IsEnterKey(key) || key == ' ') ActCheck(sink, page, id, !c.checked);
      else if (up || left) MoveFocus(sink, -1);
      else if (down || right) MoveFocus(sink, +1);
      return;
    case OperatorControlKind::kEdit:
      if (key >= 32 && key < 127) {
        if (c.limit > 0 && static_cast<int>(c.text.size()) >= c.limit) return;  // the edit is full
        c.text += static_cast<char>(key);
        Changed();
        sink.OnControl(page, id, OperatorEvent::kTextChanged);
      } else if (IsBackspace(key)) {
        if (c.text.empty()) return;
        c.text.pop_back();
        Changed();
        sink.OnControl(page, id, OperatorEvent::kTextChanged);
      } else if (IsEnterKey(key)) {
        // The status page's default button is "Send Chat"; elsewhere Enter settles the text.
        if (page == kPageStatus) {
          ActPress(sink, page, 1007);
        } else {
          sink.OnControl(page, id, OperatorEvent::kFocusLost);
        }
      } else if (up) {
        MoveFocus(sink, -1);
      } else if (down) {
        MoveFocus(sink, +1);
      }
      return;
    case OperatorControlKind::kCombo: {
      const int count = static_cast<int>(c.comboItems.size());
      if ((up || down) && count > 0) {
        const int index = std::clamp(c.comboIndex + (up ? -1 : 1), 0, count - 1);
        if (index != c.comboIndex) ActCombo(sink, page, id, index);
      } else if (left) {
        MoveFocus(sink, -1);
      } else if (right) {
        MoveFocus(sink, +1);
      }
      return;
    }
    case OperatorControlKind::kTrackBar: {
      const int large = std::max(1, (c.high - c.low) / 5);
      int pos = c.pos;
      if (left) pos -= 1;
      else if (right) pos += 1;
      else if (key == KEY_PPAGE) pos -= large;
      else if (key == KEY_NPAGE) pos += large;
      else if (key == KEY_HOME) pos = c.low;
      else if (key == KEY_END) pos = c.high;
      else if (up) return MoveFocus(sink, -1);
      else if (down) return MoveFocus(sink, +1);
      else return;
      pos = std::clamp(pos, c.low, c.high);
      if (pos != c.pos) ActTrack(sink, page, id, pos);
      return;
    }
    case OperatorControlKind::kList: {
      const int count = static_cast<int>(c.items.size());
      if (left) return MoveFocus(sink, -1);
      if (right) return MoveFocus(sink, +1);
      if (count == 0) return;
      int caret = std::clamp(c.caret, 0, count - 1);
      if (up) caret -= 1;
      else if (down) caret += 1;
      else if (key == KEY_PPAGE) caret -= c.height;
      else if (key == KEY_NPAGE) caret += c.height;
      else if (key == KEY_HOME) caret = 0;
      else if (key == KEY_END) caret = count - 1;
      else if (key == ' ') {
        ActToggle(sink, page, id, caret);
        return;
      } else if (IsEnterKey(key)) {
        ActDoubleClick(sink, page, id, caret);
        return;
      } else {
        return;
      }
      caret = std::clamp(caret, 0, count - 1);
      c.caret = caret;
      if (caret < c.top) c.top = caret;
      if (caret >= c.top + c.height) c.top = caret - c.height + 1;
      Changed();
      // A single-selection list selects where the keyboard goes, as a list box does.
      if (!c.multiSelect) ActSelect(sink, page, id, caret, false);
      return;
    }
    default: return;
  }
}

void TerminalView::CommandKey(OperatorEventSink& sink, int key) {
  dirty_ = true;
  if (key == kEscape) {
    commandMode_ = false;
    commandLine_.clear();
  } else if (IsEnterKey(key)) {
    commandMode_ = false;
    const bool ok = CarryOperatorLine(*this, sink, command_, nullptr);
    commandLine_ = (ok ? "ok  " : "?   ") + command_;
    EnsureFocus();
  } else if (IsBackspace(key)) {
    if (!command_.empty()) command_.pop_back();
  } else if (key >= 32 && key < 127 && command_.size() < kCommandLimit) {
    command_ += static_cast<char>(key);
  }
  if (commandMode_) {
    // The end of a long command stays in view, where the typing is.
    const size_t room = ScreenCells::kColumns - 1;
    commandLine_ = ":" + (command_.size() > room ? command_.substr(command_.size() - room) : command_);
  }
}

void TerminalView::HandleClick(OperatorEventSink& sink, int row, int column, bool doubleClick) {
  if (commandMode_) return;
  int item = -1;
  const int id = ControlAt(*this, row, column, &item);
  const int page = ShownPage();
  OperatorControl* c = Find(page, id);
  if (c == nullptr || !c->Usable()) return;
  Focus(sink, id);
  switch (c->kind) {
    case OperatorControlKind::kButton: ActPress(sink, page, id); break;
    case OperatorControlKind::kCheck: ActCheck(sink, page, id, !c->checked); break;
    case OperatorControlKind::kCombo:
      if (!c->comboItems.empty()) ActCombo(sink, page, id, (c->comboIndex + 1) % static_cast<int>(c->comboItems.size()));
      break;
    case OperatorControlKind::kTrackBar: {
      const int barStart = c->x + 15;
      const int bar = std::max(3, c->width - 2);
      const int at = std::clamp(column - barStart, 0, bar - 1);
      ActTrack(sink, page, id, c->low + static_cast<int>(static_cast<long long>(at) * (c->high - c->low) / (bar - 1)));
      break;
    }
    case OperatorControlKind::kList:
      if (item < 0) break;
      if (doubleClick) ActDoubleClick(sink, page, id, item);
      else ActToggle(sink, page, id, item);
      break;
    default: break;
  }
  if (ShownPage() != page) EnsureFocus();
}

void TerminalView::Draw() {
  dirty_ = false;
  if (screen_ == nullptr) return;
  ScreenCells cells = Screen();
  // No text drawn may move the cursor or act on the terminal, whoever wrote it.
  for (std::string& row : cells.text) {
    for (char& c : row) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
  }
  if (redrawAll_) {
    // The next update clears the terminal and draws every cell, whatever is on it now.
    clearok(curscr, TRUE);
    redrawAll_ = false;
  }
  erase();
  for (int row = 0; row < ScreenCells::kRows; ++row) {
    int column = 0;
    while (column < ScreenCells::kColumns) {
      const CellLook look = cells.looks[row][column];
      int end = column;
      while (end < ScreenCells::kColumns && cells.looks[row][end] == look) ++end;
      attrset(LookAttribute(look));
      mvaddnstr(row, column, cells.text[row].c_str() + column, end - column);
      column = end;
    }
  }
  attrset(A_NORMAL);
  wnoutrefresh(stdscr);
  doupdate();
}

bool TerminalView::Serve(DedicatedServerWindow& window, int wakeFd, int timeoutMs) {
  if (screen_ == nullptr) return false;  // no terminal: no operator can come
  EnsureFocus();
  if (dirty_) Draw();
  // A negative descriptor (no wake-up pipe, no diversion) is one poll passes over.
  pollfd fds[3] = {{input_, POLLIN, 0}, {wakeFd, POLLIN, 0}, {errorRead_, POLLIN, 0}};
  const int ready = poll(fds, 3, timeoutMs);
  if ((fds[2].revents & POLLIN) != 0) {
    ReadErrors(window);
    if (dirty_) Draw();
  }
  if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) return true;
  if (ready <= 0 || (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return true;
  if ((fds[0].revents & POLLIN) == 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
  for (int key; (key = wgetch(stdscr)) != ERR;) {
    if (key == KEY_MOUSE) {
      MEVENT event{};
      if (getmouse(&event) == OK) {
        if ((event.bstate & BUTTON1_DOUBLE_CLICKED) != 0) HandleClick(window, event.y, event.x, true);
        else if ((event.bstate & BUTTON1_CLICKED) != 0) HandleClick(window, event.y, event.x, false);
      }
    } else if (key == KEY_RESIZE) {
      redrawAll_ = true;
      dirty_ = true;
    } else {
      HandleKey(window, key);
    }
  }
  if (dirty_) Draw();
  return true;
}

bool TerminalUsable() {
  const char* term = std::getenv("TERM");
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 && term != nullptr && term[0] != '\0' &&
         std::strcmp(term, "dumb") != 0;
}

std::unique_ptr<OperatorConsole> MakeOperatorConsole() {
  if (TerminalUsable()) return std::make_unique<TerminalView>(STDIN_FILENO, STDOUT_FILENO);
  return std::make_unique<LineModeView>(STDIN_FILENO, STDOUT_FILENO);
}

// The macros curses.h defines even without its function-like ones end here, before any other
// file of the same unity batch.
#undef OK
#undef ERR
#undef TRUE
#undef FALSE
#undef stdscr
#undef curscr
#undef newscr
#undef ttytype
#undef acs_map
#undef getyx
#undef getbegyx
#undef getmaxyx
#undef getparyx
#undef getsyx
#undef setsyx
#undef mouse_trafo
#undef vid_attr
#undef curses_version
