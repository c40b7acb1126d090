// CreateACar: the paint shop, least form. It holds one current skin (the paint of the
// player's car: model, style, layers with their colours, lettering words, the decal, stamps,
// an alpha stamp and the sponsor stamps by slot), loads and saves it as a skin file
// (".skn"), and hands its parts to the career and the car's graphics. The paint shop with
// its catalogue, styles and composite picture takes this place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

  struct Element {
    std::string name;
    int kind = kLayer;
    std::string file;
    uint32_t colour = kWhite;  // 0xFFRRGGBB
    int order = 0;
    int slot = -1;  // sponsor slot, -1 for the other kinds
  };
  struct Word {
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
  };

  // Reads a skin file; false (nothing changed) when it cannot be opened. Unknown keys and
  // lines that are not key lines are skipped; a block without its "}" ends with the file.
  static bool ReadSkin(const char* path, Skin* out);
  // Writes a skin file: layers, words, the decal, stamps and the alpha stamp (sponsor stamps
  // are not written: the career puts them on for each race). False when it cannot be written.
  static bool WriteSkin(const Skin& skin, const char* path);

  // Loads a skin file as the current skin; false (the current skin kept) when it cannot be
  // read. A path equal to the current skin's file is not read again.
  bool LoadSkin(const char* path);
  // Writes the current skin to its own file / to `path` (the skin's own file stays). False
  // without a skin or when the file cannot be written.
  bool SaveSkin();
  bool SaveSkinAs(const char* path);
  // A skin handed in (tests and the career's first paint), or none.
  void SetSkin(const Skin& skin);
  void ClearSkin();
  bool HasSkin() const { return hasSkin_; }
  const Skin& GetSkin() const { return skin_; }

  // The first word's text, or null when there is none.
  const char* GetLetteringText() const;
  // Sets the text of every word; with no word, one is added (a skin is made when there is
  // none). Null removes the words.
  void SetLetteringText(const char* text);
  // The first word's font, or null.
  const char* GetWordFont() const;
  // The name of the first decal element, or null.
  const char* GetCurrentDecal() const;
  int GetLayerCount() const { return static_cast<int>(skin_.layers.size()); }
  // Layer n's colour, -1 (0xFFFFFFFF) for a bad index.
  uint32_t GetLayerColor(int n) const;

  // Sponsor stamps: the slot's sponsor takes the picture file; with none in that slot a
  // sponsor element is appended with the highest order in use + 1. Nothing without a skin.
  void SetSponsor(const char* file, int slot);
  // Removes every sponsor element.
  void RemoveSponsors();
  // The picture file of the slot's sponsor, or null.
  const char* GetSponsor(int slot) const;

 private:
  int HighestOrder() const;

  bool hasSkin_ = false;
  Skin skin_;
};

CreateACar& GetCreateACar();
