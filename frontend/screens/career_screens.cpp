// The career's and the paint shop's gizmos by type name, asked family by family.
#include "frontend/screens/career_screens.h"

#include "frontend/screens/career_buttons.h"
#include "frontend/screens/career_lists.h"
#include "frontend/screens/career_readouts.h"
#include "frontend/screens/career_spin_boxes.h"
#include "frontend/screens/paint_shop_pictures.h"

Gizmo* CreateCareerScreenGizmo(const char* typeName, int typeIndex) {
  if (Gizmo* g = CreateCareerReadout(typeName, typeIndex)) return g;
  if (Gizmo* g = CreateCareerList(typeName, typeIndex)) return g;
  if (Gizmo* g = CreateCareerButton(typeName, typeIndex)) return g;
  if (Gizmo* g = CreateCareerSpinBox(typeName, typeIndex)) return g;
  if (Gizmo* g = CreatePaintShopPicture(typeName, typeIndex)) return g;
  return nullptr;
}
