// The exit confirmation, and the creation of this family's gizmos by type name.
#include "frontend/screens/app_lists.h"

#include <strings.h>

#include <vector>

#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/screen_manager.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "shell/hwinput.h"

// A gizmo without a manager is left unmarked, so a later call can still register it.
// `registeredWith` is the caller's own field, taken by reference; a different manager there means
// the gizmo joins the new one's list too.
void JoinRefreshList(Gizmo& gizmo, ScreenManager*& registeredWith) {
  ScreenManager* manager = gizmo.Manager();
  if (manager == nullptr || registeredWith == manager) return;
  manager->AddToRefreshList(&gizmo);
  registeredWith = manager;
}

// --- The exit confirmation -----------------------------------------------------------------

void ExitGameConfirm::Quit() {
  GetOptions().RefreshScreens();
  SetFrontEndExitCode(-1);
  // Withdraws a launch request that may have been set earlier, so that it does not outlast the
  // decision to quit.
  GetNetComm().SetLaunchDedicatedServer(false);
}

void ExitGameConfirm::OnFrame() {
  const KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  if (!keyboard.IsPresent() || keyboard.GetEventCount() <= 0) return;
  std::vector<uint16_t> codes;
  // The second bound keeps the index inside the queue even if the event count is larger than the
  // queue's size.
  for (int i = 0; i < keyboard.GetEventCount() && i < KeyboardDevice::kQueueSize; ++i) codes.push_back(keyboard.GetEvent(i));
  OnKeys(static_cast<int>(codes.size()), codes.data());
}

// The keys are taken in order and the first Y or N decides; whatever follows in the same frame is
// ignored. With neither among them the answer is false and nothing changes.
bool ExitGameConfirm::OnKeys(int count, const uint16_t* codes) {
  if (codes == nullptr) return false;
  for (int i = 0; i < count; ++i) {
    // The scan code is the event's low byte; the modifiers do not matter here.
    const int key = codes[i] & 0xFF;
    // An event of 0x0115, for example, is cut to 0x15, which is 21, and counts as Y.
    if (key == kKeyY) {
      Quit();
      return true;
    }
    if (key == kKeyN) {
      RunReleaseActions();
      return true;
    }
  }
  return false;
}

void ExitGameConfirm::OnRefresh() {
  if (GetPlayerFile().game.quickEntryAndExit.Get()) Quit();
}

// --- Creation by type name ------------------------------------------------------------------

Gizmo* CreateAppList(const char* typeName, int typeIndex) {
  // The whole name is compared, ignoring case, so a name that merely begins like another does not
  // match it. A failed allocation is not caught here; AppGizmoFactory::CreateGizmo turns it into
  // null.
  if (typeName == nullptr) return nullptr;
  auto is = [typeName](const char* name) { return strcasecmp(typeName, name) == 0; };
  if (is("APP_ScrollBox_DriverSelect")) return new DriverSelectList(typeIndex);
  if (is("APP_ScrollBox_ProfileSelect")) return new ProfileSelectList(typeIndex);
  if (is("APP_ScrollBox_TrackSelect")) return new TrackSelectList(typeIndex);
  if (is("APP_Unique_SelBox_ControlConfigList")) return new ControlList(typeIndex);
  if (is("APP_Unique_SelBox_ControlConfigListRealtime")) return new ControlList(typeIndex);
  // The read-out gets its list's unique index, not a pointer, so it can be created before the list
  // exists.
  if (is("APP_TextValue_ControlConfigQuery")) return new ControlQueryText(typeIndex, kUniqueControlList);
  if (is("APP_TextValue_ControlConfigQueryRealtime")) return new ControlQueryText(typeIndex, kUniqueControlListRealtime);
  // The flags are host, then ready column. Only the post-race grid goes without the column, and
  // that is also what makes it show results instead of the running field.
  if (is("APP_Unique_SelBox_RaceGrid")) return new RaceGridList(typeIndex, false, true);
  if (is("APP_Unique_SelBox_HostRaceGrid")) return new RaceGridList(typeIndex, true, true);
  if (is("APP_Unique_SelBox_ClientRaceGrid")) return new RaceGridList(typeIndex, false, true);
  if (is("APP_Unique_SelBox_PostRaceGrid")) return new RaceGridList(typeIndex, false, false);
  if (is("APP_Picture_ExitGameConfirm")) return new ExitGameConfirm(typeIndex);
  return nullptr;
}
