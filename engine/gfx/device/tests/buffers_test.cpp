// Vertex and index buffers: usage and pools, counted locks and the mesh-part pools.
#include <gtest/gtest.h>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"

namespace {

// The usage and pool of the last buffer the device made (from the recorded call).
std::pair<uint32_t, uint32_t> LastCreate(DeviceFixture& f, gpu::Op op) {
  for (auto it = f.Log().Calls().rbegin(); it != f.Log().Calls().rend(); ++it) {
    if (it->op == op) return {it->args[2], it->args[3]};
  }
  return {0xFFFF, 0xFFFF};
}

uint32_t LastLockFlags(DeviceFixture& f) {
  for (auto it = f.Log().Calls().rbegin(); it != f.Log().Calls().rend(); ++it) {
    if (it->op == gpu::Op::kLockVertexBuffer) return it->args[3];
  }
  return 0;
}

MeshPartBuffers Part(uint32_t vertices, uint32_t indices, uint32_t flags = 0) {
  MeshPartBuffers p;
  p.vertexCount = vertices;
  p.indexCount = indices;
  p.flags = flags;
  return p;
}

}  // namespace

TEST(Buffers, UsagePoolAndLockFlagsByVertexProcessing) {
  const uint32_t sys = uint32_t(gpu::Pool::kSystemMemory), def = uint32_t(gpu::Pool::kDefault);
  struct Case {
    bool hardwareTransform;
    int setting;
    uint32_t flags;
    uint32_t usage, pool;
    uint32_t hint, lockFlags;
  } cases[] = {
      {true, 1, 0x0, 0, def, 0, gpu::kLockNoSysLock},
      {true, 1, 0x1, 0, def, 0, gpu::kLockNoSysLock | gpu::kLockReadOnly},
      {true, 1, 0x2, gpu::kUsageWriteOnly, def, 0, gpu::kLockNoSysLock},
      {true, 1, 0x10, gpu::kUsageWriteOnly, def, 0, gpu::kLockNoSysLock},
      {true, 0, 0x20, gpu::kUsageDynamic, sys, 0, gpu::kLockNoSysLock | gpu::kLockDiscard},
      {true, 1, 0x20, gpu::kUsageDynamic | gpu::kUsageSoftwareProcessing, def, 0,
       gpu::kLockNoSysLock | gpu::kLockNoOverwrite},
      {true, 1, 0x22, gpu::kUsageDynamic | gpu::kUsageSoftwareProcessing | gpu::kUsageWriteOnly, def,
       0x40, gpu::kLockNoSysLock | gpu::kLockDiscard},
      {true, 2, 0x20, gpu::kUsageDynamic, def, 0, gpu::kLockNoSysLock | gpu::kLockNoOverwrite},
      {false, 2, 0x0, gpu::kUsageSoftwareProcessing, def, 0, gpu::kLockNoSysLock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "setting " << c.setting << " flags 0x" << std::hex << c.flags);
    gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
    a.caps.hardwareTransform = c.hardwareTransform;
    DeviceFixture f({a});
    f.device.SetVertexProcessing(c.setting);
    ASSERT_EQ(f.Create(), 0);
    VertexBufferRecord r;
    r.flags = c.flags;
    r.count = 10;
    r.stride = 24;
    r.format = 0x142;
    ASSERT_EQ(f.device.CreateVertexBuffer(&r), 0);
    EXPECT_EQ(LastCreate(f, gpu::Op::kCreateVertexBuffer), std::make_pair(c.usage, c.pool));
    ASSERT_NE(f.device.LockVertexBuffer(&r, c.hint, 0, 0), nullptr);
    EXPECT_EQ(LastLockFlags(f), c.lockFlags);
    f.device.ReleaseVertexBuffer(&r);
  }

  DeviceFixture f;
  ASSERT_EQ(f.Create(), 0);
  IndexBufferRecord ib;
  ib.flags = 0x20;
  ib.count = 6;
  ASSERT_EQ(f.device.CreateIndexBuffer(&ib), 0);
  EXPECT_EQ(LastCreate(f, gpu::Op::kCreateIndexBuffer),
            std::make_pair(uint32_t(gpu::kUsageDynamic), def));
  f.device.ReleaseIndexBuffer(&ib);
  EXPECT_EQ(f.device.CreateVertexBuffer(nullptr), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Invalid parameters");
}

TEST(Buffers, LocksStayInsideTheBufferAndNest) {
  DeviceFixture f;
  ASSERT_EQ(f.Create(), 0);
  VertexBufferRecord r;
  r.count = 100;
  r.stride = 64;
  r.format = kMeshVertexFormat;
  ASSERT_EQ(f.device.CreateVertexBuffer(&r), 0);
  EXPECT_EQ(f.device.LockVertexBuffer(&r, 0, 90, 11), nullptr);   // one vertex past the end
  EXPECT_EQ(f.device.LockVertexBuffer(&r, 0, 101, 0), nullptr);   // start past the end
  EXPECT_EQ(f.device.LockVertexBuffer(&r, 0, 0xFFFFFFF0u, 0x20), nullptr);
  EXPECT_EQ(r.lockCount, 0u);
  auto* whole = static_cast<uint8_t*>(f.device.LockVertexBuffer(&r, 0, 0, 0));
  auto* tail = static_cast<uint8_t*>(f.device.LockVertexBuffer(&r, 0, 90, 10));
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail - whole, 90 * 64);
  EXPECT_EQ(r.lockCount, 2u);
  EXPECT_EQ(f.Rec()->LockDepth(r.buffer), 2u);

  // Releasing a buffer locked twice unlocks it twice first.
  f.Log().Clear();
  f.device.ReleaseVertexBuffer(&r);
  EXPECT_EQ(f.Log().Count(gpu::Op::kUnlockVertexBuffer), 2u);
  EXPECT_EQ(f.Log().Count(gpu::Op::kReleaseVertexBuffer), 1u);
  EXPECT_FALSE(r.buffer);

  // An unlock that keeps failing ends the unlocking instead of looping.
  IndexBufferRecord ib;
  ib.count = 12;
  ASSERT_EQ(f.device.CreateIndexBuffer(&ib), 0);
  ASSERT_NE(f.device.LockIndexBuffer(&ib, 0, 0, 6), nullptr);
  ASSERT_NE(f.device.LockIndexBuffer(&ib, 0, 6, 6), nullptr);
  f.Log().Fail(gpu::Op::kUnlockIndexBuffer, gpu::kInvalidCall, -1);
  f.Log().Clear();
  f.device.ReleaseIndexBuffer(&ib);
  EXPECT_EQ(f.Log().Count(gpu::Op::kUnlockIndexBuffer), 1u);
  EXPECT_EQ(f.Log().Count(gpu::Op::kReleaseIndexBuffer), 1u);
  EXPECT_EQ(ib.lockCount, 0u);
}

TEST(Buffers, MeshPartsSharePoolBlocks) {
  DeviceFixture f;
  ASSERT_EQ(f.Create(), 0);
  ASSERT_TRUE(f.device.Pooling());
  MeshPartBuffers a = Part(5000, 300), b = Part(3000, 600), c = Part(500, 30);
  MeshPartBuffers big = Part(10000, 40000), dyn = Part(100, 60, buffer_flags::kDynamic);
  for (MeshPartBuffers* p : {&a, &b, &c, &big, &dyn}) ASSERT_EQ(f.device.CreateMeshBuffers(p), 0);

  // a and b fill the first block up to 8,000 vertices; c does not fit (8,500) and opens a
  // second block; the big part gets a block of exactly its size.
  EXPECT_EQ(a.vertices->buffer, b.vertices->buffer);
  EXPECT_EQ(a.firstVertex, 0u);
  EXPECT_EQ(b.firstVertex, 5000u);
  EXPECT_NE(c.vertices->buffer, a.vertices->buffer);
  EXPECT_EQ(c.firstVertex, 0u);
  EXPECT_EQ(f.Rec()->VertexBufferBytes(a.vertices->buffer), 8192u * 64);
  EXPECT_EQ(f.Rec()->VertexBufferBytes(big.vertices->buffer), 10000u * 64);
  EXPECT_EQ(big.vertices->block->count, 10000u);
  EXPECT_NE(dyn.vertices->buffer, a.vertices->buffer);  // dynamic parts have their own chain
  // Indices: one chain for every part; the big part's 40,000 get their own block.
  EXPECT_EQ(b.firstIndex, 300u);
  EXPECT_EQ(c.firstIndex, 900u);
  EXPECT_EQ(big.indices->block->count, 40000u);
  EXPECT_EQ(dyn.firstIndex, 930u);
  EXPECT_EQ(dyn.indices->flags, buffer_flags::kWriteOnly);  // dynamic indices become write-only

  // A part locks its own range of the shared buffer; two parts may be locked at once.
  ASSERT_EQ(f.device.LockMeshBuffers(&a, MeshPartBuffers::kVertices | MeshPartBuffers::kIndices), 0);
  ASSERT_EQ(f.device.LockMeshBuffers(&b, MeshPartBuffers::kVertices), 0);
  EXPECT_EQ(static_cast<uint8_t*>(b.lockedVertices) - static_cast<uint8_t*>(a.lockedVertices), 5000 * 64);
  EXPECT_EQ(f.Rec()->LockDepth(a.vertices->buffer), 2u);
  f.device.UnlockMeshBuffers(&b, MeshPartBuffers::kVertices);
  EXPECT_EQ(b.lockedVertices, nullptr);

  // Freeing a part still locked unlocks it and leaves the shared buffer alive.
  const gpu::VertexBufferHandle shared = a.vertices->buffer;
  f.device.FreeMeshBuffers(&a);
  EXPECT_EQ(f.Rec()->LockDepth(shared), 0u);
  EXPECT_EQ(f.Rec()->VertexBufferBytes(shared), 8192u * 64);
  for (MeshPartBuffers* p : {&b, &c, &big, &dyn}) f.device.FreeMeshBuffers(p);
}

TEST(Buffers, PoolsDoNotGrowOverLoadAndUnloadCycles) {
  DeviceFixture f;
  ASSERT_EQ(f.Create(), 0);
  uint64_t bytesAfterFirst = 0;
  size_t blocksAfterFirst = 0;
  for (int cycle = 0; cycle < 20; ++cycle) {
    std::vector<MeshPartBuffers> parts;
    for (uint32_t n : {3000u, 2500u, 4000u, 900u, 9000u}) parts.push_back(Part(n, n * 3));
    for (auto& p : parts) ASSERT_EQ(f.device.CreateMeshBuffers(&p), 0);
    for (auto& p : parts) f.device.FreeMeshBuffers(&p);
    if (cycle == 0) {
      bytesAfterFirst = f.device.PoolBytes();
      blocksAfterFirst = f.device.PoolBlockCount();
    }
  }
  EXPECT_EQ(f.device.PoolBytes(), bytesAfterFirst);
  EXPECT_EQ(f.device.PoolBlockCount(), blocksAfterFirst);

  // Parts freed in any order give their room back once their block is empty.
  MeshPartBuffers x = Part(6000, 10), y = Part(2000, 10);
  ASSERT_EQ(f.device.CreateMeshBuffers(&x), 0);
  ASSERT_EQ(f.device.CreateMeshBuffers(&y), 0);
  f.device.FreeMeshBuffers(&x);
  f.device.FreeMeshBuffers(&y);
  MeshPartBuffers z = Part(8192, 10);
  ASSERT_EQ(f.device.CreateMeshBuffers(&z), 0);
  EXPECT_EQ(z.firstVertex, 0u);
  EXPECT_EQ(f.device.PoolBlockCount(), blocksAfterFirst);
  f.device.FreeMeshBuffers(&z);
}

TEST(Buffers, PartsOutliveReleasedPoolsAndPoolingCanBeOff) {
  DeviceFixture f;
  ASSERT_EQ(f.Create(), 0);
  MeshPartBuffers p = Part(100, 30);
  ASSERT_EQ(f.device.CreateMeshBuffers(&p), 0);
  ASSERT_EQ(f.device.LockMeshBuffers(&p, MeshPartBuffers::kVertices), 0);
  f.device.ReleasePools();
  EXPECT_EQ(f.device.PoolBlockCount(), 0u);
  EXPECT_EQ(f.Rec()->LiveVertexBuffers(), 2u);  // the device's two scratch buffers
  f.device.FreeMeshBuffers(&p);  // the detached block goes with its last part

  f.device.SetVertexProcessing(0);
  EXPECT_FALSE(f.device.Pooling());
  MeshPartBuffers own = Part(100, 30);
  ASSERT_EQ(f.device.CreateMeshBuffers(&own), 0);
  EXPECT_EQ(own.vertices->block, nullptr);
  EXPECT_EQ(f.Rec()->VertexBufferBytes(own.vertices->buffer), 100u * 64);
  f.device.FreeMeshBuffers(&own);
  EXPECT_EQ(f.Rec()->LiveVertexBuffers(), 2u);
  EXPECT_EQ(f.device.PoolBlockCount(), 0u);

  f.device.SetVertexProcessing(7);  // not a setting: nothing changes
  EXPECT_EQ(f.device.VertexProcessing(), 0);
}
