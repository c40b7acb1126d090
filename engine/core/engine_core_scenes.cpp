// The engine core's scene loading: visibility-group masks.
#include <atomic>

#include "engine/core/engine_core.h"

namespace {

std::atomic<uint32_t> g_loadVisGroupMask{0xFFFFFFFFu};
std::atomic<uint32_t> g_visGroupMask{0xFFFFFFFFu};

void ApplyBits(std::atomic<uint32_t>& mask, uint32_t bits, int on) {
  if (on != 0) {
    mask |= bits;
  } else {
    mask &= ~bits;
  }
}

}  // namespace

void EngineCore::SetLoadVisGroupMask(uint32_t bits, int on) { ApplyBits(g_loadVisGroupMask, bits, on); }
uint32_t EngineCore::LoadVisGroupMask() { return g_loadVisGroupMask; }
void EngineCore::SetVisGroupMask(uint32_t bits, int on) { ApplyBits(g_visGroupMask, bits, on); }
uint32_t EngineCore::VisGroupMask() { return g_visGroupMask; }
