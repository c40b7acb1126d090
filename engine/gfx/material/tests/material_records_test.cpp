// Reading material record runs: the record layout of both versions, what reading applies
// (blend pairs, stage kinds, animation and mip settings, alpha references, tags), duplicate
// names, damaged runs and standalone library files.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/core/tests/test_folder.h"
#include "engine/gfx/material/instance_tag.h"
#include "engine/gfx/material/material_library.h"
#include "engine/util/byte_io.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/material_writer.h"

namespace {

using namespace material_format;

// A given `count` is written as the number of records while the records themselves stay as they
// are; the damaged-run cases use this to make a run claim more than it holds.
std::vector<uint8_t> RunBytes(const std::vector<MaterialDesc>& materials, int version,
                         std::optional<uint32_t> count = std::nullopt) {
  ByteWriter w;
  WriteMaterialRun(w, materials, version, count);
  return w.Bytes();
}

// `consumed` is where the reader stopped, and it is set after a failed read as well.
int Read(MaterialLibrary& lib, const std::vector<uint8_t>& bytes, int version, uint32_t owner = 7,
         std::vector<Material*>* table = nullptr, size_t* consumed = nullptr) {
  ByteReader r(bytes.data(), bytes.size());
  const int result = lib.ReadRecords(r, owner, version, table);
  if (consumed != nullptr) *consumed = r.Position();
  return result;
}

class MaterialRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics); }
  void TearDown() override { EngineCore::Shutdown(); }
};

// The same material goes through both versions. The only expected difference is version420Word,
// which a version 410 record does not carry and which then reads as 0.
TEST_F(MaterialRecordsTest, ReadsEveryFieldOfBothVersions) {
  MaterialDesc m;
  m.name = "asphalt";
  m.flags = material_flags::kSecondClass;
  // Each component has its own value: colours[2][3] is 0.3 + 0.03 = 0.33. GetColor counts from 1,
  // so that value comes back as GetColor(3).w.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 4; ++k) m.colours[c][k] = 0.1f * (c + 1) + 0.01f * k;
  m.blendSource = 5;
  m.blendDestination = 6;
  m.reflectionLevel = 0.25f;
  MaterialStageDesc s;
  s.texture = "road.tga";
  s.flags = stage_flags::kMipMode8;
  s.mipLevels = 3;
  s.frameCount = 3;
  // The sequence may be longer than the frame count and may repeat a frame; each entry only has to
  // be below the 3 frames.
  s.sequence = {2, 0, 1, 1};
  s.animationFlags = 0x10;
  s.frameRate = 15;
  s.kind = kKindPlain;
  s.operation = 7;
  s.factorPercent = 50.0f;
  s.spareWord = 0x1234;
  s.offsetU = 0.5f;
  s.offsetV = 0.25f;
  s.scaleU = 2.0f;
  s.scaleV = 4.0f;
  s.colour = 0x123456;
  s.alphaLevel = 2;
  s.version420Word = 0xCAFE;
  m.stages = {s};

  for (int version : {kVersion410, kVersion420}) {
    SCOPED_TRACE(version);
    MaterialLibrary lib;
    const std::vector<uint8_t> bytes = RunBytes({m}, version);
    size_t consumed = 0;
    ASSERT_EQ(Read(lib, bytes, version, 7, nullptr, &consumed), 0);
    EXPECT_EQ(consumed, bytes.size());  // the run ends where the body would begin
    ASSERT_EQ(lib.MaterialCount(), 1);
    Material* got = lib.GetMaterial(0);
    EXPECT_EQ(got->Name(), "ASPHALT");
    EXPECT_EQ(got->Library(), &lib);
    EXPECT_EQ(got->Flags(), material_flags::kSecondClass | material_flags::kBlended | material_flags::kActive |
                                material_flags::kTexturesPending);
    for (int c = 1; c <= 4; ++c) EXPECT_FLOAT_EQ(got->GetColor(c).x, 0.1f * c);
    EXPECT_FLOAT_EQ(got->GetColor(3).w, 0.33f);
    // The source is in the low 16 bits and the destination in the high ones: 6 << 16 | 5 =
    // 0x60005.
    EXPECT_EQ(got->BlendPair(), 0x60005u);
    EXPECT_FLOAT_EQ(got->GetReflectionLevel(), 0.25f);
    EXPECT_EQ(lib.BlendedSecondClassCount(), 1);
    ASSERT_EQ(got->StageCount(), 1);
    const TextureStage& st = got->Stages()[0];
    EXPECT_EQ(st.name, "ROAD.TGA");
    EXPECT_EQ(st.flags, stage_flags::kMipMode8);
    EXPECT_EQ(st.mipLevels, 3);
    EXPECT_EQ(st.frameCount, 3);
    EXPECT_EQ(st.frameSequence, (std::vector<uint32_t>{2, 0, 1, 1}));
    EXPECT_EQ(st.animationFlags, 0x16u);
    EXPECT_EQ(st.frameRate, 15u);
    EXPECT_EQ(st.operation, 7u);
    EXPECT_EQ(st.textureFactor, 0x7F7F7F7Fu);  // truncate(50 x 2.55) = 127
    EXPECT_EQ(st.spareWord, 0x1234u);
    EXPECT_FLOAT_EQ(st.coordOffset.x, 0.5f);
    EXPECT_FLOAT_EQ(st.coordScale.y, 4.0f);
    EXPECT_EQ(st.colour, 0x123456u);
    EXPECT_EQ(st.alphaReference, 63u);
    EXPECT_EQ(st.version420Word, version == kVersion420 ? 0xCAFEu : 0u);
  }
}

// The edges of the record run, one table: what each record gives.
TEST_F(MaterialRecordsTest, RecordRunEdges) {
  struct Case {
    const char* what;
    MaterialDesc material;
    int version;
    // Checks on the one material read.
    void (*check)(const Material&);
  };
  auto stage = [](int frames, std::vector<uint32_t> seq, uint32_t animation) {
    MaterialStageDesc s;
    s.texture = "T";
    s.frameCount = frames;
    s.sequence = std::move(seq);
    s.animationFlags = animation;
    return s;
  };
  auto material = [](uint16_t src, uint16_t dst, std::vector<MaterialStageDesc> stages) {
    MaterialDesc m;
    m.name = "M";
    m.blendSource = src;
    m.blendDestination = dst;
    m.stages = std::move(stages);
    return m;
  };
  // Animation flags of 0x10 become 0x16, while 0x1 and 0x10000 are kept as they are; two frames
  // are enough for that, even with an empty sequence. A single frame has no animation fields in
  // the record, so the 0x10 given to the writer is lost and 0 is read. Blend values start as
  // source 2 and destination 1, the opaque pair, and a value of 9 or 0 leaves its half alone. So
  // (5, 0) becomes 5 with 1, 0x10005, which is no longer the opaque pair and blends.
  const Case cases[] = {
      {"two frames, empty sequence: flags and rate still follow", material(2, 1, {stage(2, {}, 0x10)}), kVersion420,
       [](const Material& m) {
         EXPECT_EQ(m.Stages()[0].SequenceLength(), 0);
         EXPECT_EQ(m.Stages()[0].animationFlags, 0x16u);
         EXPECT_EQ(m.Stages()[0].kind, kKindPlain);
       }},
      {"animation flags 0x1 stay", material(2, 1, {stage(4, {0, 1, 2, 3}, 0x1)}), kVersion410,
       [](const Material& m) { EXPECT_EQ(m.Stages()[0].animationFlags, 0x1u); }},
      {"animation flags 0x10000 stay", material(2, 1, {stage(2, {1}, 0x10000)}), kVersion410,
       [](const Material& m) { EXPECT_EQ(m.Stages()[0].animationFlags, 0x10000u); }},
      {"one frame: no sequence fields", material(2, 1, {stage(1, {}, 0x10)}), kVersion420,
       [](const Material& m) { EXPECT_EQ(m.Stages()[0].animationFlags, 0u); }},
      {"blend (2, 1) stays opaque", material(2, 1, {}), kVersion420,
       [](const Material& m) {
         EXPECT_EQ(m.Flags() & material_flags::kBlended, 0u);
         EXPECT_EQ(m.BlendPair(), 0x10002u);
       }},
      {"blend (5, 6) blends", material(5, 6, {}), kVersion420,
       [](const Material& m) {
         EXPECT_NE(m.Flags() & material_flags::kBlended, 0u);
         EXPECT_EQ(m.BlendPair(), 0x60005u);
       }},
      {"blend values 9 and 0 are ignored", material(9, 0, {}), kVersion420,
       [](const Material& m) {
         EXPECT_EQ(m.BlendPair(), 0x10002u);
         EXPECT_EQ(m.Flags() & material_flags::kBlended, 0u);
       }},
      {"one value taken, one ignored", material(5, 0, {}), kVersion410,
       [](const Material& m) {
         EXPECT_EQ(m.BlendPair(), 0x10005u);
         EXPECT_NE(m.Flags() & material_flags::kBlended, 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialLibrary lib;
    ASSERT_EQ(Read(lib, RunBytes({c.material}, c.version), c.version), 0);
    ASSERT_EQ(lib.MaterialCount(), 1);
    c.check(*lib.GetMaterial(0));
  }

  // No materials at all: an empty library and success.
  MaterialLibrary empty;
  // A run with a count of 0 is valid; a run without even a count is refused, as the damaged runs
  // show.
  EXPECT_EQ(Read(empty, RunBytes({}, kVersion420), kVersion420), 0);
  EXPECT_EQ(empty.MaterialCount(), 0);
}

TEST_F(MaterialRecordsTest, StageKindsApplyTheirSettings) {
  struct Case {
    uint32_t kind;
    uint32_t operation;
    bool coordsReset;
    bool environmentFlag;
  };
  // Each record carries operation 9, offset 0.5 and scale 3, so a result of 9 means the kind left
  // the operation alone. Only the plain kind does; the untextured one sets 4 but keeps the
  // coordinates, and the rest also reset them to offset 0 and scale 1. The render-target bit
  // changes neither the operation nor the reset.
  const Case cases[] = {
      {kKindPlain, 9, false, false},          {kKindCoordReset, 4, true, false},
      {kKindEnvironment, 2, true, true},      {kKindReplace, 5, true, false},
      {kKindMovie, 4, true, false},           {kKindUntextured, 4, false, false},
      {kKindEnvironment | kKindRenderTarget, 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    MaterialDesc m;
    m.name = "K";
    MaterialStageDesc s;
    s.kind = c.kind;
    s.operation = 9;
    s.offsetU = 0.5f;
    s.scaleV = 3.0f;
    m.stages = {s};
    MaterialLibrary lib;
    ASSERT_EQ(Read(lib, RunBytes({m}, kVersion420), kVersion420), 0);
    const Material& got = *lib.GetMaterial(0);
    const TextureStage& st = got.Stages()[0];
    EXPECT_EQ(st.kind, c.kind);
    EXPECT_EQ(st.operation, c.operation);
    EXPECT_FLOAT_EQ(st.coordOffset.x, c.coordsReset ? 0.0f : 0.5f);
    EXPECT_FLOAT_EQ(st.coordScale.y, c.coordsReset ? 1.0f : 3.0f);
    EXPECT_EQ((got.Flags() & material_flags::kEnvironmentMapped) != 0, c.environmentFlag);
  }
}

TEST_F(MaterialRecordsTest, StageSettingsReadFromTheRecord) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t mipLevels;
    float factor;
    uint32_t alphaLevel;
    uint32_t wantFlags;
    int32_t wantMip;
    uint32_t wantFactor;
    uint32_t wantAlphaRef;
  };
  // The mip count is kept in modes 8 and 4, except that mode 8 turns 0 into -1 for all levels;
  // without a mode, 7 becomes 1. The factor is percent times 2.55, cut to a whole number and
  // copied into four bytes: 10 gives 25.5, then 25, 0x19. It is held between 0 and 255, so 1e30
  // gives 0xFF and -50 gives 0. Alpha levels 0, 1, 2 and 3 give 191, 127, 63 and 0, and the larger
  // values 4 and 255 are treated as level 0.
  const Case cases[] = {
      {"mode 8 keeps its count", stage_flags::kMipMode8, 4, 100.0f, 0, stage_flags::kMipMode8, 4, 0xFFFFFFFF, 191},
      {"mode 8 below 1 means all", stage_flags::kMipMode8, 0, 0.0f, 1, stage_flags::kMipMode8, -1, 0, 127},
      {"mode 4 keeps its count", stage_flags::kMipMode4, 0, 10.0f, 2, stage_flags::kMipMode4, 0, 0x19191919, 63},
      {"no mode: one level", 0, 7, 99.9f, 3, 0, 1, 0xFEFEFEFE, 0},
      {"private copy dropped, marking kept", stage_flags::kPrivateCopy | stage_flags::kMarksMaterial, 1, 100.0f, 4,
       stage_flags::kMarksMaterial, 1, 0xFFFFFFFF, 191},
      {"factor out of range held", 0, 1, 1e30f, 255, 0, 1, 0xFFFFFFFF, 191},
      {"negative factor held", 0, 1, -50.0f, 0, 0, 1, 0, 191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialDesc m;
    m.name = "S";
    MaterialStageDesc s;
    s.flags = c.flags;
    s.mipLevels = c.mipLevels;
    s.factorPercent = c.factor;
    s.alphaLevel = c.alphaLevel;
    m.stages = {s};
    MaterialLibrary lib;
    ASSERT_EQ(Read(lib, RunBytes({m}, kVersion410), kVersion410), 0);
    const Material& got = *lib.GetMaterial(0);
    const TextureStage& st = got.Stages()[0];
    // A record cannot ask for a private copy: the flag is gone after reading and has to be set on
    // the stage afterwards.
    EXPECT_EQ(st.flags, c.wantFlags);
    EXPECT_EQ(st.mipLevels, c.wantMip);
    EXPECT_EQ(st.textureFactor, c.wantFactor);
    EXPECT_EQ(st.alphaReference, c.wantAlphaRef);
    EXPECT_EQ((got.Flags() & material_flags::kMarkedStage) != 0, (c.flags & stage_flags::kMarksMaterial) != 0);
  }
}

TEST_F(MaterialRecordsTest, DuplicateNamesKeepTheFirstAndCountReferences) {
  MaterialDesc a = TexturedMaterial("A", "FIRST");
  MaterialDesc a2 = TexturedMaterial("A", "SECOND");
  MaterialDesc b = TexturedMaterial("B", "B");
  MaterialLibrary lib;
  std::vector<Material*> table;
  ASSERT_EQ(Read(lib, RunBytes({a, a2, b}, kVersion420), kVersion420, 1, &table), 0);
  ASSERT_EQ(lib.MaterialCount(), 2);
  // The table has one entry for each record, duplicates included, so record numbers stay valid as
  // indices although the library holds fewer materials.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0], table[1]);
  // The second A counts only as a reference; its texture SECOND is dropped.
  EXPECT_EQ(table[0]->Stages()[0].name, "FIRST");
  EXPECT_EQ(table[2]->Name(), "B");
  EXPECT_EQ(table[0]->RefCount(), 2);
  // A second run into the same library (another mesh) adds references, not materials.
  ASSERT_EQ(Read(lib, RunBytes({b}, kVersion420), kVersion420, 2, &table), 0);
  EXPECT_EQ(lib.MaterialCount(), 2);
  EXPECT_EQ(table[0]->RefCount(), 2);
  EXPECT_EQ(lib.OpaqueOtherCount(), 2);
}

TEST_F(MaterialRecordsTest, PerInstanceMaterialsCarryTheOwnersTag) {
  MaterialDesc car = TexturedMaterial("car", "LIVERY");
  car.flags = material_flags::kPerInstance;
  MaterialLibrary lib;
  ASSERT_EQ(Read(lib, RunBytes({car}, kVersion420), kVersion420, 11), 0);
  // The tag is made from the owner, so one record read for owners 11 and 12 gives two names and
  // two materials. Without the tag the second would be a duplicate, and both instances would share
  // one material.
  ASSERT_EQ(Read(lib, RunBytes({car}, kVersion420), kVersion420, 12), 0);
  ASSERT_EQ(lib.MaterialCount(), 2);  // one per instance
  const std::string first = lib.GetMaterial(0)->Name();
  const std::string second = lib.GetMaterial(1)->Name();
  EXPECT_EQ(first, "CAR" + MakeInstanceTag(11));
  EXPECT_EQ(second, "CAR" + MakeInstanceTag(12));
  EXPECT_NE(first, second);
  EXPECT_EQ(lib.GetMaterial(0)->InstanceTag(), MakeInstanceTag(11));
  // Lookups ignore the tag; exact lookups do not.
  EXPECT_EQ(lib.FindMaterial("car"), lib.GetMaterial(0));
  // Ignoring the tag does not mean matching a prefix: CA is not CAR with a tag.
  EXPECT_EQ(lib.FindMaterial("CA"), nullptr);
  EXPECT_EQ(lib.FindMaterialExact("CAR"), nullptr);
  EXPECT_EQ(lib.FindMaterialExact(second.c_str()), lib.GetMaterial(1));
  // The same owner read twice gives the same name: the second record is a duplicate.
  ASSERT_EQ(Read(lib, RunBytes({car}, kVersion420), kVersion420, 11), 0);
  EXPECT_EQ(lib.MaterialCount(), 2);
}

TEST_F(MaterialRecordsTest, InstanceTagsDifferAndStayInTheirRange) {
  EXPECT_NE(MakeInstanceTag(1), MakeInstanceTag(2));
  std::vector<std::string> seen;
  std::set<std::string> unique;
  // Four characters from '0' to '}' give 78 choices each, about 37 million tags, so 200000 owners
  // can all differ. A repeated tag would make two instances share a material.
  for (uint32_t id = 0; id < 200000; ++id) {
    const std::string tag = MakeInstanceTag(id);
    ASSERT_EQ(tag.size(), 4u);
    for (char c : tag) ASSERT_TRUE(c >= '0' && c <= '}') << tag;
    unique.insert(tag);
  }
  EXPECT_EQ(unique.size(), 200000u);
  const uint32_t a = NextInstanceIdentity();
  EXPECT_EQ(NextInstanceIdentity(), a + 1);
}

// Damaged runs are refused whole: nothing joins the library.
TEST_F(MaterialRecordsTest, DamagedRunsAreRefusedWithoutAddingAnything) {
  // The base record has two frames and a sequence, so the animation fields are present and can be
  // damaged one at a time.
  auto good = [] {
    MaterialDesc m = TexturedMaterial("GOOD", "T");
    m.stages[0].frameCount = 2;
    m.stages[0].sequence = {0, 1};
    return m;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int version;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b = RunBytes({good(), good()}, kVersion420);
    // The first record is complete; it must be held back all the same when the second breaks off.
    b.resize(b.size() - 3);
    cases.push_back({"truncated in the last record", b, kVersion420});
  }
  cases.push_back({"count beyond the bytes", RunBytes({good()}, kVersion420, 1000000), kVersion420});
  cases.push_back({"count 0xFFFFFFFF", RunBytes({good()}, kVersion420, 0xFFFFFFFFu), kVersion420});
  {
    MaterialDesc m = good();
    m.stages.assign(9, m.stages[0]);
    cases.push_back({"nine stages", RunBytes({m}, kVersion420), kVersion420});
  }
  {
    MaterialDesc m = good();
    m.stageCountOverride = 0x40000000u;
    cases.push_back({"huge stage count", RunBytes({m}, kVersion420), kVersion420});
  }
  {
    MaterialDesc m = good();
    m.stages[0].frameCount = 0;
    cases.push_back({"frame count 0", RunBytes({m}, kVersion420), kVersion420});
  }
  {
    MaterialDesc m = good();
    m.stages[0].frameCount = -5;
    cases.push_back({"negative frame count", RunBytes({m}, kVersion420), kVersion420});
  }
  {
    MaterialDesc m = good();
    // The count is positive here, so it is an upper limit on frames that this case meets.
    m.stages[0].frameCount = 100000;
    cases.push_back({"huge frame count", RunBytes({m}, kVersion420), kVersion420});
  }
  {
    MaterialDesc m = good();
    m.stages[0].sequenceLengthOverride = 0x3FFFFFFFu;
    cases.push_back({"sequence longer than the bytes", RunBytes({m}, kVersion420), kVersion420});
  }
  {
    MaterialDesc m = good();
    // Frame numbers start at 0, so with two frames 2 is the first invalid one.
    m.stages[0].sequence = {0, 2};
    cases.push_back({"frame number beyond the frame count", RunBytes({m}, kVersion420), kVersion420});
  }
  cases.push_back({"version neither 410 nor 420", RunBytes({good()}, 400), 400});
  cases.push_back({"no bytes at all", {}, kVersion420});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialLibrary lib;
    // A material is already there, so a refused run can be seen to change neither the count nor
    // the references of what the library held before.
    ASSERT_EQ(Read(lib, RunBytes({TexturedMaterial("KEPT", "K")}, kVersion420), kVersion420), 0);
    EXPECT_EQ(Read(lib, c.bytes, c.version), -1);
    EXPECT_EQ(lib.MaterialCount(), 1);
    EXPECT_EQ(lib.GetMaterial(0)->RefCount(), 1);
  }
}

TEST_F(MaterialRecordsTest, NamesFillingTheirFieldAreCut) {
  // The name field holds 32 characters. A name that fills it has no room for an ending zero, so it
  // has to end where the field does, and the 40 letters come back as 32 in upper case.
  MaterialDesc m = TexturedMaterial(std::string(40, 'n'), std::string(40, 't'));
  MaterialLibrary lib;
  ASSERT_EQ(Read(lib, RunBytes({m}, kVersion420), kVersion420), 0);
  EXPECT_EQ(lib.GetMaterial(0)->Name(), std::string(32, 'N'));
  EXPECT_EQ(lib.GetMaterial(0)->Stages()[0].name, std::string(32, 'T'));
}

TEST_F(MaterialRecordsTest, EightStagesAllGetTheirKinds) {
  MaterialDesc m;
  m.name = "EIGHT";
  // Eight stages is the most a record may have, nine being refused. The environment kind is on the
  // last one, so a pass that stopped early would miss both its operation and the material flag.
  for (int i = 0; i < 8; ++i) {
    MaterialStageDesc s;
    s.kind = i == 7 ? kKindEnvironment : kKindPlain;
    m.stages.push_back(s);
  }
  MaterialLibrary lib;
  ASSERT_EQ(Read(lib, RunBytes({m}, kVersion420), kVersion420), 0);
  EXPECT_EQ(lib.GetMaterial(0)->Stages()[7].operation, kOperationAdd);
  EXPECT_NE(lib.GetMaterial(0)->Flags() & material_flags::kEnvironmentMapped, 0u);
}

TEST_F(MaterialRecordsTest, StandaloneLibrariesLoadFromDiskAndArchives) {
  TestFolder dir;
  ASSERT_TRUE(dir.Write("libs/track.mat", BuildMaterialLibrary({TexturedMaterial("WALL", "WALL")})));
  MasWriter mas;
  mas.AddCompressed("CARS.MAT", BuildMaterialLibrary({TexturedMaterial("BODY", "BODY"), TexturedMaterial("GLASS", "")}));
  ASSERT_TRUE(dir.Write("data.mas", mas.Build()));
  EngineCore::AddSearchPath(dir.At("libs").c_str());
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, dir.At("data.mas").c_str()), 0);

  MaterialLibrary lib;
  // Lookups ignore case: libs/track.mat is asked for as TRACK.MAT, and CARS.MAT in the archive as
  // cars.mat.
  EXPECT_EQ(lib.LoadFile("TRACK.MAT"), 0);  // under the search path
  EXPECT_EQ(lib.LoadFile("cars.mat"), 0);   // in the archive, inflated
  // One from the disk file and two from the archive: loading adds to the library and replaces
  // nothing.
  EXPECT_EQ(lib.MaterialCount(), 3);
  EXPECT_NE(lib.FindMaterial("glass"), nullptr);
  EXPECT_EQ(lib.LoadFile(nullptr), 0);

  EXPECT_EQ(lib.LoadFile("missing.mat"), -1);
  EXPECT_EQ(EngineCore::LastErrorCode(), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Unable to locate material lib MISSING.MAT");

  // The length is given because the text holds zero bytes: taken as a plain C string it would end
  // after the first byte. Four bytes and five letters make 9.
  ASSERT_TRUE(dir.Write("libs/bad.mat", std::string("\x05\x00\x00\x00short", 9)));
  // The file was written after the search path had already been looked through, so cached results
  // are dropped before the next lookup.
  EngineCore::FlushFileCache();
  EXPECT_EQ(lib.LoadFile("bad.mat"), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Error reading material lib BAD.MAT");
  // Neither failed load took anything away or left part of a library behind.
  EXPECT_EQ(lib.MaterialCount(), 3);
}

}  // namespace
