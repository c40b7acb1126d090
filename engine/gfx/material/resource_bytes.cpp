// Whole-resource reads for the loaders.
#include "engine/gfx/material/resource_bytes.h"

#include <cerrno>
#include <cstdio>

#include "engine/archive/mas_archive.h"
#include "platform/os/os_path.h"

// A failed archive entry leaves `error` at 0. A disk read that breaks off returns false with the
// bytes read so far still in `out`.
bool ReadResourceBytes(const ResourceLocation& where, std::vector<uint8_t>* out, int* error) {
  out->clear();
  if (error != nullptr) *error = 0;
  if (where.archive != nullptr) return where.archive->ReadCurrentEntry(out) == 0;
  FILE* f = os::OpenFile(where.diskPath.c_str(), "rb");
  if (f == nullptr) {
    if (error != nullptr) *error = errno;
    return false;
  }
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) out->insert(out->end(), chunk, chunk + n);
  const bool ok = std::ferror(f) == 0;
  // Taken before fclose, which may change errno; EIO stands in when errno is 0.
  if (!ok && error != nullptr) *error = errno != 0 ? errno : EIO;
  std::fclose(f);
  return ok;
}
