// The demo paint shop: its two car models with two styles each, the catalogue
// "CreateACar.ini", the skin files and the pictures of "CreateACar.mas". Every picture is
// as large as the composite (kCompositeSize square), transparent outside its shape: the
// composite draws a picture over its whole size.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/image_writer.h"

namespace demo_paint_shop {

inline constexpr int kCompositeSize = 512;
inline constexpr char kArchive[] = "CreateACar.mas";
inline constexpr char kFontName[] = "Arial";
inline constexpr char kFontFile[] = "ARIAL.TTF";
inline constexpr char kAlphaStamp[] = "ALPHASTAMP.TGA";
inline constexpr char kLettering[] = "24";
inline constexpr const char* kModels[] = {"Marauder", "Javelin"};
inline constexpr const char* kStyles[] = {"Classic", "Lightning"};
inline constexpr const char* kDecals[] = {"Star", "Flame"};
inline constexpr int kModelCount = 2;
inline constexpr int kStyleCount = 2;
inline constexpr int kDecalCount = 2;

// The catalogue's text.
std::string CatalogueText();
// The skin of a model in a style ("Lightning" letters its number turned by 90 degrees).
std::string SkinText(int model, int style);
// The file names: "<Model>_<Style>.skn" in the paint-shop folder, "<Model>.skn" among the
// default skins (the default skin of a model is its first style).
std::string SkinFileName(int model, int style);
std::string DefaultSkinFileName(int model);

struct NamedPicture {
  std::string name;  // the archive's entry name, upper case
  ArgbPicture picture;
};
// Every picture of the archive: per model its body, two stripes, the panel-line stamp and
// its decals; the alpha stamp.
std::vector<NamedPicture> ArchivePictures();

}  // namespace demo_paint_shop
