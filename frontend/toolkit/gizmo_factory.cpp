// GizmoFactory: the generic kinds by type name and the making of a description's gizmo.
#include "frontend/toolkit/gizmo_factory.h"

#include <strings.h>

#include <string>

#include "frontend/toolkit/buttons.h"
#include "frontend/toolkit/check_box.h"
#include "frontend/toolkit/drop_down.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/movie_gizmo.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/pictures.h"
#include "frontend/toolkit/scene_gizmo.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/scroll_box.h"
#include "frontend/toolkit/select_box.h"
#include "frontend/toolkit/slider.h"
#include "frontend/toolkit/spin_box.h"
#include "frontend/toolkit/tab_bar.h"
#include "frontend/toolkit/text_box.h"
#include "frontend/toolkit/text_input_box.h"
#include "frontend/toolkit/text_label.h"
#include "frontend/toolkit/three_colored_border.h"

const char* const GizmoFactory::kTypeNames[kTypeCount] = {
    "Generic_Button_Normal",        // 0
    "Generic_Button_Toggle",        // 1
    "Generic_Slider",               // 2
    "Generic_Text_Align_Left",      // 3
    "Generic_Text_Align_Center",    // 4
    "Generic_Text_Align_Right",     // 5
    "Generic_Text_Box",             // 6
    "Generic_Text_InputBox",        // 7
    "Generic_SelectBox",            // 8
    "Generic_ThreeColoredBorder",   // 9
    "Generic_Static_Picture",       // 10
    "Generic_Animation",            // 11
    "Generic_DropDownMenu",         // 12: named, makes nothing
    "Generic_DropDownMenuSpinBox",  // 13
    "Generic_BinkAnimation",        // 14
    "Generic_BinkAnimButton",       // 15
    "Generic_3DObjectGizmo",        // 16
    "Generic_ScrollBox",            // 17
    "Generic_CheckBox",             // 18
    "Generic_DropDown",             // 19
    "Generic_Tab_NavBar",           // 20
};

int GizmoFactory::FindType(const char* typeName) {
  if (typeName == nullptr) return -1;
  for (int row = 0; row < kTypeCount; ++row) {
    if (strcasecmp(typeName, kTypeNames[row]) == 0) return row;
  }
  return -1;
}

Gizmo* GizmoFactory::CreateGeneric(int row) {
  // Each row makes its kind once the kind exists; until then the row makes nothing and the
  // reader skips the block. Row 12 never makes anything.
  switch (row) {
    case 0: return new Generic_Button_Normal();
    case 1: return new Generic_Button_Toggle();  // not inverted, own value 0
    case 2: return new Generic_Slider();         // thumb at 0, draggable
    // The three labels differ by alignment only; none has a maximum width.
    case 3: return new TextLabel(TextLabel::kLeft, -1);
    case 4: return new TextLabel(TextLabel::kCentre, -1);
    case 5: return new TextLabel(TextLabel::kRight, -1);
    case 6: return new Generic_Text_Box();
    // The own buffer, no text, the default maximum length (0 keeps it), no flags.
    case 7: return new Generic_Text_InputBox(nullptr, "", 0, false, 0, false);
    case 8: return new Generic_SelectBox();
    // colour1, colour2, colour3: light grey, dark grey, near black.
    case 9: return new Generic_ThreeColoredBorder(0x7C7C7C, 0x323232, 0x0C0C0C);
    case 10: return new Generic_Static_Picture();
    case 11: return new Generic_Animation();  // state 0
    case 13: return new Generic_DropDownMenuSpinBox();
    case 14: return new Generic_BinkAnimation();
    case 15: return new Generic_BinkAnimButton();
    case 16: return new Generic_3DObjectGizmo();
    case 17: return new Generic_ScrollBox();
    case 18: return new Generic_CheckBox();
    case 19: return new Generic_DropDown();
    case 20: return new Generic_Tab_NavBar();
    default: return nullptr;
  }
}

Gizmo* GizmoFactory::CreateGizmo(OscReader* reader, const char* typeName) {
  if (typeName == nullptr) return nullptr;
  ScreenManager* manager = reader != nullptr ? reader->Manager() : nullptr;
  Gizmo* gizmo = manager != nullptr ? manager->CreateGizmo(typeName) : nullptr;
  if (gizmo == nullptr) gizmo = CreateGeneric(FindType(typeName));
  if (gizmo == nullptr) return nullptr;
  if (gizmo->GetNextSibling() != nullptr) {
    // An application's shared gizmo already in use: it stays where it is.
    if (reader != nullptr) {
      const std::string text = std::string("Prelinked Gizmo - ") + typeName;
      reader->ReportError(OscReader::kWarning, text.c_str());
    }
    return nullptr;
  }
  return gizmo;
}
