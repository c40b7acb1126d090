// The game's screen manager under its earlier name, which the toolkit's own tests use.
#pragma once

#include "frontend/screens/app_gizmo_factory.h"

using AppScreenManager = AppGizmoFactory;
