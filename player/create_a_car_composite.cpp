// Building the paint shop's composite: the current skin's pictures loaded from the paint
// shop's archives and folder, then layers, elements and words drawn by draw order, and the
// alpha stamp's alpha taken into the finished picture.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/texture/texture.h"
#include "engine/util/ascii.h"
#include "platform/os/os_path.h"
#include "player/create_a_car.h"
#include "presentation/composite_tex.h"
#include "shell/call_log.h"
#include "shell/trace_log.h"

namespace {

// Pictures are kept in system memory in 32-bit ARGB: the composite copies them and the
// read-back takes the alpha stamp's alpha, which needs that format.
constexpr uint32_t kPictureFlags = Texture::kSystemTexture | Texture::kNoColorKey;

// The archives and the paint-shop folder the pictures come from, open while a build runs.
class PictureSources {
 public:
  PictureSources(const std::vector<std::string>& skinArchives, const std::vector<std::string>& catalogueArchives,
                 const std::string& folder) {
    for (const std::vector<std::string>* list : {&skinArchives, &catalogueArchives}) {
      for (const std::string& name : *list) Open(name, folder);
    }
    // Loose pictures (the sponsors') lie in the paint-shop folder.
    const int paths = EngineCore::SearchPathCount();
    EngineCore::AddSearchPath(folder.c_str());
    if (EngineCore::SearchPathCount() > paths) folder_ = folder;
  }
  ~PictureSources() {
    for (MasArchive* a : open_) EngineCore::CloseMasFile(a);
    if (!folder_.empty()) EngineCore::RemoveSearchPath(folder_.c_str());
  }
  PictureSources(const PictureSources&) = delete;
  PictureSources& operator=(const PictureSources&) = delete;

 private:
  // An archive named without a folder is looked for in the paint-shop folder first.
  void Open(const std::string& name, const std::string& folder) {
    if (name.empty()) return;
    const bool bare = name.find_first_of("\\/") == std::string::npos;
    const std::string inFolder = folder + name;
    const std::string& path = bare && os::FileExists(inFolder.c_str()) ? inFolder : name;
    MasArchive* archive = nullptr;
    if (EngineCore::OpenMasFile(&archive, path.c_str()) == 0 && archive != nullptr) {
      open_.push_back(archive);
    } else {
      TRACE(1, "Paint shop: archive %s could not be opened", name.c_str());
    }
  }

  std::vector<MasArchive*> open_;
  std::string folder_;
};

// Loads the picture when it has none; one that fails stays without and is not drawn.
void LoadPicture(const std::string& file, Texture** texture) {
  if (*texture != nullptr || file.empty()) return;
  if (EngineCore::CreateTexture(texture, file.c_str(), kPictureFlags, Texture::kFormatArgb) != 0) {
    *texture = nullptr;
    TRACE(1, "Paint shop: picture %s could not be loaded", file.c_str());
  }
}

// One thing to draw: its order, then layers before elements before words, then file order.
struct DrawItem {
  int order;
  int group;  // 0 layer, 1 element, 2 word
  size_t index;
};

}  // namespace

void CreateACar::BuildComposite() {
  if (!hasSkin_ || composite_ == nullptr || composite_->Get() == nullptr) return;
  {
    PictureSources sources(skin_.archives, archives_, PaintShopFolder());
    for (Element& e : skin_.layers) LoadPicture(e.file, &e.texture);
    for (Element& e : skin_.elements) LoadPicture(e.file, &e.texture);
    LoadPicture(skin_.alphaStamp, &skin_.alphaTexture);
  }
  std::vector<DrawItem> items;
  for (size_t i = 0; i < skin_.layers.size(); ++i) items.push_back({skin_.layers[i].order, 0, i});
  for (size_t i = 0; i < skin_.elements.size(); ++i) items.push_back({skin_.elements[i].order, 1, i});
  for (size_t i = 0; i < skin_.words.size(); ++i) items.push_back({skin_.words[i].order, 2, i});
  // Sorting keeps the drawing linear in the skin's size, however large its orders are.
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    return a.order != b.order ? a.order < b.order : a.group < b.group;
  });
  for (const DrawItem& item : items) {
    if (item.order < 0) continue;  // the drawing runs from order 0 up
    if (item.group < 2) {
      const Element& e = item.group == 0 ? skin_.layers[item.index] : skin_.elements[item.index];
      if (e.texture == nullptr) continue;  // a picture that failed to load is not drawn
      LogCall(item.group == 0 ? "CreateACar::DrawLayer" : "CreateACar::DrawElement", static_cast<int>(item.index));
      composite_->DrawImage(e.texture, e.colour);
      continue;
    }
    const Word& w = skin_.words[item.index];
    const auto font = std::find_if(fonts_.begin(), fonts_.end(), [&](const FontEntry& f) {
      return AsciiEqualNoCase(f.name.c_str(), w.font.c_str());
    });
    if (font == fonts_.end()) continue;  // a word in an unknown font is not drawn
    LogCall("CreateACar::DrawWord", static_cast<int>(item.index));
    composite_->DrawWord(w.text.c_str(), font->key.c_str(), w.colour, w.x, w.y, w.width, w.height, w.orientation);
  }
  composite_->ReadBack(skin_.alphaTexture, false);
}
