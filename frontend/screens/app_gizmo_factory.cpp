// AppGizmoFactory: the front-end file paths, the screens' gizmos by type name and the menu keys.
#include "frontend/screens/app_gizmo_factory.h"

#include <cstring>
#include <new>

#include "frontend/screens/app_buttons.h"
#include "frontend/screens/app_lists.h"
#include "frontend/screens/app_pictures.h"
#include "frontend/screens/career_screens.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/screens/championship_lists.h"
#include "frontend/screens/multiplayer_screens.h"
#include "frontend/screens/option_sliders.h"
#include "frontend/screens/option_spin_boxes.h"
#include "frontend/screens/profile_buttons.h"
#include "frontend/screens/replay_screens.h"
#include "frontend/screens/selection_spin_boxes.h"
#include "frontend/screens/stats_lists.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/screens/text_values.h"
#include "frontend/screens/video_spin_boxes.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/hwinput.h"
#include "shell/input_devices.h"

// The members' own initialisers do the work here: the name starts empty and every entry of the
// unique table starts null, which CreateGizmo reads as "not made yet".
AppGizmoFactory::AppGizmoFactory() = default;

// The path strings go with the members, before the toolkit manager's own teardown.
AppGizmoFactory::~AppGizmoFactory() = default;

// The length is measured with a bound, so a longer text is cut and never overruns the buffer: of
// 200 characters the first 127 are copied and the terminator lands at index 127, the last byte of
// name_.
void AppGizmoFactory::SetName(const char* name) {
  if (name == nullptr) name = "";
  const size_t n = strnlen(name, kMaxName);
  std::memcpy(name_, name, n);
  name_[n] = '\0';
}

// Folder and file are joined exactly as they stand. No separator is put between them, so the
// folder's text has to end with its own. The returned pointer belongs to `out` and holds only
// until that string is next changed.
const char* AppGizmoFactory::BuildPath(std::string& out, const char* file) {
  try {
    const char* folder = GetConfig().GetOptionsDir();
    out.assign(folder != nullptr ? folder : "");
    out.append(file);
  } catch (const std::bad_alloc&) {
    // The folder may already be in place when the append runs out of memory. Clearing makes the
    // answer "" instead of a folder passed off as a file path.
    out.clear();
  }
  return out.c_str();
}

// Each getter has a string of its own, so a path from one stays valid while the others are called;
// a second call of the same getter rebuilds it. The strings are mutable because the getters are
// const.
const char* AppGizmoFactory::GetLayoutFile() const { return BuildPath(layoutPath_, kLayoutFile); }
const char* AppGizmoFactory::GetDictionaryFile() const { return BuildPath(dictionaryPath_, kDictionaryFile); }
const char* AppGizmoFactory::GetArchiveFile() const { return BuildPath(archivePath_, kArchiveFile); }

// The screens' own classes: each family's builder answers for the names it builds and gives
// null for the rest, which keep their row's creator (the family's stand-in).
std::span<const ScreenBuilder> ScreenBuilders() {
  // The table is static, so the span handed out stays valid after the return. The lambdas adapt
  // builders that take no type index and convert their result to Gizmo*, as the function pointer's
  // type demands. A new family needs its row here before CreateScreenClass can reach it.
  static const ScreenBuilder kBuilders[] = {
      {"multiplayer screens", CreateMultiplayerGizmo},
      {"option spin boxes", [](const char* n, int) { return static_cast<Gizmo*>(CreateOptionSpinBox(n)); }},
      {"option sliders", [](const char* n, int) { return static_cast<Gizmo*>(CreateOptionSlider(n)); }},
      {"video spin boxes", [](const char* n, int) { return static_cast<Gizmo*>(CreateVideoSpinBox(n)); }},
      {"text values", CreateTextValue},
      {"statistics lists", CreateStatsList},
      {"application buttons", CreateAppButton},
      {"text inputs", CreateTextInput},
      {"profile buttons", CreateProfileButton},
      {"profile icon box", CreateProfileIconSpinBox},
      {"choosers and garage", CreateSelectionScreenGizmo},
      {"race weekend lists", CreateAppList},
      {"championship", CreateChampionshipGizmo},
      {"career and paint shop", CreateCareerScreenGizmo},
      {"replay screens", CreateReplayScreenGizmo},
      {"pictures", CreateAppPicture},
  };
  return kBuilders;
}

// The first builder to return a gizmo ends the search, so the table's order decides if two ever
// claim one name. Builders are given the name as the type table spells it, not as the screen
// description wrote it.
Gizmo* CreateScreenClass(const AppTypeEntry& entry, int index) {
  for (const ScreenBuilder& builder : ScreenBuilders()) {
    if (Gizmo* g = builder.create(entry.name, index)) return g;
  }
  return nullptr;
}

// The checks run from the name to its row, then to the unique entry, and only then is anything
// allocated. A row without a creator ends here, even if a family builder would know its name.
Gizmo* AppGizmoFactory::CreateGizmo(const char* typeName) {
  const int index = FindAppType(typeName);
  if (index < 0) return nullptr;
  const AppTypeEntry& entry = kAppTypes[index];
  if (entry.create == nullptr) return nullptr;
  // A unique name makes its gizmo only while its entry is empty: the first use in the
  // screen descriptions gets it, later uses get nothing.
  if (entry.unique != kNotUnique && unique_[entry.unique] != nullptr) return nullptr;
  Gizmo* gizmo = nullptr;
  try {
    gizmo = CreateScreenClass(entry, index);
    // The row's creator is only the fallback, for names that every family builder declined.
    if (gizmo == nullptr) gizmo = entry.create(index);
  } catch (const std::bad_alloc&) {
    // Leaving here skips the unique table, so a unique name whose creation failed keeps its empty
    // entry and can be tried again.
    return nullptr;
  }
  // Recorded only after a successful creation. From now on GetUniqueGizmo finds the gizmo and a
  // second request for the name yields null.
  if (gizmo != nullptr && entry.unique != kNotUnique) unique_[entry.unique] = gizmo;
  return gizmo;
}

Gizmo* AppGizmoFactory::GetUniqueGizmo(int index) {
  if (index < 0 || index >= kUniqueGizmoCount) return nullptr;
  return unique_[index];
}

void AppGizmoFactory::OnKeys(int, const uint16_t*, uint32_t) {}

void AppGizmoFactory::SetUpInput() { ApplyFrontEndKeys(); }

// --- The menus' keyboard ------------------------------------------------------------------

namespace {

// The game's scan codes (docs/input-layer.md).
constexpr int kKeyEscape = 1;
constexpr int kKeyMinus = 12;
constexpr int kKeyEquals = 13;
constexpr int kKeyBackspace = 14;
constexpr int kKeyTab = 15;
constexpr int kKeyLeftBracket = 26;
constexpr int kKeyRightBracket = 27;
constexpr int kKeyEnter = 28;
constexpr int kKeyLeftCtrl = 29;
constexpr int kKeySemicolon = 39;
constexpr int kKeyApostrophe = 40;
constexpr int kKeyGrave = 41;
constexpr int kKeyLeftShift = 42;
constexpr int kKeyBackslash = 43;
constexpr int kKeyComma = 51;
constexpr int kKeyPeriod = 52;
constexpr int kKeySlash = 53;
constexpr int kKeyRightShift = 54;
constexpr int kKeyLeftAlt = 56;
constexpr int kKeySpace = 57;
// From here on the codes lie above 128: the right Alt is the left Alt's 56 plus 128. All of them
// still fit in one byte.
constexpr int kKeyRightAlt = 184;
constexpr int kKeyUp = 200;
constexpr int kKeyPageUp = 201;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;
constexpr int kKeyDown = 208;
constexpr int kKeyPageDown = 209;

// No key stands in two of these groups, nor in the digit and letter ranges below, so the order of
// the loops in ApplyFrontEndKeys makes no difference. Keep it so when adding a key.
constexpr int kEveryFrameKeys[] = {kKeyLeftCtrl, kKeyLeftAlt, kKeyRightAlt, kKeyLeftShift, kKeyRightShift};
constexpr int kOnceKeys[] = {kKeyEscape, kKeyEnter};
constexpr int kTypedKeys[] = {kKeyBackspace, kKeyTab,        kKeySpace,        kKeyUp,        kKeyDown,
                              kKeyLeft,      kKeyRight,      kKeyPageUp,       kKeyPageDown,  kKeyMinus,
                              kKeyEquals,    kKeyLeftBracket, kKeyRightBracket, kKeySemicolon, kKeyApostrophe,
                              kKeyGrave,     kKeyBackslash,  kKeyComma,        kKeyPeriod,    kKeySlash};
// The digit row 1 .. 0 and the three letter rows.
constexpr int kDigitRow[] = {2, 11};
// First and last code of each row, both included: 10, 9 and 7 keys, 26 in all. The rows cannot be
// merged into one range, because the codes between them (26 to 29 and 39 to 43) include Enter,
// Ctrl and Shift, which need other modes.
constexpr int kLetterRuns[][2] = {{16, 25}, {30, 38}, {44, 50}};

}  // namespace

KeyRepeatTiming FrontEndKeyRepeatTiming(int setting) {
  switch (setting) {
    case 1: return {0.3f, 0.04f};
    case 2: return {0.2f, 0.02f};
    case 3: return {0.1f, 0.0f};
    // Also catches 0 and any value out of range. A key held for one second repeats first at 0.4 s
    // and then every 0.07 s, which makes nine repeats.
    default: return {0.4f, 0.07f};
  }
}

bool ApplyFrontEndKeys() {
  KeyboardDevice& keyboard = GetHWInput().GetKeyboard();
  for (int key : kEveryFrameKeys) keyboard.SetRepeatMode(key, kRepeatEveryFrame);
  for (int key : kOnceKeys) keyboard.SetRepeatMode(key, kRepeatOnce);
  for (int key : kTypedKeys) keyboard.SetRepeatMode(key, kRepeatTypematic);
  for (int key = kDigitRow[0]; key <= kDigitRow[1]; ++key) keyboard.SetRepeatMode(key, kRepeatTypematic);
  for (const auto& run : kLetterRuns) {
    for (int key = run[0]; key <= run[1]; ++key) keyboard.SetRepeatMode(key, kRepeatTypematic);
  }
  // The rate is read from the profile at the time of the call, so this function passes on a
  // changed setting only when it runs again.
  const KeyRepeatTiming timing = FrontEndKeyRepeatTiming(GetPlayerFile().options.keyRepeatRate.Get());
  keyboard.SetRepeatTiming(timing.delay, timing.interval);
  return true;
}
