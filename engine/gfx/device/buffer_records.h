// Vertex- and index-buffer records of the graphics device, and the device side of a mesh
// part whose vertices and indices live in shared pool blocks.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/gpu_types.h"

namespace buffer_flags {
constexpr uint32_t kReadOnly = 0x1;    // locks read only
constexpr uint32_t kWriteOnly = 0x2;   // 0x2 and 0x10 both mean write only
constexpr uint32_t kWriteOnly2 = 0x10;
constexpr uint32_t kDynamic = 0x20;
constexpr uint32_t kDiscardHint = 0x40;  // lock hint: the caller rewrites the whole range
}  // namespace buffer_flags

// The mesh vertex: position, normal, diffuse, specular and four coordinate pairs.
constexpr uint32_t kMeshVertexFormat = 0x4D2;
constexpr uint32_t kMeshVertexStride = 64;

struct VertexBufferRecord {
  uint32_t flags = 0;
  uint32_t format = 0;     // vertex format
  uint32_t stride = 0;     // bytes per vertex
  uint32_t count = 0;      // capacity in vertices
  uint32_t used = 0;       // pool blocks: vertices handed out
  uint32_t lockCount = 0;  // locks held through this record
  gpu::VertexBufferHandle buffer;
  // A mesh part's record in a pool block: the block whose buffer it shares (the part
  // never releases that buffer). Null for a buffer of its own.
  VertexBufferRecord* block = nullptr;
  uint32_t parts = 0;      // pool blocks: parts placed in the block
  bool detached = false;   // pool blocks: released by the device while parts remained
};

struct IndexBufferRecord {  // 16-bit indices
  uint32_t flags = 0;
  uint32_t count = 0;
  uint32_t used = 0;
  uint32_t lockCount = 0;
  gpu::IndexBufferHandle buffer;
  IndexBufferRecord* block = nullptr;
  uint32_t parts = 0;
  bool detached = false;
};

// The device side of one mesh part.
struct MeshPartBuffers {
  static constexpr uint32_t kVertices = 0x4;  // lock and unlock selectors
  static constexpr uint32_t kIndices = 0x8;

  uint32_t flags = 0;        // buffer flags of the part
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  std::unique_ptr<VertexBufferRecord> vertices;
  std::unique_ptr<IndexBufferRecord> indices;
  void* lockedVertices = nullptr;
  uint16_t* lockedIndices = nullptr;
  uint32_t firstVertex = 0;  // inside the pool block (0 for a buffer of its own)
  uint32_t firstIndex = 0;
};
