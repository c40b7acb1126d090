// The career's and the paint shop's gizmos: lists, read-outs, buttons, spin boxes and the
// paint shop's pictures (frontend/screens/career_*.h, paint_shop_*.h).
#pragma once

class Gizmo;

// The career or paint-shop gizmo of that type name, or null for names built elsewhere.
Gizmo* CreateCareerScreenGizmo(const char* typeName, int typeIndex);
