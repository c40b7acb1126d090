// The terrain.ini reader: sections and their inclusion, track variables, the material keys,
// reaction lines and their sharing, and the conversions of flag words, colours, blend names
// and sound names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "presentation/specialfx.h"
#include "presentation/terrain_ini.h"
#include "presentation/tests/error_capture.h"

namespace {

// Text goes into a TerrainMaterialTable through ReadText together with a TerrainIniContext, and
// the materials, reactions and error text that come out are compared with expected values. The
// first test runs a list of cases, giving each a fresh table and a fresh ErrorCapture opened
// before the read. The second calls the conversion functions directly and then reaches them again
// through reaction lines, reading one table twice with the context changed in between. The last
// test needs no text: it asks SpecialFX how many particles a reaction gets and in which pass it is
// created.
constexpr double kTwoPi = 6.283185307179586;

// The scene name is what INCLUDETRACKS and EXCLUDETRACKS are matched against, and 1234 is the
// number that MAX=NUMWAYPOINTS must give back. The game mode and the season race lookup keep their
// defaults, and the conversions test sets them itself.
TerrainIniContext Oval() {
  TerrainIniContext c;
  c.sceneName = "Oval";
  c.waypointCount = 1234;
  return c;
}

struct EdgeCase {
  const char* name;
  std::string text;
  // An ASSERT inside the check returns from this function and not from the test, so the remaining
  // cases still run after a failure.
  std::function<void(const TerrainMaterialTable&, const std::string& errors)> check;
};

TEST(TerrainIniTest, EdgeCases) {
  const std::vector<EdgeCase> cases = {
      {"INCLUDETRACKS without the scene drops the section and its reactions",
       "[FEEDBACK]\nMATERIALS=A\nINCLUDETRACKS=DAYTONA\nREACTION=DUST MAX=10\n\n[FEEDBACK]\nMATERIALS=B\n\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         // The REACTION line follows the INCLUDETRACKS line that rejects the section, and it must
         // leave nothing in the table either. The second section then becomes material 0.
         ASSERT_EQ(t.GetCount(), 1);
         EXPECT_EQ(t.GetMaterial(0)->prefixes, "B");
         EXPECT_EQ(t.GetReactionCount(), 0);
       }},
      {"INCLUDETRACKS with the scene (any case) keeps it",
       "[FEEDBACK]\nREACTION=DUST MAX=10\nMATERIALS=A\nINCLUDETRACKS=BIGOVALS\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         // BIGOVALS contains OVAL, so the scene name need not be the whole value. The reaction
         // stands before both MATERIALS and INCLUDETRACKS and is still attached.
         ASSERT_EQ(t.GetCount(), 1);
         EXPECT_EQ(t.GetMaterial(0)->reactionCount, 1);
       }},
      {"EXCLUDETRACKS with the scene drops the section",
       "[FEEDBACK]\nMATERIALS=A\nREACTION=DUST MAX=10\nEXCLUDETRACKS=oval\n\n[LOOSE]\nREACTION=SPARK MAX=5\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         // Here the excluding key comes last, so a material and a reaction that were already read
         // have to be withdrawn. The SPARK line of [LOOSE] then takes reaction index 0.
         EXPECT_EQ(t.GetCount(), 0);
         ASSERT_EQ(t.GetReactionCount(), 1);
         EXPECT_EQ(t.GetReaction(0)->kind, reaction_kind::kSpark);
       }},
      {"only the first of two comma-separated names counts",
       "[FEEDBACK]\nMATERIALS=A\nINCLUDETRACKS=DAYTONA,OVAL\n\n[FEEDBACK]\nMATERIALS=B\nEXCLUDETRACKS=DAYTONA,OVAL\n\n"
       "[FEEDBACK]\nMATERIALS=C\nINCLUDETRACKS=OVAL,DAYTONA\n\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         // In all three sections the first name alone decides. A includes DAYTONA first and is
         // dropped, B excludes DAYTONA first and stays although OVAL follows, and C includes OVAL
         // first and stays.
         ASSERT_EQ(t.GetCount(), 2);
         EXPECT_EQ(t.GetMaterial(0)->prefixes, "B");
         EXPECT_EQ(t.GetMaterial(1)->prefixes, "C");
       }},
      {"WET before DRY gives wet grip 0, after it the named grip",
       "[FEEDBACK]\nMATERIALS=A\nWET=0.7\nDRY=0.9\n\n[FEEDBACK]\nMATERIALS=B\nDRY=0.9\nWET=0.7\n\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         // The table stores the loss and not the wet grip, so the tests subtract. In section A the
         // later DRY=0.9 makes the loss 0.9, which gives 0. In section B WET=0.7 after DRY=0.9
         // makes it 0.2, which gives 0.7.
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->dryGrip - t.GetMaterial(0)->wetGripLoss, 0.0f);
         EXPECT_FLOAT_EQ(t.GetMaterial(1)->dryGrip - t.GetMaterial(1)->wetGripLoss, 0.7f);
       }},
      {"a DRY with a leading minus is an undefined variable and the grip is kept",
       "[FEEDBACK]\nMATERIALS=A\nDRY=0.9\nDRY=-1\n",
       [](const TerrainMaterialTable& t, const std::string& errors) {
         // The value -1 is looked up as a variable name and not read as a number, so the 0.9 of
         // the line before stays in force.
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->dryGrip, 0.9f);
         EXPECT_NE(errors.find("Could not find track variable \"-1\" referenced with keyword \"DRY\" in terrain.ini"),
                   std::string::npos)
             << errors;
       }},
      {"BUMPWAVELEN 1 gives 2 pi / 3", "[FEEDBACK]\nMATERIALS=A\nBUMPWAVELEN=1 BUMPAMP=0.2\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         // Wavelengths below 3 count as 3, so 1 gives 2 pi / 3, about 2.094. The amplitude is
         // stored as a quarter of the written value: 0.2 becomes 0.05.
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->bumpFrequency, static_cast<float>(kTwoPi / 3.0));
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->bumpAmplitude, 0.05f);
       }},
      {"ASDENVELOPE (1,2,3) beside DURATION 10 gives 6, DISTRIB (-2,5) gives 0 and 1",
       "[LOOSE]\nREACTION=SPARK ASDENVELOPE=(1,2,3) DURATION=10 DISTRIB=(-2,5) RAMPSPEED=0.5\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         const TerrainReaction* r = t.GetReaction(0);
         // The three envelope parts add up, 1 + 2 + 3 = 6, and replace the duration even though
         // DURATION=10 comes later on the line. Below, the two DISTRIB values are held to the
         // range 0 to 1.
         EXPECT_FLOAT_EQ(r->duration, 6.0f);
         EXPECT_FLOAT_EQ(r->distribution[0], 0.0f);
         EXPECT_FLOAT_EQ(r->distribution[1], 1.0f);
         EXPECT_FLOAT_EQ(r->rampSpeed, 1.0f);
       }},
      {"identical reactions in two sections share one reaction with the larger count",
       "[FEEDBACK]\nMATERIALS=A\nREACTION=DUST MAX=10 TEX=PUFF\n\n[FEEDBACK]\nMATERIALS=B\nREACTION=DUST MAX=40 TEX=PUFF\n"
       "REACTION=DUST MAX=40 TEX=PUFF2\n\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         // Three reaction lines leave two reactions. The DUST lines with PUFF differ in MAX alone
         // and become one, while PUFF2 is another texture and gets its own entry.
         ASSERT_EQ(t.GetReactionCount(), 2);
         // These are pointers, so equality means the two materials refer to the same object. Its
         // count is the larger of 10 and 40.
         EXPECT_EQ(t.GetMaterial(0)->reactions[0], t.GetMaterial(1)->reactions[0]);
         EXPECT_EQ(t.GetReaction(0)->count, 40);
         EXPECT_EQ(t.GetReaction(0)->index, 0);
         EXPECT_EQ(t.GetReaction(1)->index, 1);
       }},
      {"a name matching the prefixes of two materials binds to the first in file order",
       "[FEEDBACK]\nMATERIALS=SOLIDWALLPIT\n\n[FEEDBACK]\nMATERIALS=SOLIDWALL\n\n[FEEDBACK]\nMATERIALS=SOLID\n\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         // The name begins with the prefix of all three materials, so a longer prefix has to stand
         // before a shorter one in the file or it would not be reached.
         EXPECT_EQ(t.Find("solidwallpit01"), 0);
         EXPECT_EQ(t.Find("SOLIDWALL02"), 1);
         EXPECT_EQ(t.Find("SOLIDFLOOR"), 2);
       }},
      {"[TRACKVARS] lines of 32 characters are ignored, of 31 define a variable",
       "[TRACKVARS]\nABCDEFGHIJKLMNOPQRSTUVWXYZ=0.51\nABCDEFGHIJKLMNOPQRSTUVWXY2=0.526\n\n"
       "[FEEDBACK]\nMATERIALS=A\nDRY=ABCDEFGHIJKLMNOPQRSTUVWXYZ RESISTANCE=ABCDEFGHIJKLMNOPQRSTUVWXY2\n",
       [](const TerrainMaterialTable& t, const std::string& errors) {
         // The name has 26 characters; with "=0.51" the line has 31 and is accepted, with "=0.526"
         // it has 32 and is ignored. RESISTANCE therefore refers to an undefined variable, stays 0
         // and leaves an error naming it.
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->dryGrip, 0.51f);
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->resistance, 0.0f);
         EXPECT_NE(errors.find("ABCDEFGHIJKLMNOPQRSTUVWXY2"), std::string::npos);
       }},
      {"a name defined twice is found at its later definition",
       "[TRACKVARS]\nGRIP=0.5\n\n[FEEDBACK]\nMATERIALS=A\nDRY=GRIP\n\n[TRACKVARS]\nGRIP=0.7\n",
       [](const TerrainMaterialTable& t, const std::string&) { EXPECT_FLOAT_EQ(t.GetMaterial(0)->dryGrip, 0.7f); }},
      {"a value that starts like a number reads its leading number",
       "[FEEDBACK]\nMATERIALS=A\nDRY=1.2X RESISTANCE=. SPRING=0X10 DAMPER=2E1\n",
       [](const TerrainMaterialTable& t, const std::string& errors) {
         // Reading stops at the first character that does not continue a decimal number: 1.2X
         // gives 1.2, a lone point gives 0, and 0X10 gives 0 because hexadecimal is not
         // understood. An exponent is, so 2E1 gives 20. None of them is taken for a variable name,
         // hence the empty error text.
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->dryGrip, 1.2f);
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->resistance, 0.0f);
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->spring, 0.0f);
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->damper, 20.0f);
         EXPECT_EQ(errors, "");
       }},
      {"nine reactions in one section: eight attached, one trace",
       "[FEEDBACK]\nMATERIALS=A\nREACTION=DUST MAX=1\nREACTION=DUST MAX=2\nREACTION=DUST MAX=3\n"
       "REACTION=DUST MAX=4\nREACTION=DUST MAX=5\nREACTION=DUST MAX=6\nREACTION=DUST MAX=7\n"
       "REACTION=SPARK MAX=8\nREACTION=FLAMES MAX=9\n",
       [](const TerrainMaterialTable& t, const std::string& errors) {
         // The limit counts attached lines, not distinct reactions. Seven DUST lines share one
         // reaction with the largest count, 7, and SPARK is the eighth line. FLAMES is the ninth,
         // so it is neither attached nor entered in the table, and it causes the single error
         // line.
         EXPECT_EQ(t.GetMaterial(0)->reactionCount, 8);
         EXPECT_EQ(t.GetReactionCount(), 2);
         EXPECT_EQ(t.GetReaction(0)->count, 7);
         EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
       }},
      {"sections end at the first blank line; comments do not end them; lines outside count nothing",
       "DRY=0.1\n[FEEDBACK] MATERIALS=X\n// a note\nDRY=0.4 SOUND=GRASS,WET LEGAL=TRUE\n\nDRY=0.9\n",
       [](const TerrainMaterialTable& t, const std::string&) {
         // The section takes its 0.4 from between the header and the blank line; the 0.1 before it
         // and the 0.9 after it have no effect. Of SOUND=GRASS,WET the first name counts, whose
         // first code is 8.
         ASSERT_EQ(t.GetCount(), 1);
         EXPECT_FLOAT_EQ(t.GetMaterial(0)->dryGrip, 0.4f);
         EXPECT_EQ(t.GetMaterial(0)->soundCodes[0], 8);
         EXPECT_EQ(t.GetMaterial(0)->legal, 1);
       }},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorCapture errors;
    TerrainMaterialTable table;
    table.ReadText(c.text, Oval());
    c.check(table, errors.Text());
  }
}

TEST(TerrainIniTest, Conversions) {
  ErrorCapture errors;
  EXPECT_EQ(terrain_ini::HexFromEnd("0X80FFFFFF"), 0x80FFFFFFu);
  EXPECT_EQ(terrain_ini::HexFromEnd(""), 0u);
  // Digits are taken from the end of the text, so the leading 12 falls away and the last eight
  // remain. For the same reason the closing bracket in the next line stops the reading at once and
  // gives 0.
  EXPECT_EQ(terrain_ini::HexFromEnd("123456789A"), 0x3456789Au);  // the colour is 32 bits
  EXPECT_EQ(terrain_ini::HexFromEnd("(FF)"), 0u);

  const char* blends[] = {"ZERO", "ONE", "SRCCOLOR", "INVSRCCOLOR", "SRCALPHA",
                          "INVSRCALPHA", "DSTALPHA", "INVDSTALPHA", "DSTCOLOR", "INVDSTCOLOR"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(terrain_ini::BlendCode(blends[i]), i + 1) << blends[i];
  // This must stand before the ADD call, which adds an error; up to here the valid names and the
  // hex values have to be silent.
  EXPECT_EQ(errors.Lines(), 0);
  // An unknown name falls back to 1, the same code as ZERO, besides leaving the error.
  EXPECT_EQ(terrain_ini::BlendCode("ADD"), 1);
  EXPECT_NE(errors.Text().find("Unknown blend mode ADD in terrain.ini"), std::string::npos);

  using terrain_ini::FlagWords;
  // The words are joined by different separators and may be in lower case; their bits are
  // combined, here 512 + 16 + 1 = 529.
  EXPECT_EQ(terrain_ini::ParseFlags(FlagWords::kParticle, "PLANE,STAMPS|singlesided"), 529u);
  EXPECT_EQ(terrain_ini::ParseFlags(FlagWords::kParticle, "BOX+MTSFILE/BILLBOARDS;DEFORMABLE_ALPHAFADE"),
            2u | 8u | 32u | 128u | 0x800u);
  EXPECT_EQ(terrain_ini::ParseFlags(FlagWords::kVertex, "GOURAUDSHADE,ALPHACHANNEL,GLOBALSHADOW"), 16432u);
  EXPECT_EQ(terrain_ini::ParseFlags(FlagWords::kVertex, "NOSHADE.FLATSHADE.SPECULAR.ENVIRMAP"), 4u | 8u | 64u | 128u);
  EXPECT_EQ(terrain_ini::ParseFlags(FlagWords::kPixel, "NoReduceDetail&ChromaKey"), 129u);
  EXPECT_EQ(terrain_ini::ParseFlags(FlagWords::kPixel, "NONE"), 0u);

  const std::map<std::string, std::vector<int>> sounds = {
      {"DRY", {6, 22, 28}},  {"WET", {7, 23, 28}},       {"DIRT", {9, 25, 33}},       {"GRASS", {8, 24, 33}},
      {"GRAVEL", {10, 26, 33}}, {"RUMBLE", {11, 22, 28}}, {"TIREWALL", {33, 33, 33}}, {"SOLIDWALL", {28, 28, 28}},
      {"GUARDRAIL", {28, 28, 28}}};
  for (const auto& [name, codes] : sounds) {
    // The start value -1 is none of the expected codes, so an element that SoundCodes left
    // unwritten would show up.
    int got[3] = {-1, -1, -1};
    EXPECT_TRUE(terrain_ini::SoundCodes(name.c_str(), got));
    EXPECT_EQ(std::vector<int>(got, got + 3), codes) << name;
  }
  int kept[3] = {1, 2, 3};
  EXPECT_FALSE(terrain_ini::SoundCodes("SAND", kept));
  // The sum is still 1 + 2 + 3, because an unknown sound name leaves the caller's array as it was.
  EXPECT_EQ(kept[0] + kept[1] + kept[2], 6);

  // The same conversions through reaction lines, with the defaults where a key is absent.
  TerrainMaterialTable table;
  TerrainIniContext context = Oval();
  // The callback answers for GRIP alone, with text and not a number. For another key it returns
  // false and does not touch the value.
  context.seasonRaceValue = [](const char* key, std::string* value) {
    if (std::string(key) != "GRIP") return false;
    *value = "0.66";
    return true;
  };
  table.ReadText(
      "[TRACKVARS]\nGRIP=0.5\n\n"
      "[FEEDBACK]\nMATERIALS=A\nDRY=GRIP SOUND=SAND\n\n"
      "[LOOSE]\nREACTION=GROOVE MAX=NUMWAYPOINTS MTS=STRIP TEX=GROOVE.TGA EMAP=SHINE COLOR=0X80FFFFFF CHROMA=FF00FF\n"
      "REACTION=REDST MAX=DSWAYPOINTS PARTICLE=BOX SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA VERTEX=NOSHADE PIXEL=CHROMAKEY\n"
      "REACTION=SMOKE MAX=-5 SEARCHPATH=FX\\,X MASFILE=fx.mas\n"
      "REACTION=DUST MAX=99999999999\n",
      context);
  ASSERT_EQ(table.GetCount(), 1);
  EXPECT_FLOAT_EQ(table.GetMaterial(0)->dryGrip, 0.66f);  // the season race value wins
  EXPECT_EQ(table.GetMaterial(0)->soundCodes[0], -1);
  ASSERT_EQ(table.GetReactionCount(), 4);
  const TerrainReaction& groove = *table.GetReaction(0);
  EXPECT_EQ(groove.count, 1234);
  // A name without an extension is completed, STRIP to STRIP.MTS and SHINE to SHINE.BMP, while
  // GROOVE.TGA keeps the one it has.
  EXPECT_EQ(groove.description.mesh, "STRIP.MTS");
  EXPECT_EQ(groove.description.texture, "GROOVE.TGA");
  EXPECT_EQ(groove.description.environment, "SHINE.BMP");
  EXPECT_EQ(groove.description.colour, 0x80FFFFFFu);
  EXPECT_EQ(groove.description.chroma, 0xFF00FFu);
  EXPECT_EQ(groove.description.blend, ReactionDescription::kDefaultBlend);
  EXPECT_EQ(groove.description.vertexFlags, ReactionDescription::kDefaultVertexFlags);
  EXPECT_EQ(groove.description.particleFlags, ReactionDescription::kDefaultParticleFlags);
  const TerrainReaction& red = *table.GetReaction(1);
  EXPECT_EQ(red.count, 0);  // DSWAYPOINTS outside driving school
  EXPECT_EQ(red.description.particleFlags, 2u);
  // The source blend code sits in the low 16 bits and the destination code above it: SRCALPHA is 5
  // and INVSRCALPHA is 6.
  EXPECT_EQ(red.description.blend, 5u | (6u << 16));
  EXPECT_EQ(red.description.vertexFlags, 4u);
  EXPECT_EQ(red.description.pixelFlags, 128u);
  // An unrecognized kind still takes a place in the table, so the DUST line after it is reaction
  // 3.
  EXPECT_EQ(table.GetReaction(2)->kind, reaction_kind::kUnknown);
  EXPECT_EQ(table.GetReaction(2)->count, 0);  // a negative MAX counts as 0
  // 99999999999 does not fit in an int and is held at the largest one.
  EXPECT_EQ(table.GetReaction(3)->count, 2147483647);
  EXPECT_NE(errors.Text().find("Unrecognized reaction \"SMOKE\""), std::string::npos);
  // The value ends at the comma, so the X after it is dropped and the backslash stays.
  EXPECT_EQ(table.GetSearchPath(), "FX\\");
  EXPECT_EQ(table.GetMasFile(), "FX.MAS");

  context.gameMode = 6;
  // A second read replaces the first one's contents: REDST is now reaction 0, and the archive name
  // is back at its default instead of FX.MAS.
  table.ReadText("[LOOSE]\nREACTION=REDST MAX=DSWAYPOINTS\n", context);
  EXPECT_EQ(table.GetReaction(0)->count, 1234);
  EXPECT_EQ(table.GetMasFile(), "CMAPS.MAS");
}

// Detail levels thin the scaled kinds; the groove and marker kinds follow "Race Groove".
TEST(TerrainIniTest, CreationCountsAndPasses) {
  using namespace reaction_kind;
  struct Case {
    int kind, count, level;
    bool groove;
    int expected;
  };
  // For DUST with 40 particles the levels 0, 1, 3 and 4 give 0, 5, 20 and 40, and for SKID level 2
  // gives 10. GROOVE and WALLSKID keep 40 at low levels because the flag is set; WHITESTRIP gets 0
  // at the highest level because it is not.
  const Case cases[] = {
      {kDust, 40, 0, true, 0},      {kDust, 40, 3, true, 20},     {kDust, 40, 4, false, 40},
      {kDust, 40, 1, true, 5},      {kSkid, 40, 2, true, 10},     {kGroove, 40, 0, true, 40},
      {kWallSkid, 40, 1, true, 40}, {kWhiteStrip, 40, 4, false, 0}, {kUnknown, 16, 4, true, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpecialFX::ParticleCount(c.kind, c.count, c.level, c.groove), c.expected)
        << Name(c.kind) << " " << c.level << " " << c.groove;
  }
  // The array is indexed by kind and sized by kCount. If a kind were added without an entry here,
  // the language would fill its place with 0 and the test would expect pass 0 for it.
  const int passes[kCount] = {2, 2, 2, 2, 3, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0};
  for (int k = 0; k < kCount; ++k) EXPECT_EQ(SpecialFX::CreationPass(k), passes[k]) << Name(k);
  EXPECT_EQ(SpecialFX::CreationPass(kUnknown), 2);
}

}  // namespace
