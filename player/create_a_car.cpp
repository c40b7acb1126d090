// The paint shop: loading and unloading, the offered skins and the model catalogue, the
// current skin with its model and style changes, and the accessors of the paint screens.
#include "player/create_a_car.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/dir_list.h"
#include "frontend/screens/paint_lettering_field.h"
#include "frontend/toolkit/options.h"
#include "platform/os/os_path.h"
#include "player/career_season.h"
#include "player/plrfile.h"
#include "presentation/composite_tex.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/trace_log.h"

namespace {

// Car numbers 0 to 6 are these; entry n from 7 on is n + 93 (100 to 199).
constexpr int kFirstCarNumbers[] = {53, 56, 63, 64, 82, 83, 86};
constexpr int kCarNumberOffset = 93;

// Compares without regard to ASCII case; a null `b` matches nothing, so callers can pass an
// unchecked name.
bool SameName(const std::string& a, const char* b) { return b != nullptr && AsciiEqualNoCase(a.c_str(), b); }

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// CompositeTexRef, and the unique_ptr member needs the full type to delete it.
CreateACar::CreateACar() = default;
CreateACar::~CreateACar() {
  // The global paint shop outlives the engine: at exit only its own memory is dropped.
  composite_.release();
}

std::string CreateACar::PaintShopFolder() { return GetConfig().GetPaintShopDir(); }

// Callers append file names straight to this string and to PaintShopFolder(), so both must already
// end in a separator.
std::string CreateACar::DefaultSkinsFolder() {
  return std::string(GetConfig().GetSaveDir()) + GetConfig().GetPaintShopSaveDir();
}

// ---------------------------------------------------------------- lifecycle

void CreateACar::FreeSkinTextures(Skin& skin) {
  // Elements hold raw texture pointers and have no destructor, so this is the one place that
  // releases a whole skin's textures. Each pointer is nulled afterwards, which makes a second call
  // on the same skin harmless.
  for (std::vector<Element>* list : {&skin.layers, &skin.elements}) {
    for (Element& e : *list) {
      if (e.texture != nullptr) EngineCore::DestroyTexture(e.texture);
      e.texture = nullptr;
    }
  }
  if (skin.alphaTexture != nullptr) EngineCore::DestroyTexture(skin.alphaTexture);
  skin.alphaTexture = nullptr;
}

// Textures and fonts go back to the engine before the skin and the font list are cleared, since
// those hold the only pointers and keys to them. `loaded_` is left alone; Unload resets it.
void CreateACar::Empty() {
  FreeSkinTextures(skin_);
  skin_ = Skin();
  hasSkin_ = false;
  for (const FontEntry& f : fonts_) EngineCore::ReleaseFont(f.key.c_str());
  fonts_.clear();
  decals_.clear();
  archives_.clear();
  skinFiles_.clear();
  models_.clear();
  compositeSize_ = kDefaultCompositeSize;
  if (composite_ != nullptr) composite_->Release();
  composite_.reset();
}

// With `loaded_` false, the next accessor that calls Load reads everything again from disk.
void CreateACar::Unload() {
  Empty();
  loaded_ = false;
}

// Groups the skin files by model. Files are visited in name order, so a model's place is set by
// its first file: a.skn (model M), b.skn (model N) and c.skn (model M) give M with two styles,
// then N with one. Entries are appended, so the list must be empty beforehand.
void CreateACar::ScanModels() {
  DirList list;
  list.Scan("*.skn", false, PaintShopFolder().c_str(), false);
  list.Sort(DirList::kNameAscending);
  for (bool more = list.First(); more; more = list.Next()) {
    const char* path = list.GetFullPath();
    std::string style, model;
    // A file whose header lacks the skin name or the model is left out of the catalogue.
    if (path == nullptr || !ReadSkinHeader(path, &style, &model)) continue;
    auto found = std::find_if(models_.begin(), models_.end(), [&](const Model& m) { return SameName(m.name, model.c_str()); });
    // insert returns an iterator to the new entry, which stays usable even if the vector had to
    // reallocate.
    if (found == models_.end()) found = models_.insert(models_.end(), Model{model, {}});
    found->styles.push_back(Style{style, path});
  }
}

// The sources are tried in order: the career car's skin, the profile's own skin, then all default
// skins. Either of the first two is offered alone when its file exists. Load makes the first entry
// the current skin.
void CreateACar::ListOfferedSkins() {
  char path[DataFile::kNameSize] = {};
  if (GetCareerSeason().GetPlayerCarSkinPath(path, sizeof path) && os::FileExists(path)) {
    skinFiles_.push_back(path);
    return;
  }
  char folder[DataFile::kNameSize] = {};
  // Zero means success here, unlike the boolean result of the career's path call above.
  if (GetPlayerFile().GetProfileFolder(folder, sizeof folder) == 0) {
    const std::string own = std::string(folder) + kPlayerSkinFile;
    if (os::FileExists(own.c_str())) {
      skinFiles_.push_back(own);
      return;
    }
  }
  DirList list;
  list.Scan("*.skn", false, DefaultSkinsFolder().c_str(), false);
  list.Sort(DirList::kNameAscending);
  for (bool more = list.First(); more; more = list.Next()) {
    if (const char* p = list.GetFullPath()) skinFiles_.push_back(p);
  }
}

// A failed load ends in Unload, so `loaded_` stays false and the next accessor makes a full new
// attempt. `loaded_` becomes true only in SetCurrent, at the very end.
bool CreateACar::Load() {
  if (loaded_) return true;
  if (GetGame().GetPhase() != kPhaseFrame) GetOptions().PostMessage(kLoadingMessage, 0.0f, true);
  Empty();
  // The catalogue comes first because it sets the composite's size and supplies the decals that
  // ReadSkin copies. Its result is not checked: without the file, loading goes on with empty
  // catalogues and the default size.
  ReadCatalogue((PaintShopFolder() + kCatalogueFile).c_str());
  composite_ = std::make_unique<CompositeTexRef>();
  if (!composite_->Create(compositeSize_, compositeSize_)) {
    TRACE(1, "Paint shop: the %d x %d composite could not be made", compositeSize_, compositeSize_);
    Unload();
    return false;
  }
  ScanModels();
  ListOfferedSkins();
  Skin first;
  // Just the first offered skin is tried; if it cannot be read the load fails, even when more are
  // listed.
  if (skinFiles_.empty() || !ReadSkin(skinFiles_.front().c_str(), &first)) {
    TRACE(1, "Paint shop: no skin to offer");
    Unload();
    return false;
  }
  SetCurrent(std::move(first));
  return true;
}

// ---------------------------------------------------------------- skins

void CreateACar::SetCurrent(Skin&& skin) {
  // The old textures must go before the move, which overwrites their pointers. The incoming skin
  // must therefore not share a texture with the current one.
  FreeSkinTextures(skin_);
  skin_ = std::move(skin);
  hasSkin_ = true;
  loaded_ = true;
  if (!skin_.words.empty()) SetPaintLetteringField(skin_.words.front().text.c_str());
}

// Does not call Load, yet the shop counts as loaded afterwards. On a shop not loaded before, the
// catalogues stay empty and there is no composite, so BuildComposite draws nothing.
void CreateACar::SetSkin(const Skin& skin) {
  Skin copy = skin;
  // Textures belong to the skin that loaded them.
  for (Element& e : copy.layers) e.texture = nullptr;
  for (Element& e : copy.elements) e.texture = nullptr;
  copy.alphaTexture = nullptr;
  SetCurrent(std::move(copy));
}

bool CreateACar::LoadSkin(const char* path) {
  Load();
  if (path == nullptr) return false;
  // The comparison is exact, including case. On a match the skin in memory stays as it is, with
  // any unsaved changes.
  if (hasSkin_ && skin_.path == path) return true;
  Skin skin;
  if (!ReadSkin(path, &skin)) return false;
  SetCurrent(std::move(skin));
  return true;
}

bool CreateACar::SaveSkin() {
  Load();
  if (!hasSkin_) return false;
  // The composite is rebuilt even when the write fails, so the picture still follows the skin in
  // memory.
  const bool written = WriteSkin(skin_, skin_.path.c_str());
  BuildComposite();
  return written;
}

// True only when both the skin file and the picture were written; the picture is attempted even if
// the skin file failed.
bool CreateACar::SaveSkinAs(const char* path) {
  Load();
  if (!hasSkin_) return false;
  const bool written = WriteSkin(skin_, path);
  BuildComposite();
  const std::string picture = DefaultSkinsFolder() + kCompositeFile;
  const bool saved = composite_ != nullptr && composite_->SaveTga(picture.c_str(), nullptr, false);
  if (!saved) TRACE(1, "Paint shop: %s could not be written", picture.c_str());
  return written && saved;
}

// The pointer refers into `models_` and is valid until that list changes. Null also covers a skin
// whose model has no file in the catalogue.
const CreateACar::Model* CreateACar::CurrentModel() const {
  if (!hasSkin_) return nullptr;
  for (const Model& m : models_) {
    if (SameName(m.name, skin_.model.c_str())) return &m;
  }
  return nullptr;
}

// Loads another style's file and carries the player's choices over by position: layer
// colours; word texts, fonts and colours; decals by name for the new model. The new skin
// keeps the old one's file path, so that saving writes where the player's paint was.
bool CreateACar::SwitchTo(const std::string& path) {
  Skin next;
  if (!ReadSkin(path.c_str(), &next)) return false;
  // Only positions present in both skins are carried: going from 5 layers to 3 copies the first 3
  // colours, and going from 3 to 5 leaves the last 2 as the file gives them.
  for (size_t n = 0; n < std::min(next.layers.size(), skin_.layers.size()); ++n) {
    next.layers[n].colour = skin_.layers[n].colour;
  }
  for (size_t n = 0; n < std::min(next.words.size(), skin_.words.size()); ++n) {
    next.words[n].text = skin_.words[n].text;
    next.words[n].font = skin_.words[n].font;
    next.words[n].colour = skin_.words[n].colour;
  }
  // The position counts all elements, not just decals. When the new model has no decal of that
  // name, the new file's own element stays. Sponsors are not carried over.
  for (size_t n = 0; n < std::min(next.elements.size(), skin_.elements.size()); ++n) {
    if (skin_.elements[n].kind != kDecal) continue;
    if (const Element* decal = FindCatalogueDecal(skin_.elements[n].name, next.model)) {
      next.elements[n] = *decal;
      next.elements[n].texture = nullptr;
    }
  }
  next.path = skin_.path;
  // From here the old skin's textures are gone; the new skin's pictures are loaded at the next
  // BuildComposite.
  SetCurrent(std::move(next));
  return true;
}

bool CreateACar::SelectModel(const char* name) {
  Load();
  if (!hasSkin_ || name == nullptr || SameName(skin_.model, name)) return false;
  for (const Model& m : models_) {
    if (!SameName(m.name, name)) continue;
    // The catalogue's styles carry the SKIN names: the current skin's own one is looked for.
    for (const Style& s : m.styles) {
      if (SameName(s.name, skin_.name.c_str())) return SwitchTo(s.path);
    }
    // The model exists but has no skin of the current name, so the current skin is kept.
    return false;
  }
  return false;
}

// Choosing the style already in use is not a special case: its file is read again and the player's
// choices are carried over as for any other.
bool CreateACar::SelectStyle(const char* name) {
  Load();
  const Model* model = CurrentModel();
  if (model == nullptr || name == nullptr) return false;
  for (const Style& s : model->styles) {
    if (SameName(s.name, name)) return SwitchTo(s.path);
  }
  return false;
}

// ---------------------------------------------------------------- accessors

int CreateACar::GetModelCount() {
  Load();
  return static_cast<int>(models_.size());
}

const char* CreateACar::GetModelName(int n) {
  Load();
  return n >= 0 && n < static_cast<int>(models_.size()) ? models_[static_cast<size_t>(n)].name.c_str() : "";
}

int CreateACar::GetCurrentModelIndex() {
  Load();
  const Model* m = CurrentModel();
  // CurrentModel points into the vector's own storage, so the pointer difference is the index.
  return m != nullptr ? static_cast<int>(m - models_.data()) : -1;
}

const char* CreateACar::GetCurrentModelStyle(int n) {
  Load();
  const Model* m = CurrentModel();
  if (m == nullptr || n < 0 || n >= static_cast<int>(m->styles.size())) return nullptr;
  return m->styles[static_cast<size_t>(n)].name.c_str();
}

int CreateACar::GetCarNumberCount() {
  Load();
  return kCarNumberCount;
}

const char* CreateACar::GetCarNumberText(int n) {
  Load();
  if (n < 0 || n >= kCarNumberCount) return nullptr;
  constexpr int kListed = static_cast<int>(sizeof kFirstCarNumbers / sizeof kFirstCarNumbers[0]);
  // Example: n = 6 gives 86, n = 7 gives 7 + 93 = 100, and the last, n = 106, gives 199. The text
  // lives in one shared member, so the next call overwrites it.
  numberText_ = std::to_string(n < kListed ? kFirstCarNumbers[n] : n + kCarNumberOffset);
  return numberText_.c_str();
}

// Uses the same model filter as GetDecalName, so the indices valid there are 0 up to this count
// minus 1.
int CreateACar::GetDecalCount() {
  Load();
  if (!hasSkin_) return 0;
  return static_cast<int>(std::count_if(decals_.begin(), decals_.end(),
                                        [&](const Element& d) { return SameName(d.model, skin_.model.c_str()); }));
}

const char* CreateACar::GetDecalName(int n) {
  Load();
  if (!hasSkin_ || n < 0) return nullptr;
  for (const Element& d : decals_) {
    // `n` counts down only on decals of the current model. With decals for models A, B, A, current
    // model A and n = 1, the first lowers n to 0, B is skipped and the third is returned.
    if (SameName(d.model, skin_.model.c_str()) && n-- == 0) return d.name.c_str();
  }
  return nullptr;
}

int CreateACar::GetFontCount() {
  Load();
  return static_cast<int>(fonts_.size());
}

const char* CreateACar::GetFontName(int n) {
  Load();
  return n >= 0 && n < static_cast<int>(fonts_.size()) ? fonts_[static_cast<size_t>(n)].name.c_str() : nullptr;
}

bool CreateACar::HasSkin() {
  Load();
  return hasSkin_;
}

const char* CreateACar::GetCurrentModelName() {
  Load();
  return hasSkin_ ? skin_.model.c_str() : nullptr;
}

const char* CreateACar::GetSkinName() {
  Load();
  return hasSkin_ ? skin_.name.c_str() : nullptr;
}

const char* CreateACar::GetWordText() {
  Load();
  return hasSkin_ && !skin_.words.empty() ? skin_.words.front().text.c_str() : nullptr;
}

const char* CreateACar::GetWordFont() {
  Load();
  return hasSkin_ && !skin_.words.empty() ? skin_.words.front().font.c_str() : nullptr;
}

const char* CreateACar::GetCurrentDecal() {
  Load();
  for (const Element& e : skin_.elements) {
    if (e.kind == kDecal) return e.name.c_str();
  }
  return nullptr;
}

int CreateACar::GetLayerCount() {
  Load();
  return static_cast<int>(skin_.layers.size());
}

uint32_t CreateACar::GetLayerColor(int n) {
  Load();
  // White also answers a bad index, so a caller cannot tell that from a layer that really is
  // white.
  return n >= 0 && n < static_cast<int>(skin_.layers.size()) ? skin_.layers[static_cast<size_t>(n)].colour : kWhite;
}

uint32_t CreateACar::GetWordColor(int n) {
  Load();
  return n >= 0 && n < static_cast<int>(skin_.words.size()) ? skin_.words[static_cast<size_t>(n)].colour : kWhite;
}

Texture* CreateACar::GetTexture() {
  Load();
  // Returns the picture as last built; the setters below change only the skin, and BuildComposite
  // must run before a change shows.
  return composite_ != nullptr ? composite_->GetTexture() : nullptr;
}

bool CreateACar::SetWordText(const char* text) {
  Load();
  for (Word& w : skin_.words) w.text = text != nullptr ? text : "";
  return false;
}

bool CreateACar::SetWordFont(const char* font) {
  Load();
  for (Word& w : skin_.words) w.font = font != nullptr ? font : "";
  return false;
}

bool CreateACar::SelectDecal(const char* name) {
  Load();
  if (!hasSkin_ || name == nullptr) return false;
  const Element* decal = FindCatalogueDecal(name, skin_.model);
  if (decal == nullptr) return false;
  Element copy = *decal;
  copy.texture = nullptr;
  for (Element& e : skin_.elements) {
    if (e.kind != kDecal) continue;
    // The old texture is destroyed before the assignment overwrites its pointer. The whole element
    // is replaced, so colour and draw order come from the catalogue too.
    if (e.texture != nullptr) EngineCore::DestroyTexture(e.texture);
    e = copy;
    return true;
  }
  // A skin without a decal takes one.
  skin_.elements.push_back(copy);
  return true;
}

bool CreateACar::SetLayerColor(int n, uint32_t colour) {
  Load();
  if (n < 0 || n >= static_cast<int>(skin_.layers.size())) return false;
  skin_.layers[static_cast<size_t>(n)].colour = colour;
  return true;
}

bool CreateACar::SetWordColor(int n, uint32_t colour) {
  Load();
  if (n < 0 || n >= static_cast<int>(skin_.words.size())) return false;
  skin_.words[static_cast<size_t>(n)].colour = colour;
  // The number is painted twice (both sides of the car): word 0 leads word 1.
  if (n == 0 && skin_.words.size() > 1) skin_.words[1].colour = colour;
  return true;
}

int CreateACar::HighestOrder() const {
  // Starting at 0 means an empty skin, or one with only negative orders, gives 0.
  int order = 0;
  for (const Element& e : skin_.layers) order = std::max(order, e.order);
  for (const Element& e : skin_.elements) order = std::max(order, e.order);
  for (const Word& w : skin_.words) order = std::max(order, w.order);
  return order;
}

void CreateACar::SetSponsor(const char* file, int slot) {
  Load();
  if (!hasSkin_) return;
  for (Element& e : skin_.elements) {
    if (e.kind == kSponsor && e.slot == slot) {
      // A null file empties the slot's picture but keeps the element and its draw order; an
      // element without a file loads no texture and is not drawn.
      e.file = file != nullptr ? file : "";
      // The new picture is loaded at the next build.
      if (e.texture != nullptr) EngineCore::DestroyTexture(e.texture);
      e.texture = nullptr;
      return;
    }
  }
  // One above the highest order puts the sponsor over everything else: if the highest is 14, this
  // one gets 15 and the next new slot 16.
  skin_.elements.push_back(
      Element{"", kSponsor, file != nullptr ? file : "", kWhite, HighestOrder() + 1, slot, ""});
}

void CreateACar::RemoveSponsors() {
  Load();
  for (Element& e : skin_.elements) {
    // Erasing an element drops only its pointer, so the textures have to be destroyed first.
    if (e.kind == kSponsor && e.texture != nullptr) EngineCore::DestroyTexture(e.texture);
  }
  std::erase_if(skin_.elements, [](const Element& e) { return e.kind == kSponsor; });
}

const char* CreateACar::GetSponsor(int slot) {
  Load();
  for (const Element& e : skin_.elements) {
    // A slot set with a null file answers an empty string; null means that no element has this
    // slot.
    if (e.kind == kSponsor && e.slot == slot) return e.file.c_str();
  }
  return nullptr;
}

CreateACar& GetCreateACar() {
  // Constructed on the first call, which touches no files; loading waits for the first accessor
  // that needs it.
  static CreateACar paintShop;
  return paintShop;
}
