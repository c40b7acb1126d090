// Loading the OpenGL entry points through SDL.
#include "platform/gpu/gl/gl_api.h"

#include <SDL.h>

#include <cstring>

namespace gpu::gl {

// Holds only null pointers until LoadApi has run.
Api fn;

bool LoadApi(std::string* missing) {
  // Filled on the side and copied to `fn` at the end, even when a name was missing, so after a
  // false result some entries may be null.
  Api api;
  bool ok = true;
// The `ok` test keeps the first missing name; later ones do not overwrite it, and loading still
// goes on through the list.
#define GPU_GL_LOAD(type, name)                                                  \
  api.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));          \
  if (api.name == nullptr && ok) {                                               \
    ok = false;                                                                  \
    if (missing) *missing = "gl" #name;                                          \
  }
  GPU_GL_FUNCTIONS(GPU_GL_LOAD)
#undef GPU_GL_LOAD
  api.ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
  fn = api;
  return ok;
}

bool HasExtension(const char* name) {
  // Before LoadApi has filled the table, every extension counts as absent.
  if (fn.GetIntegerv == nullptr || fn.GetStringi == nullptr) return false;
  GLint count = 0;
  fn.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    // Core profiles list extensions one by one through glGetStringi; whole names are compared, so
    // a mere prefix does not match.
    const char* e = reinterpret_cast<const char*>(fn.GetStringi(GL_EXTENSIONS, GLuint(i)));
    if (e != nullptr && std::strcmp(e, name) == 0) return true;
  }
  return false;
}

}  // namespace gpu::gl
