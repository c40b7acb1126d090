// Materials at run time: stage textures loaded by name through a fake loader and shared
// between materials, private copies, references and release, creation, lookups, stage
// texture changes, reflection mappers, levels and the animated list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/material/instance_tag.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/reflection_mapper.h"
#include "engine/util/byte_io.h"
#include "tools/lib/material_writer.h"

namespace {

using namespace material_format;

// Loads the files it is told exist and records every name it is asked for.
class FakeLoader : public StageTextureLoader {
 public:
  std::set<std::string> files;
  std::vector<std::string> tried;
  // One entry for each LoadFrame call, a failed one included; blank frames and movies add none, so
  // it does not run in step with `tried`.
  std::vector<uint32_t> loadFlags;
  int reportedMipLevels = 0;  // when above 0, loaded frames report this many levels
  int spareReleases = 0;
  bool movies = false;

  // The call is recorded before the file set is looked at, so a test can check failed tries and
  // their order too. An empty image object stands for the loaded picture.
  int LoadFrame(const std::string& name, StageFrame& frame) override {
    tried.push_back(name);
    loadFlags.push_back(frame.loadFlags);
    if (files.count(name) == 0) return -1;
    frame.image = std::make_unique<StageImage>();
    if (reportedMipLevels > 0) frame.mipLevels = reportedMipLevels;
    return 0;
  }
  int CreateBlankFrame(StageFrame& frame, int width, int height) override {
    tried.push_back("blank " + std::to_string(width) + "x" + std::to_string(height));
    frame.image = std::make_unique<StageImage>();
    return 0;
  }
  int OpenMovie(const std::string& name, Movie** movie, int* width, int* height) override {
    tried.push_back("movie " + name);
    if (!movies) return -1;
    *movie = nullptr;
    *width = 64;
    *height = 32;
    return 0;
  }
  void ReleaseSpareRenderTarget() override { ++spareReleases; }
};

// The loader is taken away before the core stops. TearDown runs before the members are destroyed,
// so lib_ goes when the core is already shut down; loader_, declared first, outlives it.
class MaterialLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics);
    SetStageTextureLoader(&loader_);
  }
  void TearDown() override {
    SetStageTextureLoader(nullptr);
    EngineCore::Shutdown();
  }

  // Reads materials into the library as a mesh file would (owner 5).
  std::vector<Material*> Add(const std::vector<MaterialDesc>& materials, uint32_t owner = 5) {
    // The records go through the writer and ReadRecords, so names, flags and kinds arrive as
    // reading leaves them. A duplicate name gives the same pointer twice in the table.
    ByteWriter w;
    WriteMaterialRun(w, materials, kVersion420);
    ByteReader r(w.Bytes().data(), w.Size());
    std::vector<Material*> table;
    EXPECT_EQ(lib_.ReadRecords(r, owner, kVersion420, &table), 0);
    return table;
  }

  FakeLoader loader_;
  MaterialLibrary lib_;
};

TEST_F(MaterialLibraryTest, FramesAreTriedAsDdsFirstThenTheirOwnExtension) {
  struct Case {
    const char* texture;
    int frames;
    std::set<std::string> files;
    std::vector<std::string> tried;
    int result;
  };
  const Case cases[] = {
      {"ROAD", 1, {"ROAD.BMP"}, {"ROAD.DDS", "ROAD.BMP"}, 0},
      {"road", 1, {"ROAD.DDS"}, {"ROAD.DDS"}, 0},
      {"SKY.TGA", 3, {"SKY00.TGA", "SKY01.TGA", "SKY02.TGA"},
       {"SKY00.DDS", "SKY00.TGA", "SKY01.DDS", "SKY01.TGA", "SKY02.DDS", "SKY02.TGA"}, 0},
      {"WATER.DDS", 1, {}, {"WATER.DDS"}, -1},
      {"MISSING", 1, {}, {"MISSING.DDS", "MISSING.BMP"}, -1},
      {"FLAG.TGA", 2, {"FLAG00.DDS"}, {"FLAG00.DDS", "FLAG01.DDS", "FLAG01.TGA"}, -1},
      {"", 1, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    // A new library for each row: arrays are shared by name, so one left from an earlier row could
    // be found without asking the loader, and `tried` would come out short.
    MaterialLibrary lib;
    loader_.files = c.files;
    loader_.tried.clear();
    MaterialDesc m = TexturedMaterial("M", c.texture);
    m.stages[0].frameCount = c.frames;
    ByteWriter w;
    WriteMaterialRun(w, {m}, kVersion410);
    ByteReader r(w.Bytes().data(), w.Size());
    ASSERT_EQ(lib.ReadRecords(r, 1, kVersion410), 0);
    Material* got = lib.GetMaterial(0);
    EXPECT_EQ(got->LoadTextures(-1), c.result);
    EXPECT_EQ(loader_.tried, c.tried);
    EXPECT_EQ(got->IsPending(), c.result != 0);
    // A failed load keeps nothing: the stage has no frames and the library no array.
    if (c.result != 0) {
      EXPECT_EQ(got->Stages()[0].frames, nullptr);
      EXPECT_EQ(lib.TextureArrayCount(), 0);
    }
  }
}

TEST_F(MaterialLibraryTest, AFailedTextureIsLoadedAgainOnceItsFileExists) {
  loader_.files = {};
  std::vector<Material*> m = Add({TexturedMaterial("A", "PAINT"), TexturedMaterial("B", "PAINT")});
  EXPECT_EQ(m[0]->LoadTextures(-1), -1);
  // The second material with the same texture tries the files again instead of finding a
  // shared array without pictures.
  loader_.tried.clear();
  EXPECT_EQ(m[1]->LoadTextures(-1), -1);
  EXPECT_EQ(loader_.tried, (std::vector<std::string>{"PAINT.DDS", "PAINT.BMP"}));
  loader_.files = {"PAINT.BMP"};
  ASSERT_EQ(m[1]->LoadTextures(-1), 0);
  ASSERT_NE(m[1]->Stages()[0].frames, nullptr);
  EXPECT_NE(m[1]->Stages()[0].frames->frames[0].image, nullptr);
  EXPECT_EQ(m[1]->Stages()[0].frames->refCount, 1);
  EXPECT_EQ(lib_.TextureArrayCount(), 1);
}

// Both spellings lead to ROAD.BMP, one by the default extension and one by upper-casing, so the
// two stages hold one array with two references. A private copy stays out of that sharing: it has
// its own array and leaves the count of the shared one at 2.
TEST_F(MaterialLibraryTest, TexturesAreSharedByNameUnlessCopiedPrivately) {
  loader_.files = {"ROAD.BMP", "LIVERY.DDS"};
  std::vector<Material*> m = Add({TexturedMaterial("A", "ROAD"), TexturedMaterial("B", "road.bmp")});
  ASSERT_EQ(lib_.LoadAllTextures(), 0);
  ASSERT_NE(m[0]->Stages()[0].frames, nullptr);
  EXPECT_EQ(m[0]->Stages()[0].frames, m[1]->Stages()[0].frames);
  EXPECT_EQ(m[0]->Stages()[0].frames->refCount, 2);
  EXPECT_EQ(lib_.TextureArrayCount(), 1);

  // A private copy from CreateMaterial's stage-0 flags: its own array, named with the
  // material's tag (none here: four blanks) before the extension.
  Material* smoke = nullptr;
  ASSERT_EQ(lib_.CreateMaterial("SMOKE", 0, stage_flags::kPrivateCopy, "ROAD", nullptr, &smoke), 0);
  ASSERT_EQ(smoke->LoadTextures(-1), 0);
  EXPECT_NE(smoke->Stages()[0].frames, m[0]->Stages()[0].frames);
  EXPECT_EQ(smoke->Stages()[0].frames->frames[0].name, "ROAD    .BMP");
  EXPECT_EQ(m[0]->Stages()[0].frames->refCount, 2);

  // A per-instance material's private copy carries its tag; a second instance gets its own.
  std::vector<Material*> car1 = Add({[] {
    MaterialDesc d = TexturedMaterial("CAR", "LIVERY");
    d.flags = material_flags::kPerInstance;
    return d;
  }()}, 21);
  std::vector<Material*> car2 = Add({[] {
    MaterialDesc d = TexturedMaterial("CAR", "LIVERY");
    d.flags = material_flags::kPerInstance;
    return d;
  }()}, 22);
  ASSERT_NE(car1[0], car2[0]);
  for (Material* car : {car1[0], car2[0]}) {
    // The flag has to be set here, on the stage, because reading a record drops kPrivateCopy. It
    // must also come before LoadTextures, which chooses between a shared and a private array.
    car->Stages()[0].flags |= stage_flags::kPrivateCopy;
    loader_.tried.clear();
    ASSERT_EQ(car->LoadTextures(-1), 0);
    // Found by the plain name; the frame is named with the tag afterwards.
    EXPECT_EQ(loader_.tried, std::vector<std::string>{"LIVERY.DDS"});
  }
  // The name ends in .BMP although LIVERY.DDS was loaded: it is built from the stage's own name
  // and the default extension, not from the file found.
  EXPECT_EQ(car1[0]->Stages()[0].frames->frames[0].name, "LIVERY" + MakeInstanceTag(21) + ".BMP");
  EXPECT_EQ(car2[0]->Stages()[0].frames->frames[0].name, "LIVERY" + MakeInstanceTag(22) + ".BMP");
  EXPECT_NE(car1[0]->Stages()[0].frames, car2[0]->Stages()[0].frames);
  EXPECT_EQ(lib_.FindMaterial("CAR"), car1[0]);
}

TEST_F(MaterialLibraryTest, ReleaseWaitsForTexturesAndTheLastReference) {
  loader_.files = {"ROAD.BMP"};
  // Two records with one name make one material with two references, so it goes only at the second
  // release after loading. The result -2 covers two cases: pending textures, with the count
  // unchanged, and a reference remaining, with the count lowered.
  std::vector<Material*> m = Add({TexturedMaterial("A", "ROAD"), TexturedMaterial("A", "ROAD")});
  Material* a = m[0];
  EXPECT_EQ(a->RefCount(), 2);
  // Pending textures: nothing changes.
  EXPECT_EQ(lib_.ReleaseMaterial(a), -2);
  EXPECT_EQ(a->RefCount(), 2);
  ASSERT_EQ(lib_.LoadAllTextures(), 0);
  EXPECT_EQ(lib_.TextureArrayCount(), 1);
  EXPECT_EQ(lib_.ReleaseMaterial(a), -2);  // one reference remains
  EXPECT_EQ(lib_.MaterialCount(), 1);
  // After this call `a` points to a destroyed material and must not be used; the checks below go
  // through the library.
  EXPECT_EQ(lib_.ReleaseMaterial(a), 0);   // the last: frames and material go
  EXPECT_EQ(lib_.MaterialCount(), 0);
  EXPECT_EQ(lib_.OpaqueOtherCount(), 0);
  EXPECT_EQ(lib_.TextureArrayCount(), 0);

  // Material::Release alone leaves the material active and pending for a later load.
  Material* b = Add({TexturedMaterial("B", "ROAD")})[0];
  ASSERT_EQ(b->LoadTextures(-1), 0);
  EXPECT_EQ(b->Release(), 0);
  EXPECT_EQ(b->Flags() & 3u, 3u);
  EXPECT_EQ(b->Stages()[0].frames, nullptr);
}

TEST_F(MaterialLibraryTest, CreateMaterialBuildsOrReuses) {
  Material* plain = nullptr;
  // The name is stored in upper case, which is why the later "SPARK" finds this material. A first
  // texture alone makes one plain stage, and the new material starts active, with textures pending
  // and one reference.
  ASSERT_EQ(lib_.CreateMaterial("spark", material_flags::kSecondClass, 0, "SPARK", nullptr, &plain), 0);
  EXPECT_EQ(plain->Name(), "SPARK");
  ASSERT_EQ(plain->StageCount(), 1);
  EXPECT_EQ(plain->Stages()[0].kind, kKindPlain);
  EXPECT_EQ(plain->Flags(), material_flags::kSecondClass | material_flags::kActive | material_flags::kTexturesPending);
  EXPECT_EQ(plain->RefCount(), 1);
  EXPECT_EQ(lib_.OpaqueSecondClassCount(), 1);

  Material* again = nullptr;
  ASSERT_EQ(lib_.CreateMaterial("SPARK", 0, 0, "OTHER", nullptr, &again), 0);
  EXPECT_EQ(again, plain);
  EXPECT_EQ(plain->RefCount(), 2);
  EXPECT_EQ(lib_.MaterialCount(), 1);

  Material* shiny = nullptr;
  // Without a first texture, stage 0 is still made, untextured, so the environment stage stays at
  // index 1.
  ASSERT_EQ(lib_.CreateMaterial("SHINY", 0, 0, nullptr, "ENV", &shiny), 0);
  ASSERT_EQ(shiny->StageCount(), 2);
  EXPECT_EQ(shiny->Stages()[0].kind, kKindUntextured);
  EXPECT_EQ(shiny->Stages()[1].kind, kKindEnvironment);
  EXPECT_EQ(shiny->Stages()[1].name, "ENV");
  EXPECT_NE(shiny->Flags() & material_flags::kEnvironmentMapped, 0u);

  EXPECT_EQ(lib_.GetMaterial(1), shiny);
  EXPECT_EQ(lib_.GetMaterial(0x10001), shiny);  // only the low 16 bits count
  EXPECT_EQ(lib_.GetMaterial(2), nullptr);

  MaterialLibrary* made = nullptr;
  ASSERT_EQ(EngineCore::CreateMaterialLibrary(&made), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->MaterialCount(), 0);
  EXPECT_EQ(EngineCore::DestroyMaterialLibrary(made), 0);
  EXPECT_EQ(EngineCore::CreateMaterialLibrary(nullptr), -1);
}

// In these rows a textured frame starts from load flags 0x4 and each property adds its bit: keyed
// gives 0x804, mip mode 8 0x2004, mip mode 4 0x4004. A rendered reflection map has 0x40008,
// without the 0x4. With a mip mode the frame gets the stage's count plus one: a record's 2 gives
// 3, while 0 in mode 8 is read as -1 and gives 0. Without a mode the frame gets 1, unless the
// loader reports its own count, which also marks the stage as mode 8.
TEST_F(MaterialLibraryTest, FrameLoadFlagsFollowTheStage) {
  struct Case {
    const char* what;
    uint32_t stageFlags;
    int32_t mipLevels;
    uint32_t kind;
    int stageSwitch;
    int reportedMips;
    uint32_t wantLoadFlags;
    int32_t wantMip;
    uint32_t wantStageFlags;
    uint32_t wantFrameFlags;
  };
  const Case cases[] = {
      {"plain", 0, 1, kKindPlain, 1, 0, 0x4, 1, 0, 0},
      {"keyed", stage_flags::kKeyed, 1, kKindPlain, 1, 0, 0x804, 1, stage_flags::kKeyed, 0},
      {"mip mode 8", stage_flags::kMipMode8, 2, kKindPlain, 1, 0, 0x2004, 3, stage_flags::kMipMode8, 0},
      {"mip mode 8, all levels", stage_flags::kMipMode8, 0, kKindPlain, 1, 0, 0x2004, 0, stage_flags::kMipMode8, 0},
      {"mip mode 4", stage_flags::kMipMode4, 0, kKindPlain, 1, 0, 0x4004, 1, stage_flags::kMipMode4, 0},
      {"mipmapping off", stage_flags::kMipMode8, 2, kKindPlain, 0, 0, 0x4, 1, 0, 0},
      {"alpha format kind", 0, 1, kKindCoordReset, 1, 0, 0x800004, 1, 0, 0},
      {"passed to frames", stage_flags::kPassedToFrames, 1, kKindPlain, 1, 0, 0x4, 1, stage_flags::kPassedToFrames,
       stage_flags::kPassedToFrames},
      {"levels from the file mark mode 8", 0, 1, kKindPlain, 1, 5, 0x4, 5, stage_flags::kMipMode8, 0},
      {"rendered reflection map", 0, 1, kKindEnvironment | kKindRenderTarget, 1, 0, 0x40008, 1,
       stage_flags::kRenderTarget | stage_flags::kTargetRequested, stage_flags::kRenderTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialLibrary lib;
    ReflectionMapperList mappers;
    lib.SetReflectionMappers(&mappers);
    // With the switch at 0 the stage loses its mip mode flag and loads as a plain one. The switch
    // belongs to EngineCore, not to the library made for the row, so each row sets it.
    EngineCore::SetStageSwitch(c.stageSwitch);
    // Assigned in place, because the engine holds the address given in SetUp. This also clears the
    // names, flags and counters recorded for the row before.
    loader_ = FakeLoader();
    loader_.files = {"T.DDS"};
    loader_.reportedMipLevels = c.reportedMips;
    MaterialDesc m = TexturedMaterial("M", "T");
    m.stages[0].flags = c.stageFlags;
    m.stages[0].mipLevels = c.mipLevels;
    m.stages[0].kind = c.kind;
    ByteWriter w;
    WriteMaterialRun(w, {m}, kVersion420);
    ByteReader r(w.Bytes().data(), w.Size());
    ASSERT_EQ(lib.ReadRecords(r, 1, kVersion420), 0);
    Material* got = lib.GetMaterial(0);
    ASSERT_EQ(got->LoadTextures(-1), 0);
    ASSERT_EQ(loader_.loadFlags.size(), 1u);
    EXPECT_EQ(loader_.loadFlags[0], c.wantLoadFlags);
    const StageFrame& frame = got->Stages()[0].frames->frames[0];
    EXPECT_EQ(frame.mipLevels, c.wantMip);
    EXPECT_EQ(frame.flags, c.wantFrameFlags);
    EXPECT_EQ(got->Stages()[0].flags, c.wantStageFlags);
    const bool rendered = (c.kind & kKindRenderTarget) != 0;
    EXPECT_EQ(loader_.spareReleases, rendered ? 1 : 0);
    EXPECT_EQ(mappers.Count(), rendered ? 1 : 0);
  }
  EngineCore::SetStageSwitch(1);
}

// A mapper needs an environment stage that is also a render target; the two refusals check these
// in turn. `views` ends with a single entry, so the refused calls did not reach the view maker.
TEST_F(MaterialLibraryTest, ReflectionMapperSetUp) {
  ReflectionMapperList mappers;
  std::vector<std::string> views;
  mappers.SetViewMaker([&views](const ReflectionViewSetup& s) {
    views.push_back(std::string(s.name) + " " + std::to_string(s.nearClip) + " " + std::to_string(s.farClip));
    return nullptr;
  });
  Material* none = nullptr;
  ASSERT_EQ(lib_.CreateMaterial("NONE", 0, 0, "T", nullptr, &none), 0);
  EXPECT_EQ(mappers.Add(2, none), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "No reflection map stages in material");
  Material* env = nullptr;
  ASSERT_EQ(lib_.CreateMaterial("ENV", 0, 0, "T", "SKY", &env), 0);
  EXPECT_EQ(mappers.Add(2, env), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Reflection mapper requires render target");
  EXPECT_EQ(mappers.Count(), 0);

  loader_.files = {"T.DDS", "SKY.DDS"};
  // The kind is changed before loading, since LoadTextures is what adds the mapper for such a
  // stage. The kind 2 checked below comes from the library's own call; the calls with 2 above were
  // refused.
  env->Stages()[1].kind |= kKindRenderTarget;
  lib_.SetReflectionMappers(&mappers);
  ASSERT_EQ(env->LoadTextures(-1), 0);
  ASSERT_EQ(mappers.Count(), 1);
  EXPECT_EQ(mappers.Mappers()[0].kind, 2);
  EXPECT_EQ(mappers.Mappers()[0].frames, env->Stages()[1].frames);
  EXPECT_EQ(views, std::vector<std::string>{"REFVIEW 1.000000 1000.000000"});
}

TEST_F(MaterialLibraryTest, LookupsLevelsAnimationAndStageChanges) {
  loader_.files = {"ROAD.BMP", "GRASS.BMP", "FIRE00.DDS", "FIRE01.DDS", "DIRT.TGA"};
  MaterialDesc fire = TexturedMaterial("FIRE", "FIRE");
  fire.stages[0].frameCount = 2;
  fire.stages[0].sequence = {0, 1};
  MaterialDesc shiny = TexturedMaterial("SHINY", "ROAD");
  shiny.flags = material_flags::kReflectionLevel;
  shiny.reflectionLevel = 0.5f;
  MaterialDesc shiny2 = shiny;
  shiny2.name = "SHINY2";
  MaterialDesc twoStages = TexturedMaterial("TWO", "ROAD");
  // Both stages use ROAD, as do SHINY and SHINY2, so the array keeps other holders when stage 1
  // changes below and `road` can still be read.
  twoStages.stages.push_back(twoStages.stages[0]);
  std::vector<Material*> m = Add({fire, shiny, shiny2, twoStages});
  int calls = 0;
  ASSERT_EQ(lib_.LoadAllTextures([&calls] { ++calls; }), 0);
  EXPECT_EQ(calls, 4);

  EXPECT_NE(m[0]->Flags() & material_flags::kAnimated, 0u);
  EXPECT_EQ(lib_.AnimatedMaterials(), std::vector<Material*>{m[0]});
  ASSERT_NE(m[1]->LevelRecord(), nullptr);
  EXPECT_EQ(m[1]->LevelRecord(), m[2]->LevelRecord());
  EXPECT_EQ(lib_.LevelCount(), 1);

  // Names with an extension compare without extensions; names without one compare whole.
  EXPECT_EQ(lib_.FindTexture("road.tga"), &m[1]->Stages()[0].frames->frames[0]);
  EXPECT_EQ(lib_.FindTexture("ROAD"), nullptr);
  // The name matches the second frame, FIRE01, but the result is the first frame of its array.
  EXPECT_EQ(lib_.FindTexture("fire01.x"), &m[0]->Stages()[0].frames->frames[0]);

  // The lowest set bit chooses the stage; the old array loses a reference.
  TextureFrameArray* road = m[3]->Stages()[1].frames;
  const int before = road->refCount;
  // 0x6 has bits 1 and 2 set; the lowest is 1, so stage 1 changes and stage 0 keeps ROAD.
  ASSERT_EQ(m[3]->SetStageTexture(0x6, "dirt.tga"), 0);
  EXPECT_EQ(road->refCount, before - 1);
  EXPECT_EQ(m[3]->Stages()[1].name, "DIRT.TGA");
  EXPECT_EQ(m[3]->Stages()[1].frames->frames[0].name, "DIRT.TGA");
  ASSERT_EQ(m[3]->SetStageTexture(0, "grass"), 0);
  EXPECT_EQ(m[3]->Stages()[0].frames->key, "GRASS.BMP");
  EXPECT_EQ(m[3]->SetStageTexture(0x4, "grass"), -1);  // no stage 2
  EXPECT_EQ(m[3]->SetStageTexture(0x2, "nothing"), -1);

  // Statistics sum the counters of loaded materials and clear them.
  m[0]->primitives[0] = 10;
  m[1]->primitives[1] = 3;
  lib_.CollectStats();
  EXPECT_EQ(lib_.stats[0], 10);
  EXPECT_EQ(lib_.stats[1], 3);
  EXPECT_EQ(m[0]->primitives[0], 0);
}

TEST_F(MaterialLibraryTest, MovieStagesShareBlankFrames) {
  MaterialDesc m = TexturedMaterial("TV", "INTRO.BIK");
  m.stages[0].kind = kKindMovie;
  std::vector<Material*> got = Add({m, [&m] {
    MaterialDesc other = m;
    other.name = "TV2";
    return other;
  }()});
  EXPECT_EQ(got[0]->LoadTextures(-1), -1);  // no movie support
  loader_.movies = true;
  loader_.tried.clear();
  ASSERT_EQ(got[0]->LoadTextures(-1), 0);
  ASSERT_EQ(got[1]->LoadTextures(-1), 0);
  // The movie is opened first because its size, 64 by 32, sets the size of the blank frame. The
  // second stage opens the movie as well but shares the frame already made, so no second blank is
  // asked for.
  EXPECT_EQ(loader_.tried, (std::vector<std::string>{"movie INTRO.BIK", "blank 64x32", "movie INTRO.BIK"}));
  EXPECT_EQ(got[0]->Stages()[0].frames, got[1]->Stages()[0].frames);
  EXPECT_EQ(got[0]->Stages()[0].frames->refCount, 2);
}

TEST_F(MaterialLibraryTest, ColoursAndStageObjects) {
  Material* m = Add({TexturedMaterial("C", "T")})[0];
  m->SetColor(2, 0xFF8000);
  m->SetColorAlpha(2, 128);
  // 0xFF8000 holds red 0xFF, green 0x80 and blue 0: red becomes 1.0 and green 128 / 255, about
  // 0.50196. Alpha is set by its own call, and both 128 and 255 must come back unchanged.
  EXPECT_FLOAT_EQ(m->GetColor(2).x, 1.0f);
  EXPECT_NEAR(m->GetColor(2).y, 0.50196f, 1e-5);
  EXPECT_EQ(m->GetColorAlpha(2), 128);
  m->SetColorAlpha(2, 255);
  EXPECT_EQ(m->GetColorAlpha(2), 255);
  m->SetColor(5, 0);  // no colour 5
  EXPECT_EQ(m->GetColorAlpha(5), 0);
  // Converting a NaN to an integer is undefined in C++, so such an alpha has to be caught first
  // and read as 0.
  m->SetColorFloats(1, Vec4f(0, 0, 0, std::nanf("")));
  EXPECT_EQ(m->GetColorAlpha(1), 0);

  TextureFrameArray array;
  m->SetStageObject(&array, Material::kStageFrames);
  EXPECT_EQ(m->GetStageObject(Material::kStageFrames), &array);
  EXPECT_EQ(m->GetStageObject(Material::kStageMovie), nullptr);
  // `array` is a local of the test while the material lives on in lib_, so it must be detached
  // before the test returns.
  m->SetStageObject(nullptr, Material::kStageFrames);
  char name[3];
  m->GetName(name, sizeof(name));
  EXPECT_STREQ(name, "C");
}

}  // namespace
