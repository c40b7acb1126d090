// Vertex and index buffers: usage and pool by the vertex-processing mode, counted locks,
// and the pool blocks that mesh parts share.
#include <algorithm>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"

namespace {

bool WriteOnly(uint32_t flags) {
  return (flags & (buffer_flags::kWriteOnly | buffer_flags::kWriteOnly2)) != 0;
}

// The byte range of `count` elements from `first` (count 0: to the end), checked against
// the capacity in arithmetic that cannot overflow.
bool LockRange(uint32_t first, uint32_t count, uint32_t capacity, uint32_t size,
               uint32_t* offset, uint32_t* bytes) {
  // With count 0 the range runs from first to the capacity. An empty remainder is refused, so
  // first = 100 in a capacity of 100 gives false.
  if (count == 0) {
    if (first > capacity) return false;
    count = capacity - first;
    if (count == 0) return false;
  } else if (uint64_t(first) + count > capacity) {
    return false;
  }
  *offset = first * size;
  *bytes = count * size;
  // The 32-bit products above fit because the create methods refuse a buffer whose whole size
  // exceeds 0xFFFFFFFF bytes.
  return true;
}

// The device calls and element sizes of the two record kinds.
gpu::Result DeviceLock(gpu::Device& d, gpu::VertexBufferHandle b, uint32_t offset,
                       uint32_t bytes, uint32_t flags, void** out) {
  // Overloads on the handle type let the templates below serve both record kinds.
  return d.LockVertexBuffer(b, offset, bytes, flags, out);
}
gpu::Result DeviceLock(gpu::Device& d, gpu::IndexBufferHandle b, uint32_t offset, uint32_t bytes,
                       uint32_t flags, void** out) {
  return d.LockIndexBuffer(b, offset, bytes, flags, out);
}
gpu::Result DeviceUnlock(gpu::Device& d, gpu::VertexBufferHandle b) { return d.UnlockVertexBuffer(b); }
gpu::Result DeviceUnlock(gpu::Device& d, gpu::IndexBufferHandle b) { return d.UnlockIndexBuffer(b); }
gpu::Result DeviceRelease(gpu::Device& d, gpu::VertexBufferHandle b) { return d.ReleaseVertexBuffer(b); }
gpu::Result DeviceRelease(gpu::Device& d, gpu::IndexBufferHandle b) { return d.ReleaseIndexBuffer(b); }
uint32_t ElementSize(const VertexBufferRecord& r) { return r.stride; }
uint32_t ElementSize(const IndexBufferRecord&) { return 2; }

// Locks `count` elements from `first` (0: to the end) with flags by the record's kind and
// the vertex-processing setting; null when the range does not fit or the lock fails.
template <class Record>
void* LockRecord(GraphicsDevice& device, Record* record, uint32_t hint, uint32_t first,
                 uint32_t count) {
  gpu::Device* d = device.Device();
  if (!record || !record->buffer || !d) return nullptr;
  uint32_t flags = gpu::kLockNoSysLock;
  if (record->flags & buffer_flags::kReadOnly) flags |= gpu::kLockReadOnly;
  // A discard gives up the contents of the whole buffer, including other parts in a shared block.
  // LockMeshBuffers passes hint 0, so under settings 1 and 2, where pooling is on, its dynamic
  // locks take the no-overwrite branch.
  if (record->flags & buffer_flags::kDynamic) {
    flags |= (device.VertexProcessing() == 0 || (hint & buffer_flags::kDiscardHint))
                 ? gpu::kLockDiscard
                 : gpu::kLockNoOverwrite;
  }
  // For a pooled part, first is an offset into the block while the record's count is only its own
  // size. A part of 100 vertices at offset 400 has to be checked against the block, as 400 + 100
  // exceeds its own 100.
  const uint32_t capacity = record->block ? record->block->count : record->count;
  uint32_t offset = 0, bytes = 0;
  if (!LockRange(first, count, capacity, ElementSize(*record), &offset, &bytes)) return nullptr;
  void* p = nullptr;
  device.SetLastResult(DeviceLock(*d, record->buffer, offset, bytes, flags, &p));
  if (gpu::Failed(device.LastResult())) return nullptr;
  // Counted only on success, so the count equals the unlocks still owed through this record.
  ++record->lockCount;
  return p;
}

// Lowers the lock count when the unlock succeeds: 0, or -1.
template <class Record>
int UnlockRecord(GraphicsDevice& device, Record* record) {
  gpu::Device* d = device.Device();
  if (!record || !record->buffer || !d) return -1;
  device.SetLastResult(DeviceUnlock(*d, record->buffer));
  if (gpu::Failed(device.LastResult())) return -1;
  // Stopping at 0 matters: an unsigned count that wrapped would send the loop in ReleaseRecord
  // through billions of unlocks.
  if (record->lockCount > 0) --record->lockCount;
  return 0;
}

// Unlocks what is still locked (a failing unlock ends the attempt), then releases the
// buffer unless it is a pool block's that the record only shares.
template <class Record>
void ReleaseRecord(GraphicsDevice& device, Record* record) {
  if (!record) return;
  while (record->lockCount > 0) {
    // A failed unlock leaves the count unchanged, so without the break this loop would not end.
    if (UnlockRecord(device, record) != 0) break;
  }
  if (record->buffer && !record->block && device.Device()) {
    device.SetLastResult(DeviceRelease(*device.Device(), record->buffer));
  }
  // Cleared for shared and own buffers alike, so a second release finds nothing to do. The block
  // pointer stays, and FreeMeshBuffers reads it afterwards.
  record->buffer = {};
  record->lockCount = 0;
}

// Hands a pooled part back to its block. A block whose parts are all gone is empty again;
// a part at the end of the block gives its room back at once. A block the device already
// released goes with its last part.
template <class Record>
void ReturnToBlock(Record* block, uint32_t first, uint32_t count,
                   std::vector<std::unique_ptr<Record>>* detached) {
  if (block->parts > 0) --block->parts;
  if (block->parts == 0) {
    block->used = 0;
  } else if (first + count == block->used) {
    // With parts at 0-99 and 100-299, used is 300; freeing the second gives 100 + 200 = 300, so
    // used falls back to 100. Freeing the first instead leaves a hole that is reused only once the
    // block is empty.
    block->used = first;
  }
  // This may destroy the block, so it has to be the last use of the pointer.
  if (block->detached && block->parts == 0) {
    std::erase_if(*detached, [block](const std::unique_ptr<Record>& r) { return r.get() == block; });
  }
}

}  // namespace

// Values outside 0 to 2 are ignored. Setting 0 turns pooling off for parts created from now on;
// parts already in a block are still freed correctly, because that goes by their block pointer.
void GraphicsDevice::SetVertexProcessing(int setting) {
  if (setting < 0 || setting > 2) return;
  vertexProcessing_ = setting;
  pooling_ = setting != 0;
}

int GraphicsDevice::CreateVertexBuffer(VertexBufferRecord* record) {
  if (!record) {
    EngineCore::ReportError(EngineCore::kError, "Invalid parameters");
    return -1;
  }
  uint32_t usage = 0;
  // This tests vertexProcessingMode_, a different member from the vertexProcessing_ setting that
  // the switch below uses.
  if (vertexProcessingMode_ == 0) usage |= gpu::kUsageSoftwareProcessing;
  if (WriteOnly(record->flags)) usage |= gpu::kUsageWriteOnly;
  gpu::Pool pool = gpu::Pool::kDefault;
  if (record->flags & buffer_flags::kDynamic) {
    switch (vertexProcessing_) {
      case 0:
        usage |= gpu::kUsageDynamic;
        // With setting 0 a dynamic buffer lives in system memory; the other two settings keep the
        // default pool.
        pool = gpu::Pool::kSystemMemory;
        break;
      case 1:
        usage |= gpu::kUsageDynamic | gpu::kUsageSoftwareProcessing;
        break;
      default:
        usage |= gpu::kUsageDynamic;
        break;
    }
  }
  // In 32 bits the product could wrap to a small size: 0x4000000 vertices of 64 bytes come to
  // exactly 2^32, which would become 0.
  const uint64_t bytes = uint64_t(record->count) * record->stride;
  // Preset to a failure so that a missing device, an empty buffer and an oversized one all take
  // the same error path as a refused call.
  lastResult_ = gpu::kInvalidCall;
  if (device_ && bytes > 0 && bytes <= 0xFFFFFFFFu) {
    lastResult_ = device_->CreateVertexBuffer(uint32_t(bytes), usage, record->format, pool,
                                              &record->buffer);
  }
  if (gpu::Failed(lastResult_)) {
    // An empty handle makes later lock and unlock calls on this record fail and a release skip the
    // device.
    record->buffer = gpu::VertexBufferHandle{};
    EngineCore::ReportError(EngineCore::kError, "Error creating vertex buffer");
    return -1;
  }
  record->lockCount = 0;
  return 0;
}

// Follows CreateVertexBuffer with a fixed two bytes per index, but the vertex-processing setting
// plays no part and the pool is always the default one.
int GraphicsDevice::CreateIndexBuffer(IndexBufferRecord* record) {
  if (!record) {
    EngineCore::ReportError(EngineCore::kError, "Invalid parameters");
    return -1;
  }
  uint32_t usage = 0;
  if (WriteOnly(record->flags)) usage |= gpu::kUsageWriteOnly;
  if (record->flags & buffer_flags::kDynamic) usage |= gpu::kUsageDynamic;
  const uint64_t bytes = uint64_t(record->count) * 2;
  lastResult_ = gpu::kInvalidCall;
  if (device_ && bytes > 0 && bytes <= 0xFFFFFFFFu) {
    lastResult_ = device_->CreateIndexBuffer(uint32_t(bytes), usage, gpu::Format::kIndex16,
                                             gpu::Pool::kDefault, &record->buffer);
  }
  if (gpu::Failed(lastResult_)) {
    record->buffer = gpu::IndexBufferHandle{};
    EngineCore::ReportError(EngineCore::kError, "Error creating index buffer");
    return -1;
  }
  record->lockCount = 0;
  return 0;
}

void* GraphicsDevice::LockVertexBuffer(VertexBufferRecord* record, uint32_t hint, uint32_t first,
                                       uint32_t count) {
  return LockRecord(*this, record, hint, first, count);
}

int GraphicsDevice::UnlockVertexBuffer(VertexBufferRecord* record) {
  return UnlockRecord(*this, record);
}

void GraphicsDevice::ReleaseVertexBuffer(VertexBufferRecord* record) {
  ReleaseRecord(*this, record);
}

uint16_t* GraphicsDevice::LockIndexBuffer(IndexBufferRecord* record, uint32_t hint,
                                          uint32_t first, uint32_t count) {
  return static_cast<uint16_t*>(LockRecord(*this, record, hint, first, count));
}

int GraphicsDevice::UnlockIndexBuffer(IndexBufferRecord* record) {
  return UnlockRecord(*this, record);
}

void GraphicsDevice::ReleaseIndexBuffer(IndexBufferRecord* record) { ReleaseRecord(*this, record); }

void GraphicsDevice::ReleasePools() {
  // Blocks that parts still point at are kept (without a buffer) until their last part
  // is freed, so a part freed later never touches freed memory.
  auto releaseVertexBlocks = [this](std::vector<std::unique_ptr<VertexBufferRecord>>& chain) {
    for (auto& block : chain) {
      // A block has no block of its own, so this releases the real buffer, which its parts only
      // share.
      ReleaseVertexBuffer(block.get());
      if (block->parts > 0) {
        block->detached = true;
        // Moving the unique_ptr leaves the record at the same address, so the block pointers held
        // by parts stay valid.
        detachedVertexBlocks_.push_back(std::move(block));
      }
    }
    // Destroys the blocks without parts; the entries moved away above are null by now.
    chain.clear();
  };
  releaseVertexBlocks(staticBlocks_);
  releaseVertexBlocks(dynamicBlocks_);
  for (auto& block : indexBlocks_) {
    ReleaseIndexBuffer(block.get());
    if (block->parts > 0) {
      block->detached = true;
      detachedIndexBlocks_.push_back(std::move(block));
    }
  }
  indexBlocks_.clear();
}

// Detached blocks are left out here and in PoolBytes, since their buffers are already released.
size_t GraphicsDevice::PoolBlockCount() const {
  return staticBlocks_.size() + dynamicBlocks_.size() + indexBlocks_.size();
}

// Adds up the capacity of the blocks, not the share handed out to parts.
uint64_t GraphicsDevice::PoolBytes() const {
  uint64_t bytes = 0;
  for (const auto* chain : {&staticBlocks_, &dynamicBlocks_}) {
    for (const auto& b : *chain) bytes += uint64_t(b->count) * b->stride;
  }
  for (const auto& b : indexBlocks_) bytes += uint64_t(b->count) * 2;
  return bytes;
}

// Makes fresh records for the part, then gives it buffers of its own or, with pooling on, a range
// in shared blocks. A part that already has records must go through FreeMeshBuffers first, because
// replacing them here returns nothing to their blocks. After a -1 the records stay, and
// FreeMeshBuffers gives back whatever was obtained.
int GraphicsDevice::CreateMeshBuffers(MeshPartBuffers* part) {
  if (!part) {
    EngineCore::ReportError(EngineCore::kError, "Invalid parameters");
    return -1;
  }
  part->vertices = std::make_unique<VertexBufferRecord>();
  part->vertices->flags = part->flags;
  part->vertices->count = part->vertexCount;
  part->vertices->stride = kMeshVertexStride;
  part->vertices->format = kMeshVertexFormat;
  part->indices = std::make_unique<IndexBufferRecord>();
  // Indices of a dynamic part are write-only instead of dynamic: flags 0x20 become 0x2. Their
  // locks therefore use neither discard nor no-overwrite.
  part->indices->flags = (part->flags & buffer_flags::kDynamic)
                             ? (part->flags & ~buffer_flags::kDynamic) | buffer_flags::kWriteOnly
                             : part->flags;
  part->indices->count = part->indexCount;
  part->firstVertex = 0;
  part->firstIndex = 0;

  if (!pooling_) {
    if (CreateVertexBuffer(part->vertices.get()) != 0) return -1;
    return CreateIndexBuffer(part->indices.get()) != 0 ? -1 : 0;
  }

  // Vertices: the first block of the chain with room, else a new block.
  auto& chain = (part->flags & buffer_flags::kDynamic) ? dynamicBlocks_ : staticBlocks_;
  const uint32_t blockSize = (part->flags & buffer_flags::kDynamic) ? kDynamicBlockVertices
                                                                    : kStaticBlockVertices;
  VertexBufferRecord* vblock = nullptr;
  for (auto& b : chain) {
    // Written as a subtraction so nothing can overflow; used never exceeds count. Only the room
    // after the last part counts, so holes left by freed parts are not searched.
    if (b->count - b->used >= part->vertexCount) {
      vblock = b.get();
      break;
    }
  }
  if (!vblock) {
    auto b = std::make_unique<VertexBufferRecord>();
    // A part larger than the standard size gets a block made to its measure, which it then fills
    // completely.
    b->count = std::max(blockSize, part->vertexCount);
    b->stride = kMeshVertexStride;
    b->format = kMeshVertexFormat;
    // A new block takes the flags of the part that opens it; later parts are matched only by chain
    // and room.
    b->flags = part->flags;
    if (CreateVertexBuffer(b.get()) != 0) return -1;
    vblock = b.get();
    // Added only once its buffer exists, so a failed creation leaves no dead block in the chain.
    // The raw pointer taken before the move still points at the same record.
    chain.push_back(std::move(b));
  }
  part->vertices->buffer = vblock->buffer;
  // Marks the copied handle as shared; without it ReleaseRecord would release the buffer under the
  // other parts.
  part->vertices->block = vblock;
  // The part starts where the last one ended: with used at 300, a part of 100 gets firstVertex 300
  // and used becomes 400.
  part->firstVertex = vblock->used;
  vblock->used += part->vertexCount;
  ++vblock->parts;

  // Indices the same way in the one index chain.
  IndexBufferRecord* iblock = nullptr;
  for (auto& b : indexBlocks_) {
    if (b->count - b->used >= part->indexCount) {
      iblock = b.get();
      break;
    }
  }
  if (!iblock) {
    auto b = std::make_unique<IndexBufferRecord>();
    b->count = std::max(kIndexBlockSize, part->indexCount);
    b->flags = part->indices->flags;
    // On failure here the vertices already hold their place in a block, which FreeMeshBuffers
    // returns.
    if (CreateIndexBuffer(b.get()) != 0) return -1;
    iblock = b.get();
    indexBlocks_.push_back(std::move(b));
  }
  part->indices->buffer = iblock->buffer;
  part->indices->block = iblock;
  part->firstIndex = iblock->used;
  iblock->used += part->indexCount;
  ++iblock->parts;
  return 0;
}

// For each kind the release comes first, since it unlocks through the record, and the return to
// the block second, since that may destroy the block. The records go last, so calling this again
// on the same part does nothing.
void GraphicsDevice::FreeMeshBuffers(MeshPartBuffers* part) {
  if (!part) return;
  if (VertexBufferRecord* v = part->vertices.get()) {
    ReleaseVertexBuffer(v);  // unlocks; releases the buffer only when it is the part's own
    if (v->block) ReturnToBlock(v->block, part->firstVertex, part->vertexCount, &detachedVertexBlocks_);
  }
  if (IndexBufferRecord* i = part->indices.get()) {
    ReleaseIndexBuffer(i);
    if (i->block) ReturnToBlock(i->block, part->firstIndex, part->indexCount, &detachedIndexBlocks_);
  }
  part->vertices.reset();
  part->indices.reset();
  part->lockedVertices = nullptr;
  part->lockedIndices = nullptr;
}

// Both selected buffers are tried even when the first fails, so after -1 one of them may still be
// locked; its pointer is then non-null.
int GraphicsDevice::LockMeshBuffers(MeshPartBuffers* part, uint32_t what) {
  if (!part) return -1;
  int result = 0;
  if (what & MeshPartBuffers::kVertices) {
    part->lockedVertices = LockVertexBuffer(part->vertices.get(), 0, part->firstVertex, part->vertexCount);
    if (!part->lockedVertices) result = -1;
  }
  if (what & MeshPartBuffers::kIndices) {
    part->lockedIndices = LockIndexBuffer(part->indices.get(), 0, part->firstIndex, part->indexCount);
    if (!part->lockedIndices) result = -1;
  }
  return result;
}

// The pointers are cleared even when the device refuses the unlock. The record's lock count then
// stays up, and ReleaseRecord tries again when the part is freed.
void GraphicsDevice::UnlockMeshBuffers(MeshPartBuffers* part, uint32_t what) {
  if (!part) return;
  if ((what & MeshPartBuffers::kVertices) && part->vertices) {
    UnlockVertexBuffer(part->vertices.get());
    part->lockedVertices = nullptr;
  }
  if ((what & MeshPartBuffers::kIndices) && part->indices) {
    UnlockIndexBuffer(part->indices.get());
    part->lockedIndices = nullptr;
  }
}
