// Reading a resource found by the engine's lookup (a file on disk or an archive entry)
// whole into memory, for the loaders of material libraries and mesh files.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/engine_core.h"

// The bytes of the resource at `where` (an archive entry inflated and checked). False when
// the file cannot be opened or read; `error` (when given) receives the system's text for a
// disk failure.
bool ReadResourceBytes(const ResourceLocation& where, std::vector<uint8_t>* out, int* error = nullptr);
