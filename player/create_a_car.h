// CreateACar: the paint shop. It reads its catalogue ("CreateACar.ini": fonts, decals per car
// model, archives, the composite's size), builds the model catalogue from the skin files'
// headers, offers the player's skins, holds one current skin (the paint of the player's car:
// model, style, layers with their colours, lettering words, the decal, stamps, an alpha
// stamp and the sponsor stamps by slot), switches it between models and styles, saves it as
// a skin file (".skn") and paints it into the composite picture the car's body wears.
//
// One global paint shop (GetCreateACar) is created empty and loaded on first use: every
// accessor below loads it first. A paint shop holding a current skin counts as loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CompositeTexRef;
class Font;
class Texture;

class CreateACar {
 public:
  // Element kinds.
  static constexpr int kLayer = 0;
  static constexpr int kDecal = 1;
  static constexpr int kStamp = 2;
  static constexpr int kSponsor = 3;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  static constexpr int kDecalOrder = 10;
  static constexpr int kFirstSharedOrder = 11;  // stamps and words count on from here
  // The composite's side: the default, and the bound of a value read from the catalogue (a
  // larger picture would cost 64 MB and more).
  static constexpr int kDefaultCompositeSize = 512;
  static constexpr int kMaxCompositeSize = 4096;
  static constexpr int kCarNumberCount = 107;
  // File names.
  static constexpr char kCatalogueFile[] = "CreateACar.ini";
  static constexpr char kPlayerSkinFile[] = "_createACar.skn";
  static constexpr char kCompositeFile[] = "_createACar.tga";
  static constexpr char kLoadingMessage[] = "Loading...";

  struct Element {
    Element() = default;
    Element(std::string n, int k, std::string f, uint32_t c, int o, int s, std::string m = std::string())
        : name(std::move(n)), kind(k), file(std::move(f)), colour(c), order(o), slot(s), model(std::move(m)) {}

    std::string name;  // decals: the catalogue name; layers: the NAME of their block
    int kind = kLayer;
    std::string file;
    uint32_t colour = kWhite;  // 0xFFRRGGBB
    int order = 0;
    int slot = -1;      // sponsor slot, -1 for the other kinds
    std::string model;  // catalogue decals: the model they belong to
    Texture* texture = nullptr;  // owned by the paint shop's current skin
  };
  struct Word {
    Word() = default;
    explicit Word(std::string t, std::string f = std::string(), uint32_t c = kWhite, float px = 0.0f, float py = 0.0f,
                  float ori = 0.0f, float w = 0.0f, float h = 0.0f, int o = 0)
        : text(std::move(t)), font(std::move(f)), colour(c), x(px), y(py), orientation(ori), width(w), height(h), order(o) {}

    std::string text;
    std::string font;
    uint32_t colour = kWhite;
    float x = 0.0f, y = 0.0f, orientation = 0.0f, width = 0.0f, height = 0.0f;
    int order = 0;
  };
  struct Skin {
    std::string name;  // the style's name ("Skin=")
    std::string path;  // the file it was read from or last saved to
    std::string model;
    std::string style;
    std::vector<std::string> archives;
    std::vector<Element> layers;
    std::vector<Element> elements;  // decals, stamps and sponsors
    std::vector<Word> words;
    std::string alphaStamp;
    Texture* alphaTexture = nullptr;  // owned by the paint shop's current skin
  };
  struct FontEntry {
    std::string name;  // the catalogue's name, which words give
    std::string file;
    std::string key;  // the file name without its extension, upper case: the engine's font key
    Font* font = nullptr;
  };
  struct Style {
    std::string name;
    std::string path;
  };
  struct Model {
    std::string name;
    std::vector<Style> styles;
  };

  CreateACar();
  ~CreateACar();
  CreateACar(const CreateACar&) = delete;
  CreateACar& operator=(const CreateACar&) = delete;

  // ---------------------------------------------------------------- files
  // Reads the catalogue into the font, decal and archive catalogues and the composite's
  // size (which it bounds and rounds up to a power of two). A file that cannot be opened
  // leaves the catalogues empty (false). Fonts are loaded at once; one that fails is dropped.
  bool ReadCatalogue(const char* path);
  // Reads a skin file; false (nothing changed) when it cannot be opened. Unknown keys and
  // lines that are not key lines are skipped; a block without its "}" ends with the file.
  // DECAL lines copy this paint shop's catalogue decal of that name for the skin's model.
  bool ReadSkin(const char* path, Skin* out) const;
  // Writes a skin file through a temporary file: layers (with their names and types),
  // words, the decal, stamps and the alpha stamp; sponsor stamps are not written (the
  // career puts them on for each race). False, the old file kept, when it cannot be written.
  static bool WriteSkin(const Skin& skin, const char* path);
  // Reads SKIN and MODEL only; true when both were found.
  static bool ReadSkinHeader(const char* path, std::string* skin, std::string* model);
  // The catalogue's side read from COMPOSITEIMAGESIZE: below 1 the default, above the bound
  // the bound, else rounded up to a power of two.
  static int BoundCompositeSize(int value);

  // ---------------------------------------------------------------- lifecycle
  // Loads the paint shop when it is not loaded: the catalogue, the composite, the model
  // catalogue from the paint-shop folder's skins, the offered skins and the first of them
  // as current. False (unloaded) when no skin can be offered or loaded, or the composite
  // cannot be made.
  bool Load();
  // Frees everything: skins, textures, fonts, the composite.
  void Unload();
  bool IsLoaded() const { return loaded_; }

  // ---------------------------------------------------------------- skins
  // Loads a skin file as the current skin; false (the current skin kept) when it cannot be
  // read. A path equal to the current skin's file is not read again.
  bool LoadSkin(const char* path);
  // Writes the current skin to its own file and rebuilds the composite. False without a
  // skin or when the file cannot be written.
  bool SaveSkin();
  // Writes the current skin to `path` (the skin's own file stays), rebuilds the composite
  // and writes it as "_createACar.tga" in the default-skins folder: the result is that of
  // the picture's write.
  bool SaveSkinAs(const char* path);
  // Switches the current skin to another model (the same style's name) or another style of
  // the current model, carrying the player's colours, lettering and decal over by position.
  bool SelectModel(const char* name);
  bool SelectStyle(const char* name);

  // ---------------------------------------------------------------- accessors
  int GetModelCount();
  const char* GetModelName(int n);  // "" for a bad index
  int GetCurrentModelIndex();       // -1 when no model matches
  const char* GetCurrentModelStyle(int n);  // null for a bad index
  int GetCarNumberCount();
  // The car-number choice n as text ("53" ... "199"), null for a bad index.
  const char* GetCarNumberText(int n);
  int GetDecalCount();
  const char* GetDecalName(int n);  // the current model's catalogue decals; null for a bad index
  int GetFontCount();
  const char* GetFontName(int n);
  bool HasSkin();
  const char* GetCurrentModelName();  // null without a skin
  const char* GetSkinName();
  const char* GetWordText();  // of the first word; null without one
  const char* GetWordFont();
  const char* GetCurrentDecal();  // the first decal element's name, or null
  int GetLayerCount();
  uint32_t GetLayerColor(int n);  // -1 (0xFFFFFFFF) for a bad index
  uint32_t GetWordColor(int n);
  // The composite's texture, or null.
  Texture* GetTexture();
  // Set the text / font of every word. The answer is always false.
  bool SetWordText(const char* text);
  bool SetWordFont(const char* font);
  // Replaces the current decal by the catalogue decal of that name for the current model.
  bool SelectDecal(const char* name);
  bool SetLayerColor(int n, uint32_t colour);  // false for a bad index
  // Word n's colour; word 0 also sets word 1 when there is one. False for a bad index.
  bool SetWordColor(int n, uint32_t colour);
  // Sponsor stamps: the slot's sponsor takes the picture file (its texture loaded again);
  // with none in that slot a sponsor element is appended with the highest order in use + 1.
  void SetSponsor(const char* file, int slot);
  void RemoveSponsors();
  // The picture file of the slot's sponsor, or null.
  const char* GetSponsor(int slot);

  // ---------------------------------------------------------------- for the career, the graphics and tests
  // The current skin (an empty one without a skin); does not load.
  const Skin& GetSkin() const { return skin_; }
  // A skin handed in as current (the paint shop then counts as loaded), or none.
  void SetSkin(const Skin& skin);
  void ClearSkin() { Unload(); }
  const std::vector<FontEntry>& GetFonts() const { return fonts_; }
  const std::vector<Element>& GetCatalogueDecals() const { return decals_; }
  const std::vector<std::string>& GetCatalogueArchives() const { return archives_; }
  int GetCompositeSize() const { return compositeSize_; }
  const std::vector<Model>& GetModels() const { return models_; }
  const std::vector<std::string>& GetOfferedSkins() const { return skinFiles_; }
  // The paint shop's folders on disk: the catalogue's and the default skins'.
  static std::string PaintShopFolder();
  static std::string DefaultSkinsFolder();
  // Paints the current skin into the composite (nothing without a skin or a composite).
  void BuildComposite();
  CompositeTexRef* GetComposite() const { return composite_.get(); }

 private:
  void Empty();
  void FreeSkinTextures(Skin& skin);
  void SetCurrent(Skin&& skin);
  void ScanModels();
  void ListOfferedSkins();
  bool SwitchTo(const std::string& path);
  const Element* FindCatalogueDecal(const std::string& name, const std::string& model) const;
  const Model* CurrentModel() const;
  int HighestOrder() const;

  bool loaded_ = false;
  bool hasSkin_ = false;
  Skin skin_;
  int compositeSize_ = kDefaultCompositeSize;
  std::vector<FontEntry> fonts_;
  std::vector<Element> decals_;
  std::vector<std::string> archives_;
  std::vector<std::string> skinFiles_;
  std::vector<Model> models_;
  std::unique_ptr<CompositeTexRef> composite_;
  std::string numberText_;
};

CreateACar& GetCreateACar();
