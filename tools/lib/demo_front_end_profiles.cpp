#include "tools/lib/demo_front_end_profiles.h"

#include <strings.h>

#include <cstdint>
#include <string>

#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_screens.h"

namespace demo_front_end {

namespace {

osc::Page* FindProfilePage(osc::Description& d, const char* name) {
  for (osc::Layer& layer : d.layers) {
    for (osc::Page& page : layer.pages) {
      if (strcasecmp(page.name.c_str(), name) == 0) return &page;
    }
  }
  return nullptr;
}

osc::Layer& ModalLayer(osc::Description& d) {
  for (osc::Layer& layer : d.layers) {
    if (strcasecmp(layer.type.c_str(), "MODAL") == 0) return layer;
  }
  d.layers.emplace_back();
  d.layers.back().type = "MODAL";
  d.layers.back().name = "POPUPS";
  return d.layers.back();
}

// A one-line input of the input box's look, its text inside the rim.
osc::Gizmo Field(const char* type, const char* name, int x, int y) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, kInputBoxWidth, kInputBoxHeight);
  g.attributeSet = "INPUTBOX";
  g.offsets = {{8, 4}, {kInputBoxWidth - 8, kInputBoxHeight - 4}};
  return g;
}

// The words left of an input or box, ending kFieldLabelGap before it.
osc::Gizmo FieldLabel(const std::string& name, const char* caption, int fieldX, int y, int h) {
  osc::Gizmo g = PlacedGizmo("Generic_Text_Align_Left", name.c_str(), fieldX - kFieldLabelGap - kFieldLabelWidth, y,
                             kFieldLabelWidth, h);
  g.attributeSet = "OPTION LABEL";
  g.captions[0] = caption;
  return g;
}

// The profile's details, as the labels beside their inputs name them.
constexpr const char* kDetailWords[] = {"Birth date", "Home town", "Team name"};

// The new profile's four inputs with their words beside them, each input naming the next as
// its friend (Tab moves on); the names carry `prefix` so that both popups can hold them.
void AddNewProfileFields(osc::Page& page, const std::string& prefix) {
  const char* types[] = {"F1_TextInput_NewProfileName", "F1_TextInput_NewProfileBirthDate",
                         "F1_TextInput_NewProfileHomeTown", "F1_TextInput_NewProfileTeamName"};
  const char* names[] = {"NAME", "BIRTH DATE", "HOME TOWN", "TEAM NAME"};
  const char* words[] = {"Name", kDetailWords[0], kDetailWords[1], kDetailWords[2]};
  for (int i = 0; i < 4; ++i) {
    const int y = kProfileFieldY + i * kProfileFieldStep;
    osc::Gizmo g = Field(types[i], (prefix + names[i]).c_str(), kProfileFieldX, y);
    if (i < 3) g.friends.push_back(prefix + names[i + 1]);
    page.gizmos.push_back(FieldLabel(prefix + names[i] + " LABEL", words[i], kProfileFieldX, y, kInputBoxHeight));
    page.gizmos.push_back(g);
  }
}

osc::Gizmo AddButton(const char* name) {
  osc::Gizmo add = Button(name, "Add", kAddProfileX, kAddProfileY, {{"DROP_POPUPS", ""}});
  add.type = "APP_Button_AddProfile";
  add.friends.push_back(kProfileExistsMessage);
  return add;
}

// A square icon of that colour with a lighter head and shoulders.
ArgbPicture ProfileIcon(uint32_t colour) {
  constexpr uint32_t kSize = 64;
  ArgbPicture p(kSize, kSize, colour);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const int dx = int(x) - 32, dy = int(y) - 24;
      const bool head = dx * dx + dy * dy <= 12 * 12;
      const int sy = int(y) - 64;
      const bool shoulders = dx * dx + sy * sy <= 26 * 26;
      if (head || shoulders) p.At(x, y) = 0xFFE0E0E0;
    }
  }
  return p;
}

}  // namespace

void ProfileScreensLayout(osc::Description& d) {
  if (osc::Page* players = FindProfilePage(d, kPlayersPage)) {
    const char* types[] = {"F1_TextInput_EditProfileBirthDate", "F1_TextInput_EditProfileHomeTown",
                           "F1_TextInput_EditProfileTeamName"};
    const char* names[] = {"EDIT BIRTH DATE", "EDIT HOME TOWN", "EDIT TEAM NAME"};
    for (int i = 0; i < 3; ++i) {
      const int y = kPlayersFieldY + i * kPlayersFieldStep;
      players->gizmos.push_back(FieldLabel(std::string(names[i]) + " LABEL", kDetailWords[i], kProfileFieldX, y, kInputBoxHeight));
      players->gizmos.push_back(Field(types[i], names[i], kProfileFieldX, y));
    }
    players->gizmos.push_back(FieldLabel("PROFILE ICON LABEL", "Icon", kProfileFieldX, kProfileIconY, kSpinArrowSize));
    players->gizmos.push_back(DropDownMenuGizmo("APP_DropDownSpinbox_ProfileIcon", "PROFILE ICON", kProfileIconX, kProfileIconY));
    players->gizmos.push_back(Button("ADD PROFILE", "Add", kPlayersAddX, kPlayersAddY, {{"DO_PAGE", kProfileAddPopup}}));
    players->gizmos.push_back(
        Button("DELETE PROFILE", "Delete", kPlayersDeleteX, kPlayersDeleteY, {{"DO_PAGE", kProfileDeletePopup}}));
  }
  if (osc::Page* add = FindProfilePage(d, kProfileAddPopup)) {
    // The popup's own heading and Close stay; the fields and Add go above Close.
    AddNewProfileFields(*add, "NEW ");
    add->gizmos.push_back(AddButton("ADD"));
  }

  osc::Layer& modal = ModalLayer(d);
  osc::Page exists;
  exists.name = kProfileExistsPopup;
  exists.surface = kPopupPanel;
  exists.escTarget = "OK";
  exists.gizmos.push_back(Label("Generic_Text_Align_Center", kProfileExistsMessage, "", 200, 220, 400, 40));
  exists.gizmos.push_back(Button("OK", "OK", kCloseButtonX, kCloseButtonY, {{"DROP_POPUPS", ""}}));
  modal.pages.push_back(exists);

  osc::Page confirm;
  confirm.name = kProfileDeletePopup;
  confirm.surface = kPopupPanel;
  confirm.escTarget = "KEEP";
  confirm.gizmos.push_back(Label("Generic_Text_Align_Center", "DELETE QUESTION", "Delete this profile?", 200, 220, 400, 40));
  osc::Gizmo erase = Button("DELETE", "Delete", kAddProfileX, kAddProfileY, {{"DROP_POPUPS", ""}});
  erase.type = "APP_Button_DeleteProfile";
  confirm.gizmos.push_back(erase);
  confirm.gizmos.push_back(Button("KEEP", "Keep", kCancelProfileX, kCancelProfileY, {{"DROP_POPUPS", ""}}));
  modal.pages.push_back(confirm);

  osc::Layer forced;
  forced.type = "MODAL";
  forced.name = kForcedProfileLayer;
  osc::Page popup;
  popup.name = kForcedProfilePopup;
  popup.surface = kPopupPanel;
  popup.gizmos.push_back(Label("Generic_Text_Align_Center", "FORCED QUESTION", "Make your profile", 200, 220, 400, 40));
  AddNewProfileFields(popup, "FORCED ");
  popup.gizmos.push_back(AddButton("FORCED ADD"));
  forced.pages.push_back(popup);
  d.layers.push_back(forced);

  if (osc::Page* menu = FindProfilePage(d, "MAIN MENU")) {
    // Unseen (an empty rectangle away from the page's corner, so it never counts as covering
    // the page): it only watches the mouse while a first start still needs a profile.
    menu->gizmos.push_back(PlacedGizmo("APP_Button_KeyPressToClick", "FORCE PROFILE", 1, 1, 0, 0));
  }
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ProfileIconFiles() {
  return {{kDefaultProfileIcon, WriteBmp(ProfileIcon(0xFF406080), 24)},
          {"ProfileIcon_Red.bmp", WriteBmp(ProfileIcon(0xFF902020), 24)},
          {"ProfileIcon_Green.bmp", WriteBmp(ProfileIcon(0xFF207030), 24)}};
}

}  // namespace demo_front_end
