// Loading MTS mesh files: finding the file (disk, search paths, archives), checking the
// header, merging the file's materials into the scene's library and reading the body into
// a Mesh with every section bound to its scene material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/gfx/mesh/mesh.h"

class Instance;
class MaterialLibrary;

struct MeshLoadContext {
  MaterialLibrary* sceneLibrary = nullptr;  // the scene's library the materials join
  uint32_t ownerIdentity = 0;               // seeds the per-instance material tags
  Instance* owner = nullptr;                // becomes the mesh's owner
};

class MeshFile {
 public:
  // Finds and loads a mesh file. 0 and the mesh; -1 with "Illegal mesh file name %s"
  // (empty, or no "MTS" in the upper-cased name), "Could not locate mesh file %s", the
  // system's error text followed by " for file %s", or a message of Read.
  static int Locate(const MeshLoadContext& context, const char* name, std::unique_ptr<Mesh>* out);
  // Reads one mesh from the whole file in memory. 0 and the mesh; -1 with "Wrong MTS
  // version", "Error allocating mesh local matlib", "Error reading mesh file" (the body
  // does not hold together), "Error reading scene global matlib" or "Surface / mat lib
  // mismatch". A file that fails leaves the scene library as it was.
  static int Read(const MeshLoadContext& context, const uint8_t* data, size_t size, std::unique_ptr<Mesh>* out);
  // The record version of a header (420 or 410), or 0 when it is neither.
  static int HeaderVersion(const uint8_t* data, size_t size);
};
