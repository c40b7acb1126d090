// GizmoFactory: makes the gizmo a GIZMO or CHILD line of the screen description names. The
// application's factory (the manager's CreateGizmo) is asked first, so an application may
// supply any type name, the generic ones included; then the toolkit's generic types.
#pragma once

class Gizmo;
class OscReader;

class GizmoFactory {
 public:
  static constexpr int kTypeCount = 21;
  // The generic type names in the order they are compared (any case).
  static const char* const kTypeNames[kTypeCount];
  // The row of the generic type of that name, or -1.
  static int FindType(const char* typeName);
  // A new gizmo the caller owns, or null: for a null name, a name nobody makes, and for a
  // gizmo the application hands out already linked to a sibling (a single shared gizmo in
  // use; a warning to the reader).
  static Gizmo* CreateGizmo(OscReader* reader, const char* typeName);
  // The generic kind of a row; null for the rows whose kind does not exist.
  static Gizmo* CreateGeneric(int row);
};
