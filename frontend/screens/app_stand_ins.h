// Stand-ins: the gizmo a type name makes until its own class exists, one per family, made
// as the toolkit makes its generic kind of that family (so they read, bind, draw and take
// input as the generic kinds do). Each takes the type index and ignores it.
#pragma once

class Gizmo;

Gizmo* StandInButton(int typeIndex);           // Generic_Button_Normal
Gizmo* StandInSpinBox(int typeIndex);          // a bare SpinBox of zone layout 0
Gizmo* StandInSlider(int typeIndex);           // Generic_Slider
Gizmo* StandInSelectBox(int typeIndex);        // Generic_SelectBox
Gizmo* StandInScrollBox(int typeIndex);        // Generic_ScrollBox
Gizmo* StandInPicture(int typeIndex);          // Generic_Static_Picture
Gizmo* StandInAnimation(int typeIndex);        // Generic_Animation
Gizmo* StandInDropDownSpinBox(int typeIndex);  // Generic_DropDownMenuSpinBox
Gizmo* StandInTextValue(int typeIndex);        // a left-aligned TextLabel
Gizmo* StandInTextInput(int typeIndex);        // Generic_Text_InputBox
