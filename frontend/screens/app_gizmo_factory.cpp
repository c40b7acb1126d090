#include "frontend/screens/app_gizmo_factory.h"

Gizmo* AppGizmoFactory::CreateGizmo(const char* /*typeName*/) { return nullptr; }
