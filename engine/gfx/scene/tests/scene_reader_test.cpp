// The scene-file reader: views, lights, groups, the top-level keys, INSTANCE blocks as the
// builder receives them, VISGROUPS, includes and where files are found.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/tests/test_folder.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/scene/scene_instance_block.h"
#include "engine/gfx/scene/scene_reader.h"
#include "engine/gfx/texture/tests/texture_fixture.h"
#include "engine/gfx/view/view.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"

namespace {

// Keeps copies of the blocks handed to it.
class RecordingBuilder : public SceneInstanceBuilder {
 public:
  // Records the block before deciding on the result, so a block that is made to fail still appears
  // in names and kept. What is stored is text, so the expectations do not depend on how long the
  // reader keeps the block and its steps.
  int Build(Scene&, const SceneInstanceBlock& block) override {
    names.push_back(block.name);
    kept.push_back(Describe(block));
    return failOn == block.name ? -1 : 0;
  }
  // A compact text of a block's steps, children in brackets.
  static std::string Describe(const SceneInstanceBlock& b) {
    // Name first, then the steps in the order they were collected, so a test comparing this string
    // also checks order. Child blocks are described by recursion.
    std::string s = b.name + ":";
    for (const SceneInstanceStep& step : b.steps) {
      char buf[128];
      switch (step.kind) {
        case SceneInstanceStep::kMeshFile: s += " mesh " + step.text; break;
        case SceneInstanceStep::kZBias: s += " zbias " + std::to_string(step.number); break;
        case SceneInstanceStep::kLodRange:
          std::snprintf(buf, sizeof(buf), " lod %g %g", step.values[0], step.values[1]);
          s += buf;
          break;
        // The mesh-side kinds share one label and differ only in their bits; set and clear are
        // printed in hex, so a set value of 0x100 reads "+100".
        case SceneInstanceStep::kMeshFlags:
        case SceneInstanceStep::kInstanceFlags:
        case SceneInstanceStep::kShadowReceiver:
        case SceneInstanceStep::kReflector:
          std::snprintf(buf, sizeof(buf), " %s +%x -%x",
                        step.kind == SceneInstanceStep::kInstanceFlags ? "inst" : "meshflags", step.set, step.clear);
          s += buf;
          break;
        case SceneInstanceStep::kChild: s += " [" + Describe(*step.child) + "]"; break;
        case SceneInstanceStep::kAnimFile: s += " anim " + step.text + (step.flag ? " start" : ""); break;
        case SceneInstanceStep::kResponse: s += " response " + step.text + "," + step.text2; break;
        // A kind without its own case still leaves a mark with its number, so an unexpected step
        // breaks the comparison instead of going unnoticed.
        default: s += " step" + std::to_string(step.kind); break;
      }
    }
    return s;
  }
  std::vector<std::string> names;
  std::vector<std::string> kept;
  // Name of the block for which Build returns -1, compared in the upper-case form the reader hands
  // over.
  std::string failOn;
};

// Fixture giving each test its own folder, builder and scene. Screen size, error state and
// visgroup mask belong to the process, not to the scene, so they are set or put back around each
// test.
class SceneReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A known screen size turns the fractions in SIZE and CENTER into pixel counts the tests can
    // state exactly.
    View::SetScreenSize(1024, 768);
    EngineCore::ResetError();
    scene.SetInstanceBuilder(&builder);
  }
  void TearDown() override {
    View::SetScreenSize(640, 480);
    // VisGroupsDiscardABlockWithItsNestedBlocks changes this mask; left in place, it could make
    // later tests lose blocks.
    EngineCore::SetLoadVisGroupMask(0xFFFFFFFFu, 1);
  }
  // Writes the text as a scene file and reads it into the scene.
  int Read(const std::string& text, const std::string& name = "TEST.SCN") {
    folder.Write(name, text);
    // Several tests rewrite the same file name; the flush makes the reader see the new text and
    // not something remembered from before.
    EngineCore::FlushFileCache();
    return scene.ReadSceneFile(folder.At(name).c_str());
  }

  // Members are destroyed in reverse order: the scene goes first, while the builder it was given
  // and the folder its files came from still exist.
  TestFolder folder;
  RecordingBuilder builder;
  Scene scene;
};

TEST_F(SceneReaderTest, ViewPlacementSizeAndDefaults) {
  ASSERT_EQ(Read("VIEW=MainView\n"
                 "SIZE=(0.5, 1.0) CENTER=(0.5,0.5)\n"
                 "FOV=(90,75) CLIPPLANES=(2.0,5000.0)\n"
                 "COLOR=(10,20,30) CLEAR=TRUE\n"
                 "}\n"
                 "VIEW=Plain\n"
                 "}\n"),
            0);
  // Names are stored in upper case, so MainView in the file is looked up as MAINVIEW.
  View* v = scene.FindView("MAINVIEW");
  ASSERT_NE(v, nullptr);
  int left, top, width, height;
  v->GetViewport(&left, &top, &width, &height);
  // 0.5 * 1024 = 512 wide and 1.0 * 768 high. CENTER is the middle of the rectangle, so left = 512
  // - 512/2 = 256 and top = 384 - 768/2 = 0.
  EXPECT_EQ(width, 512);
  EXPECT_EQ(height, 768);
  EXPECT_EQ(left, 256);
  EXPECT_EQ(top, 0);
  float h, vv;
  v->GetFieldOfView(&h, &vv);
  // Compared exactly on purpose: kSceneDegree is slightly larger than pi/180, so 90 degrees gives
  // 1.5708897 and not 1.5707963. Replacing it with the precise constant would change the loaded
  // views.
  EXPECT_EQ(h, 1.5708897f);
  EXPECT_EQ(90.0f * kSceneDegree, 1.5708897f);
  EXPECT_EQ(75.0f * kSceneDegree, 1.3090748f);
  EXPECT_EQ(v->NearClip(), 2.0f);
  EXPECT_EQ(v->FarClip(), 5000.0f);
  // Packed with red highest: 10, 20, 30 are 0x0A, 0x14, 0x1E.
  EXPECT_EQ(v->Color(), 0x0A141Eu);
  EXPECT_NE(v->Flags() & view_flags::kClear, 0u);

  // Without FOV, CLIPPLANES or CLEAR the view keeps its own defaults and is not cleared;
  // SIZE and CENTER default to nothing.
  View* p = scene.FindView("PLAIN");
  ASSERT_NE(p, nullptr);
  p->GetFieldOfView(&h, &vv);
  EXPECT_EQ(h, View::kDefaultFovX);
  EXPECT_EQ(p->NearClip(), View::kDefaultNear);
  EXPECT_EQ(p->FarClip(), View::kDefaultFar);
  EXPECT_EQ(p->Color(), View::kDefaultColour);
  EXPECT_EQ(p->Flags() & view_flags::kClear, 0u);
  p->GetViewport(&left, &top, &width, &height);
  EXPECT_EQ(width, 0);
  // Top-level views are chained in file order.
  EXPECT_EQ(scene.GetFirstView(), v);
  EXPECT_EQ(v->Next(), p);
}

TEST_F(SceneReaderTest, DirAndOrientGiveTheSameCamera) {
  ASSERT_EQ(Read("VIEW=ByDir\nPOS=(10,5,-20) DIR=(0.3,-0.2,1.0)\n}\n"), 0);
  View* byDir = scene.FindView("BYDIR");
  ASSERT_NE(byDir, nullptr);
  // With DIR, POS is the eye itself, whereas ORIENT expects it negated; the two files below
  // therefore give opposite signs for the same camera.
  EXPECT_EQ(byDir->EyePosition(), (Vec3f{10, 5, -20}));
  float a, b, c;
  byDir->GetOrientation(&a, &b, &c);
  char text[256];
  // ORIENT takes POS as given: the stored position, which is the eye negated.
  std::snprintf(text, sizeof(text), "VIEW=ByAngles\nPOS=(-10,-5,20) ORIENT=(%.9g,%.9g,%.9g)\n}\n", a, b, c);
  ASSERT_EQ(Read(text, "ANGLES.SCN"), 0);
  View* byAngles = scene.FindView("BYANGLES");
  ASSERT_NE(byAngles, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(byDir->ViewMatrix()[i], byAngles->ViewMatrix()[i], 1e-5f) << i;
  // The camera looks along -DIR: DIR points from what it shows back to the eye.
  const Vec3f d = Normalized(Vec3f{0.3f, -0.2f, 1.0f});
  // The third column holds the negated unit direction: (0.3, -0.2, 1.0) has length about 1.063, so
  // the column is about (-0.282, 0.188, -0.941).
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(byDir->ViewMatrix()(r, 2), -d[r], 1e-5f) << r;

  // The later of ORIENT and DIR in a block decides.
  ASSERT_EQ(Read("VIEW=Later\nPOS=(1,2,3) DIR=(0,0,1)\nORIENT=(0,0,0)\n}\n", "LATER.SCN"), 0);
  // ORIENT came last, so POS is stored as written. Had DIR decided, the stored position would be
  // the negated eye, (-1, -2, -3).
  EXPECT_EQ(scene.FindView("LATER")->StoredPosition(), (Vec3f{1, 2, 3}));
}

TEST_F(SceneReaderTest, NestedViewBecomesAChild) {
  // A closing brace ends the innermost open block: the first one ends Inner, the second Outer, and
  // Next is again at the top level.
  ASSERT_EQ(Read("VIEW=Outer\nVIEW=Inner\nPOS=(1,1,1)\n}\nCOLOR=(1,2,3)\n}\nVIEW=Next\n}\n"), 0);
  View* outer = scene.FindView("OUTER");
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(outer->FirstChild(), nullptr);
  EXPECT_EQ(outer->FirstChild()->Name(), "INNER");
  EXPECT_EQ(scene.FindView("INNER"), outer->FirstChild());
  EXPECT_EQ(outer->Color(), 0x010203u) << "keys after the nested block are the outer view's";
  // The child hangs below Outer and does not enter the chain of top-level views, so Next follows
  // directly.
  EXPECT_EQ(outer->Next(), scene.FindView("NEXT"));
}

TEST_F(SceneReaderTest, BackgroundPictures) {
  TextureFixture device;  // pictures load in the display's format
  ASSERT_TRUE(folder.Write("SKY.BMP", WriteBmp(ArgbPicture(8, 8, 0xFF3366CCu), 24)));
  ASSERT_EQ(Read("VIEW=Sky\nSIZE=(1.0,1.0) BGMAP=" + folder.At("sky.bmp") + "\n}\n"), 0);
  View* v = scene.FindView("SKY");
  ASSERT_NE(v, nullptr);
  EXPECT_NE(v->BackgroundTexture(), nullptr);
  // A picture that does not load fails the file; the view is not kept.
  EXPECT_EQ(Read("VIEW=Broken\nBGMAP=NOSUCH.BMP\n}\n", "BROKEN.SCN"), -1);
  EXPECT_EQ(scene.FindView("BROKEN"), nullptr);
}

TEST_F(SceneReaderTest, LightBlocks) {
  ASSERT_EQ(Read("LIGHT=Sun\nTYPE=DIRECTIONAL\nDIR=(0,-3,4) CASTSHADOW=FALSE\nCOLOR=(255,128,0)\n"
                 "INTENSITY=(0.5)\n}\n"
                 "LIGHT=Lamp\nTYPE=STATICOMNI\nPOS=(1,2,3) RANGE=(7,40)\nACTIVE=FALSE\n}\n"
                 "LIGHT=Box\nTYPE=VOLUME\nPOS=(4,5,6) CASTSHADOW=TRUE\nPLANE0=(1,0,0,5)\nPLANE5=(0,0,-1,2)\n}\n"
                 "LIGHT=Odd\nTYPE=SPOT\nACTIVE=MAYBE\n}\n"),
            0);
  Light* sun = scene.FindLight("SUN");
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->Type(), light_flags::kDirectional);
  EXPECT_NE(sun->Flags() & light_flags::kCastsShadows, 0u) << "a directional light always casts";
  // DIR is normalized on reading: (0, -3, 4) has length 5, which gives (0, -0.6, 0.8).
  EXPECT_FLOAT_EQ(sun->Direction().y, -0.6f);
  EXPECT_FLOAT_EQ(sun->Direction().z, 0.8f);
  // The colour went in before the intensity, so it is not scaled by it.
  EXPECT_FLOAT_EQ(sun->Slot(2)->colour.x, 1.0f);
  EXPECT_FLOAT_EQ(sun->Slot(2)->colour.y, 128 * Light::kByteToUnit);
  // A single INTENSITY value goes to slots 1 to 3 alike.
  for (int s = 1; s <= 3; ++s) EXPECT_EQ(sun->Slot(s)->intensity, 0.5f);

  Light* lamp = scene.FindLight("LAMP");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->Type(), light_flags::kStaticOmni);
  EXPECT_EQ(lamp->Position(), (Vec3f{1, 2, 3}));
  // Of the two RANGE values, 7 and 40, it is the second that Range() returns.
  EXPECT_EQ(lamp->Range(), 40.0f);
  EXPECT_EQ(lamp->Flags() & light_flags::kActive, 0u);
  EXPECT_FLOAT_EQ(lamp->Slot(2)->colour.x, 0.0f) << "no COLOR: black";

  Light* box = scene.FindLight("BOX");
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->Flags() & light_flags::kCastsShadows, 0u);
  EXPECT_EQ(box->Plane(0), (Vec4f{1, 0, 0, -5})) << "stored with -d";
  EXPECT_EQ(box->Plane(5), (Vec4f{0, 0, -1, -2}));
  EXPECT_EQ(box->Position(), (Vec3f{4, 5, 6}));

  // An unknown TYPE makes a light of kind 0 that no list holds; ACTIVE=MAYBE leaves it on.
  EXPECT_EQ(scene.FindLight("ODD"), nullptr);
  // Listed lights keep file order, and an index past the last one gives null.
  EXPECT_EQ(scene.GetLight(0), sun);
  EXPECT_EQ(scene.GetLight(1), lamp);
  EXPECT_EQ(scene.GetLight(2), box);
  EXPECT_EQ(scene.GetLight(3), nullptr);
  // Three lights are listed but the work table has two entries, so its size must not be taken for
  // the light count.
  EXPECT_EQ(scene.LightWorkTable().size(), 2u);
}

TEST_F(SceneReaderTest, GroupsAndTopLevelKeys) {
  // The method is recognised although extra text follows LINKSINGLE. Inside a GROUP block,
  // INSTANCE and LIGHT are references by name: they open no block and need no closing brace.
  ASSERT_EQ(Read("GROUPMETHOD=LINKSINGLE_PLEASE\n"
                 "AMBIENTCOLOR=(51,102,255) FOGMODE=EXP2\nFOGCOLOR=(1,2,3)\nFOGIN=(10) FOGOUT=(900)\n"
                 "FOGDENSITY=(3)\n"
                 "GROUP=StraightAwayGroupName\nTYPE=STORAGE\nINSTANCE=Wall_With_A_Long_Name_0123456789\n"
                 "LIGHT=Sun LINK=Pits\nADJACENT=Turn1\nADJACENT=Turn1\n}\n"
                 "GROUP=Pits\nTYPE=OTHER\n}\n"),
            0);
  EXPECT_NE(scene.flags & scene_flags::kGroupLinkSingle, 0u);
  EXPECT_EQ(scene.flags & scene_flags::kGroupDynamic, 0u);
  // Colour bytes become fractions of 255: 51 / 255 = 0.2 and 255 / 255 = 1.
  EXPECT_FLOAT_EQ(scene.AmbientColor().x, 0.2f);
  EXPECT_FLOAT_EQ(scene.AmbientColor().z, 1.0f);
  EXPECT_EQ(scene.FogMode(), fog_modes::kExp2);
  int r, g, b;
  scene.GetFogColor(&r, &g, &b);
  EXPECT_EQ(r * 100 + g * 10 + b, 123);
  float start, end, density;
  scene.GetFogRange(&start, &end);
  scene.GetFogDensity(&density);
  EXPECT_EQ(start, 10.0f);
  EXPECT_EQ(end, 900.0f);
  EXPECT_EQ(density, 3.0f) << "the file's values go in without the setters' checks";

  ASSERT_EQ(scene.Groups().size(), 2u);
  Group* first = scene.Groups()[0];
  // Group names are cut to 15 characters.
  EXPECT_EQ(first->Name(), "STRAIGHTAWAYGRO");
  EXPECT_EQ(first->Kind(), Group::kStorage);
  ASSERT_EQ(first->InstanceNames().size(), 1u);
  // Instance names are cut to 31 characters; this one has 32, so its final 9 is lost.
  EXPECT_EQ(first->InstanceNames()[0].name, "WALL_WITH_A_LONG_NAME_012345678");
  ASSERT_EQ(first->LightNames().size(), 1u);
  EXPECT_EQ(first->LightNames()[0].name, "SUN");
  ASSERT_EQ(first->Links().size(), 1u);
  EXPECT_EQ(first->Links()[0].name, "PITS");
  EXPECT_EQ(first->Adjacent().size(), 2u) << "a name given twice gives two nodes";
  EXPECT_EQ(scene.Groups()[1]->Kind(), 0u);
  // Reading stores only names, since a link may point to a group further down, as Pits does here.
  // Pointers are filled in afterwards, and a name with no group, such as TURN1, keeps a null
  // pointer.
  first->ResolveLinks();
  first->ResolveAdjacent();
  EXPECT_EQ(first->Links()[0].group, scene.Groups()[1]);
  EXPECT_EQ(first->Adjacent()[0].group, nullptr);
}

TEST_F(SceneReaderTest, InstanceBlocksReachTheBuilderInFileOrder) {
  ASSERT_EQ(Read("INSTANCE=Track\n"
                 "ZBIAS=(9)\n"  // before any mesh: acts on nothing, but is passed on
                 "MESHFILE=Track.mts ZBIAS=(3)\n"
                 "LODOUT=(500) HATTARGET=TRUE ZBUFFER=FALSE\n"
                 "INSTANCE=Flag\n"
                 "MESHFILE=flag.mts\nANIMFILE=wave.anm AUTOSTART=TRUE\nAUTOSTART=TRUE\n"
                 "}\n"
                 "LODIN=(10) MOVEABLE=TRUE RENDER=FALSE\n"
                 "RESPONSE=Timing,Vehicle POS=(1,2,3) PLANES=(4)\n"
                 "}\n"
                 "INSTANCE=Other\nMESHFILE=o.mts\n}\n"),
            0);
  // The builder is called once for each outermost block. Flag arrives inside Track as a child
  // step, at the place where it stood in the file.
  ASSERT_EQ(builder.kept.size(), 2u);
  // Each LOD key emits the range known so far: LODOUT alone gives -1 to 500, and the later LODIN
  // gives 10 to 500. POS and PLANES produce no step, and the repeated AUTOSTART adds none.
  EXPECT_EQ(builder.kept[0],
            "TRACK: zbias 9 mesh TRACK.MTS zbias 3 lod -1 500 meshflags +100 -0 meshflags +2000 -0"
            " [FLAG: mesh FLAG.MTS anim WAVE.ANM start] lod 10 500 inst +10 -0 inst +4 -0"
            " response TIMING,VEHICLE");
  EXPECT_EQ(builder.kept[1], "OTHER: mesh O.MTS");
}

TEST_F(SceneReaderTest, InstanceBlockPlacementAndFailure) {
  builder.failOn = "BAD";
  EXPECT_EQ(Read("INSTANCE=Good\nPOS=(1,2,3) PLANES=(2)\n}\nINSTANCE=Bad\n}\nVIEW=After\n}\n"), -1);
  // Both blocks reached the builder, Good first, so blocks handed over before a failure are not
  // held back until the file is finished.
  ASSERT_EQ(builder.names.size(), 2u);
  EXPECT_EQ(scene.FindView("AFTER"), nullptr) << "reading stops at the failure";
}

TEST_F(SceneReaderTest, VisGroupsDiscardABlockWithItsNestedBlocks) {
  // With this setting a block sharing a bit with 0x20 is dropped: 33 is 0x21 and 32 is 0x20, so
  // both go, while 1 shares none and stays.
  EngineCore::SetLoadVisGroupMask(0x20, 0);
  // VISGROUPS comes after a MESHFILE, so steps already collected must be dropped too. While
  // skipping, the nested INSTANCE uses up its own brace but the VIEW line does not: the brace
  // after it ends Hidden, and Shown is read as a new block.
  ASSERT_EQ(Read("INSTANCE=Hidden\nMESHFILE=h.mts\nVISGROUPS=(33)\n"
                 "INSTANCE=Child\nMESHFILE=c.mts\n}\n"
                 "MESHFILE=late.mts\nVIEW=NotAView\n"
                 "}\n"
                 "INSTANCE=Shown\nVISGROUPS=(1)\nMESHFILE=s.mts\n"
                 "INSTANCE=HiddenChild\nVISGROUPS=(32)\n}\n"
                 "}\n"),
            0);
  ASSERT_EQ(builder.kept.size(), 1u);
  // The discarded nested block leaves no child step behind in its parent.
  EXPECT_EQ(builder.kept[0], "SHOWN: mesh S.MTS");
  EXPECT_EQ(scene.FindView("NOTAVIEW"), nullptr);
}

TEST_F(SceneReaderTest, NestingDeeperThanAnySceneIsRefused) {
  // Builds blocks that are all opened before the first is closed. A view passes over the MESHFILE
  // line, so the same text serves both keys.
  auto nested = [](const char* key, int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += std::string(key) + "=N" + std::to_string(i) + "\nMESHFILE=m.mts\n";
    for (int i = 0; i < levels; ++i) text += "}\n";
    return text;
  };
  EXPECT_EQ(Read(nested("INSTANCE", 64)), 0);
  EXPECT_EQ(Read(nested("VIEW", 64)), 0);
  for (const char* key : {"INSTANCE", "VIEW"}) {
    EXPECT_EQ(Read(nested(key, 65)), -1) << key;
    EXPECT_STREQ(EngineCore::LastErrorText(), "Scene file blocks nested more than 64 levels deep");
  }
  // The limit has to act on the way down: at this depth, one recursive call per level could
  // exhaust the stack before any closing brace is reached.
  EXPECT_EQ(Read(nested("INSTANCE", 100000)), -1);
}

TEST_F(SceneReaderTest, IncludesAndTheirLimits) {
  folder.Write("PART.SCN", "VIEW=FromPart\n}\n");
  ASSERT_EQ(Read("INCLUDEFILE=" + folder.At("part.scn") + "\nVIEW=Main\n}\n"), 0);
  EXPECT_NE(scene.FindView("FROMPART"), nullptr);
  EXPECT_NE(scene.FindView("MAIN"), nullptr);

  // A file that includes itself, directly or through another, is refused.
  folder.Write("LOOP_B.SCN", "INCLUDEFILE=" + folder.At("LOOP_A.SCN") + "\n");
  // LOOP_A includes LOOP_B, which includes LOOP_A again. The names differ in case here, and the
  // loop is still recognised.
  EXPECT_EQ(Read("INCLUDEFILE=" + folder.At("loop_b.scn") + "\n", "LOOP_A.SCN"), -1);
  EXPECT_EQ(EngineCore::LastErrorCode(), -1);
  EXPECT_NE(std::string(EngineCore::LastErrorText()).find("includes itself"), std::string::npos)
      << EngineCore::LastErrorText();

  // Sixteen levels read; the seventeenth is refused.
  for (int i = 1; i <= 17; ++i) {
    const std::string next = i < 17 ? "INCLUDEFILE=" + folder.At("D" + std::to_string(i + 1) + ".SCN") + "\n" : "";
    folder.Write("D" + std::to_string(i) + ".SCN", next + "VIEW=LEVEL" + std::to_string(i) + "\n}\n");
  }
  // These files are read without the Read helper, so the flush it would do is done here.
  EngineCore::FlushFileCache();
  EXPECT_EQ(scene.ReadSceneFile(folder.At("D2.SCN").c_str()), 0);
  EXPECT_NE(scene.FindView("LEVEL17"), nullptr);
  EXPECT_EQ(scene.ReadSceneFile(folder.At("D1.SCN").c_str()), -1);
  EXPECT_NE(std::string(EngineCore::LastErrorText()).find("16 levels"), std::string::npos)
      << EngineCore::LastErrorText();

  EXPECT_EQ(Read("INCLUDEFILE=missing.scn\nVIEW=NotReached\n}\n"), -1);
  // The message shows the name in upper case, as the reader looked it up. A missing include ends
  // the whole read, not just that line.
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not locate scene file MISSING.SCN");
  EXPECT_EQ(scene.FindView("NOTREACHED"), nullptr);
}

TEST_F(SceneReaderTest, FilesAreFoundOnDiskUnderSearchPathsAndInArchives) {
  EXPECT_EQ(scene.ReadSceneFile(""), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Illegal scene file name ");
  EXPECT_EQ(scene.ReadSceneFile("NOWHERE.SCN"), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not locate scene file NOWHERE.SCN");

  folder.Write("tracks/Sub.scn", "VIEW=UnderPath\n}\n");
  EngineCore::AddSearchPath(folder.At("tracks").c_str());
  EXPECT_EQ(scene.ReadSceneFile("SUB.SCN"), 0);
  EXPECT_NE(scene.FindView("UNDERPATH"), nullptr);
  // Taken out again so that the path counts below start without it.
  EngineCore::RemoveSearchPath(folder.At("tracks").c_str());

  // A compressed entry is inflated before it is read; the archive, the search path and the
  // MASFILE archive opened by the scene go with the scene's file resources.
  MasWriter mas;
  mas.AddCompressed("PACKED.SCN", std::string("VIEW=Packed\n}\nSEARCHPATH=") + folder.At("tracks") +
                                      "\nMASFILE=" + folder.At("EXTRA.MAS") + "\n");
  ASSERT_TRUE(mas.WriteFile(folder.At("SCENES.MAS")));
  MasWriter extra;
  extra.AddPlain("X.TXT", std::string("x"));
  ASSERT_TRUE(extra.WriteFile(folder.At("EXTRA.MAS")));
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, folder.At("SCENES.MAS").c_str()), 0);
  // Counted after SCENES.MAS is open, so the one extra archive expected below is EXTRA.MAS, opened
  // by the scene file itself.
  const int archives = EngineCore::ArchiveCount();
  const int paths = EngineCore::SearchPathCount();
  EXPECT_EQ(scene.ReadSceneFile("packed.scn"), 0);
  EXPECT_NE(scene.FindView("PACKED"), nullptr);
  EXPECT_EQ(EngineCore::ArchiveCount(), archives + 1);
  EXPECT_EQ(EngineCore::SearchPathCount(), paths + 1);
  EXPECT_EQ(scene.Archives().size(), 1u);
  scene.ReleaseFileResources();
  EXPECT_EQ(EngineCore::ArchiveCount(), archives);
  EXPECT_EQ(EngineCore::SearchPathCount(), paths);
  // The test opened SCENES.MAS, not the scene, so ReleaseFileResources left it open and it is
  // closed here.
  EngineCore::CloseMasFile(archive);

  // An archive that does not open fails the file.
  EXPECT_EQ(Read("MASFILE=NOSUCH.MAS\n"), -1);
  // The reader returns -1, but the recorded error code is -2, unlike the -1 recorded for an
  // include loop.
  EXPECT_EQ(EngineCore::LastErrorCode(), -2);
}

TEST_F(SceneReaderTest, CountingMeshes) {
  folder.Write("COUNT.SCN",
               "INCLUDEFILE=OTHER.SCN\n"
               "INSTANCE=A\nMESHFILE=a.mts\n}\n"
               "INSTANCE=NoMesh\n}\n"
               "INSTANCE=B\nPOS=(1,2,3)\nMESHFILE=b.mts\nMESHFILE=b2.mts\n}\n"
               "GROUP=G\nINSTANCE=A\n}\n");
  // The count is added to what the caller passes in: 1 + A + B = 3. B counts once despite two
  // MESHFILE lines, NoMesh does not count, and neither does the reference inside the group.
  int counter = 1;
  // OTHER.SCN is never written, yet the result is 0: counting does not follow includes.
  EXPECT_EQ(CountSceneMeshes(folder.At("COUNT.SCN").c_str(), &counter), 0);
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(CountSceneMeshes("", &counter), -1);
  EXPECT_EQ(CountSceneMeshes("ABSENT.SCN", &counter), -1);
  // A file that cannot be found is reported as an illegal name here, where ReadSceneFile says it
  // could not locate it.
  EXPECT_STREQ(EngineCore::LastErrorText(), "Illegal scene file name ABSENT.SCN");
}

}  // namespace
