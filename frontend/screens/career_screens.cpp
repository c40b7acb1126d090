#include "frontend/screens/career_screens.h"

#include "frontend/screens/career_lists.h"
#include "frontend/screens/career_readouts.h"

Gizmo* CreateCareerScreenGizmo(const char* typeName, int typeIndex) {
  if (Gizmo* g = CreateCareerReadout(typeName, typeIndex)) return g;
  if (Gizmo* g = CreateCareerList(typeName, typeIndex)) return g;
  return nullptr;
}
