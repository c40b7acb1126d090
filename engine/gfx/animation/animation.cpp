// .ANM reading and key-frame sampling.
#include "engine/gfx/animation/animation.h"

#include <cmath>
#include <cstring>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/math/math_ops.h"
#include "engine/math/math_routines.h"
#include "engine/util/ascii.h"
#include "engine/util/byte_io.h"
#include "platform/os/os_path.h"

namespace {

// Reads a whole file from disk; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = os::OpenFile(path.c_str(), "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  // A failed seek is carried as size -1, so the one test below covers both the seek and ftell.
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    // An empty file counts as read without calling fread, as the empty vector's data pointer may
    // be null.
    ok = size == 0 || std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  return ok;
}

// A node's pose as a row-vector transform: the axes (the columns of the column-vector
// rotation) become rows 0 to 2, the position row 3.
Mat4f NodeMatrix(const Mat3f& orientation, const Vec3f& position) {
  return Mat4f::FromRotationTranslation(orientation.Transposed(), position);
}

}  // namespace

std::unique_ptr<Animation> Animation::Parse(const uint8_t* data, size_t size) {
  ByteReader r(data, size);
  auto anim = std::make_unique<Animation>();
  anim->name_ = r.FixedString(kNameSize);
  for (char& c : anim->name_) c = AsciiUpper(c);
  anim->typeFlags_ = r.U32();
  const float frameRate = r.F32();
  anim->duration_ = r.F32();
  // Checked before the division below, so a zero, negative, infinite or NaN rate never reaches
  // secondsPerFrame_.
  if (!r.Ok() || !std::isfinite(frameRate) || frameRate <= 0.0f) return nullptr;
  anim->secondsPerFrame_ = 1.0f / frameRate;

  // Tested before the node flag, so a file with both flags is read as tracks. Its key count then
  // stays 0, which makes WritePose return without sampling.
  if (anim->typeFlags_ & kTrackAnimation) {
    const uint32_t trackCount = r.U32();
    // Counts are held against the bytes left before resizing, so a damaged count cannot ask for a
    // huge allocation.
    if (!r.CanTake(trackCount, 4)) return nullptr;
    anim->tracks_.resize(trackCount);
    for (AnimTrack& track : anim->tracks_) {
      const uint32_t setCount = r.U32();
      if (!r.CanTake(setCount, 4)) return nullptr;
      track.keySets.resize(setCount);
      for (auto& set : track.keySets) {
        const uint32_t keyCount = r.U32();
        if (!r.CanTake(keyCount, kTrackKeySize)) return nullptr;
        set.resize(keyCount);
        for (auto& key : set) {
          key.resize(kTrackKeySize);
          r.Bytes(key.data(), kTrackKeySize);
        }
      }
    }
    return r.Ok() ? std::move(anim) : nullptr;
  }

  if (anim->typeFlags_ & kNodeAnimation) {
    const uint32_t nodeCount = r.U32();
    // Each node needs at least its name, id and key count.
    if (!r.CanTake(nodeCount, kNodeNameSize + 8)) return nullptr;
    anim->nodes_.resize(nodeCount);
    for (AnimNode& node : anim->nodes_) {
      node.name = r.FixedString(kNodeNameSize);
      node.id = r.I32();
      const uint32_t keyCount = r.U32();
      if (!r.Ok() || keyCount == 0 || !r.CanTake(keyCount, kKeySize)) return nullptr;
      if (node.id < 0 || static_cast<uint32_t>(node.id) >= nodeCount) return nullptr;
      node.keys.resize(keyCount);
      for (uint32_t k = 0; k < keyCount; ++k) {
        AnimKey& key = node.keys[k];
        r.F32();  // the stored time is replaced by the key's place in the frame grid
        key.time = static_cast<float>(k) * anim->secondsPerFrame_;
        key.position.x = r.F32();
        key.position.y = r.F32();
        key.position.z = r.F32();
        key.orientation.w = r.F32();
        key.orientation.x = r.F32();
        key.orientation.y = r.F32();
        key.orientation.z = r.F32();
      }
      // The longest node sets the animation's length; shorter ones hold their last key when
      // sampled.
      if (static_cast<int>(keyCount) > anim->keyCount_) anim->keyCount_ = static_cast<int>(keyCount);
    }
    if (!r.Ok() || anim->keyCount_ == 0) return nullptr;
    // Replaces the duration read from the header. Four keys at 4 frames per second give 4 x 0.25 =
    // 1 second, although the last key sits at 0.75. The check below also catches a tiny frame rate
    // whose inverse overflows to infinity.
    anim->duration_ = static_cast<float>(anim->keyCount_) * anim->secondsPerFrame_;
    if (!(anim->duration_ > 0.0f) || !std::isfinite(anim->duration_)) return nullptr;
  }
  return r.Ok() ? std::move(anim) : nullptr;
}

// The result is a position in Nodes(), not the file's node id. With duplicate names the first one
// wins.
int Animation::FindNode(const char* name) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (std::strncmp(nodes_[i].name.c_str(), name, kNodeNameSize) == 0) return static_cast<int>(i);
  }
  return -1;
}

int LoadAnimationFile(const char* fileName, std::unique_ptr<Animation>* out) {
  if (out == nullptr) return EngineCore::kError;
  // Cleared first, so a failed load leaves the caller with null and not an earlier animation.
  out->reset();
  std::string upper = fileName ? fileName : "";
  for (char& c : upper) c = AsciiUpper(c);
  // ANM may stand anywhere in the name and in either case. The upper-cased copy serves this test
  // alone; the lookup gets the name as written.
  if (upper.empty() || upper.find("ANM") == std::string::npos) {
    EngineCore::ReportError(EngineCore::kError, "Illegal mesh file name %s", fileName ? fileName : "");
    return EngineCore::kError;
  }
  ResourceLocation where;
  if (!EngineCore::FindResource(fileName, &where)) {
    EngineCore::ReportError(EngineCore::kError, "Could not locate mesh file %s", fileName);
    return EngineCore::kError;
  }
  std::vector<uint8_t> bytes;
  if (where.archive == nullptr) {
    if (!ReadWholeFile(where.diskPath, &bytes) || !(*out = Animation::Parse(bytes.data(), bytes.size()))) {
      EngineCore::ReportError(EngineCore::kError, "Error loading animation file %s", fileName);
      return EngineCore::kError;
    }
    return 0;
  }
  // ReadCurrentEntry takes no name, so it relies on the lookup above having selected the entry;
  // keep other archive access out from between the two.
  if (where.archive->ReadCurrentEntry(&bytes) != 0 || !(*out = Animation::Parse(bytes.data(), bytes.size()))) {
    EngineCore::ReportError(EngineCore::kError, "Error loading MAS animation file %s", fileName);
    return EngineCore::kError;
  }
  return 0;
}

AnimController::AnimController(const Animation* animation, const std::vector<AnimNodeRecord>& nodes,
                               const TickClock& clock)
    : timer_(clock), animation_(animation) {
  timer_.Init();
  if (nodes.empty()) {
    Binding b;
    b.node = animation != nullptr && !animation->Nodes().empty() ? 0 : -1;
    bindings_.push_back(b);
  } else {
    for (const AnimNodeRecord& record : nodes) {
      Binding b;
      b.record = record;
      b.node = animation != nullptr ? animation->FindNode(record.name.c_str()) : -1;
      // Must be taken here: WritePose later overwrites the record with the sampled pose, and after
      // that the rest pose survives only in this inverse.
      CurrentMathOps().InvertRigid(NodeMatrix(record.orientation, record.position), b.restInverse);
      bindings_.push_back(b);
    }
  }
  // One matrix per binding, in the same order, which WritePose relies on for its index. Unbound
  // nodes keep this initial matrix.
  pose_.nodes.assign(bindings_.size(), Mat4f());
}

void AnimController::Rewind() {
  // WritePose sets key and time too, but it returns early without an animation or keys, so they
  // are zeroed here first. The playing flags are left alone.
  key_ = 0;
  time_ = 0;
  timer_.Reset(false);
  WritePose(0.0f);
}

void AnimController::Resume() {
  pose_.state &= ~kHold;
  timer_.Resume();
}

// A requested start becomes playing and restarts the timer in the same call, so the first sample
// lies near 0. On reaching the end, a held animation pauses its timer and stays on the end pose
// with the playing flag still set. A looping one restarts the timer from 0 and drops the
// overshoot: at 1.1 seconds of a 1 second animation it shows the end pose, and the next step
// samples from the start again.
void AnimController::Step() {
  if (animation_ == nullptr) return;
  if (pose_.state & kStartRequested) {
    pose_.state &= ~kStartRequested;
    pose_.state |= kPlaying;
    key_ = 0;
    timer_.Reset(true);
  }
  if (!(pose_.state & kPlaying)) return;
  float t = static_cast<float>(timer_.Elapsed());
  const float duration = animation_->Duration();
  if (t >= duration) {
    t = duration;
    if (pose_.state & kHold) {
      timer_.Pause();
    } else {
      WritePose(0.0f);
      timer_.Reset(true);
    }
  }
  WritePose(t);
}

void AnimController::WritePose(float t) {
  if (animation_ == nullptr) return;
  const float duration = animation_->Duration();
  const int keyCount = animation_->KeyCount();
  // Written as a negated comparison so that a NaN duration is refused as well.
  if (keyCount <= 0 || !(duration > 0.0f)) return;
  if (t > duration) t = duration;
  // NaN fails both comparisons, so it needs its own test before the cast to int.
  if (t < 0.0f || std::isnan(t)) t = 0.0f;
  // With 4 keys over 1 second, t = 0.6 gives 2.4, so key 2 blends towards key 3 with f = (0.6 -
  // 0.5) / 0.25 = 0.4. At t = 1 the result is 4 and is cut back to 3.
  int i = static_cast<int>(t / duration * static_cast<float>(keyCount));
  if (i >= keyCount) i = keyCount - 1;
  const int next = i < keyCount - 1 ? i + 1 : i;
  key_ = i;
  time_ = t;
  const MathOps& ops = CurrentMathOps();
  for (Binding& b : bindings_) {
    if (b.node < 0 || b.node >= static_cast<int>(animation_->Nodes().size())) continue;
    const std::vector<AnimKey>& keys = animation_->Nodes()[b.node].keys;
    // A node with fewer keys than the animation holds its last key.
    const int last = static_cast<int>(keys.size()) - 1;
    const AnimKey& k0 = keys[i < last ? i : last];
    const AnimKey& k1 = keys[next < last ? next : last];
    const float span = k1.time - k0.time;
    // The span is 0 when both keys are the same one, as in the last frame's slot or past the end
    // of a shorter node; f = 0 then holds that key.
    const float f = span != 0.0f ? (t - k0.time) / span : 0.0f;
    Quaternion q;
    QuaternionSlerp(q, k0.orientation, k1.orientation, f);
    QuaternionToMatrix(q, b.record.orientation);
    b.record.position = k0.position + (k1.position - k0.position) * f;
    // Row vectors apply the left matrix first: the vertex leaves its rest pose, then takes the
    // sampled one. The pointer difference is the binding's index, which is also its pose slot.
    ops.MultiplyMatrix(b.restInverse, NodeMatrix(b.record.orientation, b.record.position),
                       pose_.nodes[&b - bindings_.data()]);
  }
  pose_.state |= kPoseWritten;
}

AnimController* AnimationSet::Register(const Animation* animation, const std::vector<AnimNodeRecord>& nodes,
                                       const TickClock& clock) {
  // Controllers are held by pointer so their addresses survive growth of the vector; a mesh keeps
  // the address of the controller's pose.
  controllers_.push_back(std::make_unique<AnimController>(animation, nodes, clock));
  AnimController* c = controllers_.back().get();
  c->Rewind();
  return c;
}

// Case is ignored, and the earliest registered controller wins when names repeat.
AnimController* AnimationSet::Find(const char* animationName) {
  if (animationName == nullptr) return nullptr;
  for (auto& c : controllers_) {
    if (c->GetAnimation() != nullptr && AsciiEqualNoCase(c->GetAnimation()->Name().c_str(), animationName)) {
      return c.get();
    }
  }
  return nullptr;
}

bool AnimationSet::UpdateAll() {
  bool wrote = false;
  for (auto& c : controllers_) {
    if (c->GetAnimation() == nullptr) continue;
    // Read before the step; a pending start already counts as playing. A held controller keeps its
    // playing flag, so it goes on reporting an update.
    const bool before = c->IsPlaying();
    c->Step();
    wrote = wrote || before;
  }
  return wrote;
}

void AnimationSet::Resume(const char* animationName) {
  if (AnimController* c = Find(animationName)) c->Resume();
}
