// .ANM writer, field by field in the reader's order.
#include "tools/lib/anm_writer.h"

#include "engine/util/byte_io.h"

// Serialises one animation into a byte buffer: a common header, then either the tracks, when
// typeFlags has the bit of value 2, or the nodes with their keys.
std::vector<uint8_t> WriteAnmFile(const AnmFileOut& file) {
  ByteWriter w;
  w.FixedString(file.name, 16);
  w.U32(file.typeFlags);
  w.F32(file.frameRate);
  w.F32(file.duration);
  if (file.typeFlags & 2) {
    w.U32(static_cast<uint32_t>(file.tracks.size()));
    for (const auto& track : file.tracks) {
      w.U32(static_cast<uint32_t>(track.size()));
      for (const auto& set : track) {
        w.U32(static_cast<uint32_t>(set.size()));
        for (const auto& key : set) {
          std::vector<uint8_t> k = key;
          // Each stored key takes exactly 36 bytes: a shorter one is padded with zeros, a longer
          // one cut.
          k.resize(36, 0);
          w.Raw(k.data(), k.size());
        }
      }
    }
    return w.Bytes();
  }
  w.U32(static_cast<uint32_t>(file.nodes.size()));
  for (const AnmNodeOut& node : file.nodes) {
    w.FixedString(node.name, 32);
    w.I32(node.id);
    w.U32(static_cast<uint32_t>(node.keys.size()));
    for (size_t k = 0; k < node.keys.size(); ++k) {
      const AnmKeyOut& key = node.keys[k];
      // The time follows from the key's index: at 20 frames a second, key 3 lies at 0.15.
      w.F32(static_cast<float>(k) / file.frameRate);
      for (float v : key.position) w.F32(v);
      for (float v : key.orientation) w.F32(v);
    }
  }
  return w.Bytes();
}
