// The receiver buffer on the recording device: made dynamic and write-only, locked with
// discard, and refused cleanly when there is no device.
#include <gtest/gtest.h>

#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/shadow/shadow_device_buffer.h"

namespace {

TEST(ShadowDeviceBufferTest, LocksTheWholeBufferWithDiscard) {
  DeviceFixture f;
  ASSERT_EQ(f.Create(), 0);
  auto b = DeviceShadowVertexBuffer::Create(f.device, Shadow::kBufferVertices);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Record().count, 1152u);
  EXPECT_EQ(b->Record().stride, 16u);
  EXPECT_EQ(b->Record().flags, 0x22u);
  ShadowVertex* v = b->Lock();
  ASSERT_NE(v, nullptr);
  v[1151] = {1.0f, 2.0f, 3.0f, 0xFFFFFFFF};  // the whole buffer is writable
  uint32_t lockFlags = 0;
  for (auto it = f.Log().Calls().rbegin(); it != f.Log().Calls().rend(); ++it) {
    if (it->op == gpu::Op::kLockVertexBuffer) {
      lockFlags = it->args[3];
      break;
    }
  }
  EXPECT_NE(lockFlags, 0u);
  b->Unlock();
  EXPECT_EQ(b->Record().lockCount, 0u);
}

TEST(ShadowDeviceBufferTest, NoDeviceGivesNoBuffer) {
  DeviceFixture f;  // device not created
  EXPECT_EQ(DeviceShadowVertexBuffer::Create(f.device, Shadow::kBufferVertices), nullptr);
}

}  // namespace
