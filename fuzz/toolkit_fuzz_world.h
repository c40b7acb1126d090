// What the front-end toolkit's widget fuzz targets share: the front end's fuzz world (the
// engine on a recording device of 1024 x 768 that keeps no log, a private folder searched
// for files, error boxes that throw) with a screen manager and an attribute set.
#pragma once

#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/tests/layout_screen_manager.h"
#include "fuzz/front_end_world.h"

using ToolkitFuzzBox = fuzzing::FuzzBox;

struct ToolkitFuzzWorld : fuzzing::FrontEndWorld {
  LayoutScreenManager manager;
  AttributeSet set{&manager};
};
