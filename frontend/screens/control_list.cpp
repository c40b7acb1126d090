// The control list, its binding capture and the query read-outs that run the capture.
#include <cstdlib>
#include <string>

#include "engine/util/ascii.h"
#include "frontend/screens/app_lists.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/screen_manager.h"
#include "player/plrfile.h"
#include "shell/controls.h"
#include "shell/hwinput.h"
#include "shell/key_names.h"

// --- Rows ----------------------------------------------------------------------------------------

std::string ControlList::BindingText(const BindingSource& binding) {
  // A key binding with kScanNoKey stands for an unbound control: its row shows the control's name
  // with nothing after the tab.
  if (binding.kind == kBindingKey && binding.code == kScanNoKey) return std::string();
  const char* name = BindingSourceName(binding);
  if (name == nullptr || name[0] == '\0') return std::string();
  return readout::Translate(name);
}

std::string ControlList::ControlDisplayName(int control) {
  const char* name = GetHWInput().GetControlName(control);
  // Before the input layer has named its controls the list still names them.
  if (name == nullptr || name[0] == '\0') name = ControlName(control);
  return readout::Translate(name != nullptr ? name : "");
}

std::string ControlList::RowText(int control, const BindingSource& binding) {
  std::string text = ControlDisplayName(control);
  // Upper-cased before the tab and the binding are added, so only the control's name changes and
  // the binding keeps its own spelling.
  AsciiUpperInPlace(text.data());
  Generic_SelectBox::AppendTab(&text);
  text += BindingText(binding);
  return text;
}

void ControlList::Fill() {
  ClearRows();
  const PlayerFile& profile = GetPlayerFile();
  for (int control = 0; control < kNumControls; ++control) {
    const KeyValueIntPair& record = profile.controls.bindings[control];
    const BindingSource binding{record.GetFirst(), record.GetSecond()};
    // The row carries its control number as data. OnRowSelected reads it back, so the choice
    // depends neither on the translated text nor on the row's position.
    const std::string data = std::to_string(control);
    AddRow(RowText(control, binding).c_str(), nullptr, nullptr, data.c_str(), false);
  }
  Layout();
}

void ControlList::Bind() {
  Generic_SelectBox::Bind();
  Fill();
  JoinRefreshList(*this, registeredWith_);
}

bool ControlList::Refresh() {
  Fill();
  return true;
}

void ControlList::OnRowSelected(const char*, const char*, const char*, const char* data) {
  // Rows chosen while a capture runs are ignored, so control_ cannot change under it. Choosing a
  // row only marks the start; the work is done by StepCapture, which ControlQueryText calls.
  if (state_ != kIdle || data == nullptr || data[0] == '\0') return;
  char* end = nullptr;
  const long control = std::strtol(data, &end, 10);
  // The whole text must be a number in range: "12x" stops at the x and is refused, as is
  // kNumControls itself. The value later indexes the bindings.
  if (*end != '\0' || control < 0 || control >= kNumControls) return;
  control_ = static_cast<int>(control);
  state_ = kStarting;
}

// --- The capture -------------------------------------------------------------------------------

void ControlList::StepCapture() {
  // One step of the capture: kStarting opens the popup, kPolling waits for an input, kStoring
  // saves it and returns to kIdle. A poll that finds an input stores it in the same step.
  switch (state_) {
    case kStarting:
      Start();
      break;
    case kPolling:
      Poll();
      if (state_ == kStoring) Store();
      break;
    case kStoring:
      Store();
      break;
    default:
      break;
  }
}

void ControlList::Start() {
  ScreenManager* manager = Manager();
  // The page name is copied before GoToPage opens the popup, so that Store can lead back to the
  // page the capture began on.
  const char* page = manager != nullptr ? manager->GetCurrentPageName() : nullptr;
  returnPage_ = page != nullptr ? page : "";
  if (manager != nullptr) {
    manager->GoToPage(kControlSetPopup, false);
    // While the capture runs, the pages take no keys: the key pressed is the binding only.
    manager->SetScreenOption(false);
  }
  query_ = ControlDisplayName(control_);
  firstPoll_ = true;
  state_ = kPolling;
}

void ControlList::Poll() {
  char name[kKeyNameSize] = {};
  BindingSource source;
  // Only the first poll of a capture asks for a reset. Polls after a refused key go on without
  // one.
  const bool reset = firstPoll_;
  firstPoll_ = false;
  // With nothing detected the state stays kPolling, and the next step polls again.
  if (!GetHWInput().DetectBinding(name, &source, reset)) return;
  // Only keys pass through SanitiseBindingKey, where a negative result means reserved; other kinds
  // of input are taken as detected.
  if (source.kind == kBindingKey) {
    const int code = SanitiseBindingKey(source.code);
    if (code < 0) {
      // A key the game keeps for itself: said, dropped, and the capture goes on.
      if (ScreenManager* manager = Manager()) {
        manager->SetTimedMessage(readout::Translate(kReservedKeyWord).c_str(), kReservedMessageTime);
      }
      return;
    }
    source.code = code;
  }
  captured_ = source;
  state_ = kStoring;
}

void ControlList::Store() {
  PlayerFile& profile = GetPlayerFile();
  // The range check guards the bindings array. Everything below still runs when it fails, so the
  // pages get their keys back and the popup closes.
  if (control_ >= 0 && control_ < kNumControls) {
    // The profile is updated first: Fill below reads the new binding from there, and ApplyBinding
    // is given only the control's number and repeat mode.
    profile.controls.bindings[control_].Set(captured_.kind, captured_.code);
    GetHWInput().ApplyBinding(control_, ControlRepeatMode(control_, profile.controls.gearSelectButtonHold.Get() != 0));
  }
  ScreenManager* manager = Manager();
  if (manager != nullptr) manager->SetScreenOption(true);
  Fill();
  GetOptions().RefreshScreens();
  if (manager != nullptr) {
    manager->DropPopups();
    if (!returnPage_.empty()) manager->GoToPage(returnPage_.c_str(), false);
  }
  state_ = kIdle;
  control_ = -1;
  // The query text belongs to a running capture: read-outs of an idle list show nothing.
  query_.clear();
}

// --- The query read-outs ------------------------------------------------------------------------

ControlQueryText::ControlQueryText(int typeIndex, int listUnique) : AppTextValue(typeIndex), listUnique_(listUnique) {
  SetAlignment(kCentre);
}

int ControlQueryText::ComputeText() {
  ScreenManager* manager = Manager();
  auto* list = manager != nullptr ? dynamic_cast<ControlList*>(manager->GetUniqueGizmo(listUnique_)) : nullptr;
  if (list == nullptr) return 0;
  // Computing this text is what drives the capture. The step comes before the query text is read,
  // so the step that stores a binding already shows an empty text.
  list->StepCapture();
  Show(list->GetQueryText());
  return 0;
}
