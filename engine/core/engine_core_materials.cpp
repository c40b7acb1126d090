// The engine core's material-library wrappers.
#include <new>

#include "engine/core/engine_core.h"
#include "engine/gfx/material/material_library.h"

int EngineCore::CreateMaterialLibrary(MaterialLibrary** out) {
  if (out == nullptr) return kError;
  *out = new (std::nothrow) MaterialLibrary();
  // The nothrow form yields null when memory runs out, so the caller gets kError and a null
  // pointer instead of an exception.
  return *out != nullptr ? 0 : kError;
}

int EngineCore::DestroyMaterialLibrary(MaterialLibrary* library) {
  if (library == nullptr) return 0;
  library->ReleaseAll();
  delete library;
  return 0;
}
