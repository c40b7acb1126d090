// The application's gizmos: the kinds of the game's own screens ("APP_" type names) and the
// single shared gizmos ("APP_Unique_" names) that several pages show. The screen
// description's reader asks this factory before the toolkit's generic kinds.
#pragma once

class Gizmo;

class AppGizmoFactory {
 public:
  // A new application gizmo of that type, one of the shared ones, or null for a name the
  // application does not know. No screen of the game exists yet, so every name is unknown.
  static Gizmo* CreateGizmo(const char* typeName);
};
