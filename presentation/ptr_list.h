// The shared pointer list lives in the engine library (engine/util/ptr_list.h).
#pragma once

#include "engine/util/ptr_list.h"
