// The terminal operator view: the pages drawn with ncurses on the operator's thread and
// worked with the keyboard and the mouse. Keys (docs/dedicated-server.md): Tab and Shift-Tab
// move between controls, the arrow keys too where the control has no use for them; Enter
// presses a button, double-clicks a list's item and toggles a check box; Space selects list
// items; a list moves with Up/Down, a combo steps with Up/Down, a track bar moves by one with
// Left/Right and by a fifth of its range with Page Up/Page Down; Esc is the page's Cancel,
// F10 its close box; Ctrl-K (or ":" outside an edit) opens a command line for the line mode's
// actions; Ctrl-L draws the whole screen again. Disabled controls are drawn dim and skipped.
// While the view owns the terminal nothing else writes to it: what the program writes to a
// standard error on the same terminal is shown on the status page's chat list as "* line"
// and on the bottom row instead, and written out after the view has given the terminal back
// when the view had no time to show it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "net/dedicated/dedicated_server_window.h"
#include "net/dedicated/page_model.h"
#include "net/dedicated/page_render.h"

// Key codes the view takes besides characters (ncurses' own values).
struct TerminalKeys {
  static int Up();
  static int Down();
  static int Left();
  static int Right();
  static int BackTab();
  static int PageUp();
  static int PageDown();
  static int Home();
  static int End();
  static int Backspace();
  static int Enter();  // the keypad's Enter
  static int F10();
};
constexpr int kKeyCommandLine = 0x0B;  // Ctrl-K
constexpr int kKeyRedraw = 0x0C;       // Ctrl-L

class TerminalView : public OperatorPageModel, public OperatorConsole {
 public:
  // Draws on the terminal at `outputFd`, reading keys from `inputFd` (neither is closed).
  TerminalView(int inputFd, int outputFd) : input_(inputFd), output_(outputFd) {}
  ~TerminalView() override;

  OperatorView& View() override { return *this; }
  // Takes the terminal (ncurses on the two descriptors) and makes sure it is given back even
  // when the program is stopped by a signal. False when the terminal cannot be used.
  void Begin() override;
  void End() override;
  bool Serve(DedicatedServerWindow& window, int wakeFd, int timeoutMs) override;
  bool Started() const { return screen_ != nullptr; }

  void ShowPage(int page) override;

  // One key or one mouse click, as the terminal reports them (tests call these directly).
  void HandleKey(OperatorEventSink& sink, int key);
  void HandleClick(OperatorEventSink& sink, int row, int column, bool doubleClick);
  int FocusId() const;
  // Moves the focus as a click on the control would, without acting on it.
  void FocusControl(OperatorEventSink& sink, int id) { Focus(sink, id); }
  // The page as drawn, and the command line's text. With nothing else on the bottom row and
  // an edit focused, the row says which edit has the keys: there ":" is text, and Ctrl-K
  // opens the command line.
  ScreenCells Screen() const { return RenderPage(*this, FocusId(), BottomRow()); }
  // One line the program wrote to its standard error while the view owned the terminal:
  // onto the chat list and the bottom row (unless a command is being typed there).
  void ShowErrorLine(DedicatedServerWindow& window, const std::string& line);
  bool DivertsErrors() const { return errorRead_ >= 0; }

 protected:
  void Changed() override { dirty_ = true; }

 private:
  void Focus(OperatorEventSink& sink, int id);
  void MoveFocus(OperatorEventSink& sink, int step);
  void EnsureFocus();
  void FocusLeaves(OperatorEventSink& sink);
  void KeyOnControl(OperatorEventSink& sink, OperatorControl& c, int key);
  void CommandKey(OperatorEventSink& sink, int key);
  void Draw();
  std::string BottomRow() const;
  void DivertErrors();
  void EndDiversion();
  void ReadErrors(DedicatedServerWindow& window);

  int input_;
  int output_;
  std::FILE* inStream_ = nullptr;   // ncurses' streams over copies of the descriptors
  std::FILE* outStream_ = nullptr;
  void* screen_ = nullptr;  // the ncurses SCREEN
  bool dirty_ = true;
  bool redrawAll_ = false;  // the terminal's contents are not what ncurses believes
  int errorRead_ = -1;      // the read end of the pipe that stands in for the standard error
  int savedError_ = -1;     // the standard error as it was
  std::string errorPending_;  // error output read past its last line feed
  int focus_[6] = {};  // the focused control of each page
  bool commandMode_ = false;
  std::string command_;      // the command being typed
  std::string commandLine_;  // the bottom row: the command or the last answer
};

// True when the standard input and output are both terminals ncurses can drive.
bool TerminalUsable();
// The terminal view when TerminalUsable(), the line mode otherwise.
std::unique_ptr<OperatorConsole> MakeOperatorConsole();
