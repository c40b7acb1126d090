// Stand-ins: each family's gizmo made as the toolkit's generic kind until its own class exists.
#include "frontend/screens/app_stand_ins.h"

#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/spin_box.h"

namespace {

// The toolkit's generic kind of that name (null while the toolkit has no such kind).
Gizmo* Generic(const char* kind) { return GizmoFactory::CreateGeneric(GizmoFactory::FindType(kind)); }

}  // namespace

Gizmo* StandInButton(int) { return Generic("Generic_Button_Normal"); }
Gizmo* StandInSpinBox(int) { return new SpinBox(0); }
Gizmo* StandInSlider(int) { return Generic("Generic_Slider"); }
Gizmo* StandInSelectBox(int) { return Generic("Generic_SelectBox"); }
Gizmo* StandInScrollBox(int) { return Generic("Generic_ScrollBox"); }
Gizmo* StandInPicture(int) { return Generic("Generic_Static_Picture"); }
Gizmo* StandInAnimation(int) { return Generic("Generic_Animation"); }
Gizmo* StandInDropDownSpinBox(int) { return Generic("Generic_DropDownMenuSpinBox"); }
Gizmo* StandInTextValue(int) { return Generic("Generic_Text_Align_Left"); }
Gizmo* StandInTextInput(int) { return Generic("Generic_Text_InputBox"); }
