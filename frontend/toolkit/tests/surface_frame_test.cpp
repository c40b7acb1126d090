// Surfaces, frames, frame sets, frame textures, the screen manager's caches and the blit
// buffers on the recording graphics device at 1024 x 768.
#include <gtest/gtest.h>

#include <string>

#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/frame_set.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "shell/config.h"

namespace {

// A texture's pixel through a read-only lock (32-bit formats).
uint32_t TexelAt(Texture& t, int x, int y) {
  // This value stays in place when ReadPixel writes nothing, so a failed read matches none of the
  // colours the tests expect instead of passing for black.
  uint32_t c = 0xDEADBEEF;
  t.ReadPixel(x, y, &c);
  return c;
}

// The member order matters: the blit test fills a table of these by position, as x, y, z, u, v,
// colour.
struct Vertex {
  float x, y, z, u, v;
  uint32_t colour;
};
// Corners run from the top left down and around: 0 top left, 1 bottom left, 2 bottom right, 3 top
// right. Checks on corner 2 therefore cover the right and bottom edges together.
Vertex VertexOf(const OverlayPoly& poly, int n) {
  Vertex v{};
  poly.GetVertex(n, &v.x, &v.y, &v.z, &v.u, &v.v, &v.colour);
  return v;
}

}  // namespace

TEST(ToolkitSurface, ImagesArePowersOfTwoHoldingThePicture) {
  ToolkitFixture f;
  f.PutPicture("wide.tga", 300, 200);
  f.PutPicture("dot.tga", 1, 1);
  f.PutPicture("square.tga", 512, 512);
  f.PutPicture("twin.tga", 300, 200);
  // The two files differ in size, so the 64 x 32 expected below can only come from the DDS.
  f.Put("twin.DDS", WriteDds({ArgbPicture(64, 32, 0xFF00FF00)}, gpu::Format::kA8R8G8B8));
  struct Case {
    const char* name;
    int imageWidth, imageHeight;
    int width, height;
    float u, v;
  };
  // The scales are picture size over image size: 300 / 512 = 0.5859375 and 200 / 256 = 0.78125. A
  // side that is already a power of two, 1 included, is not enlarged and scales by 1.
  const Case cases[] = {
      {"wide.tga", 512, 256, 300, 200, 0.5859375f, 0.78125f},
      {"dot.tga", 1, 1, 1, 1, 1.0f, 1.0f},
      {"square.tga", 512, 512, 512, 512, 1.0f, 1.0f},
      {"twin.tga", 64, 32, 64, 32, 1.0f, 1.0f},  // the ".DDS" beside it is the one read
  };
  for (const Case& c : cases) {
    Surface s;
    s.SetName(c.name);
    ASSERT_TRUE(s.Load()) << c.name;
    ASSERT_NE(s.Image(), nullptr);
    EXPECT_EQ(s.Image()->bitmap.Width(), c.imageWidth) << c.name;
    EXPECT_EQ(s.Image()->bitmap.Height(), c.imageHeight) << c.name;
    EXPECT_EQ(s.Width(), c.width) << c.name;
    EXPECT_EQ(s.Height(), c.height) << c.name;
    EXPECT_FLOAT_EQ(s.UScale(), c.u) << c.name;
    EXPECT_FLOAT_EQ(s.VScale(), c.v) << c.name;
    EXPECT_FALSE(s.IsCreatedBlank());
  }
  // The picture sits in the image's top-left corner.
  Surface wide;
  wide.SetName("wide.tga");
  ASSERT_TRUE(wide.Load());
  // (299, 199) is the last pixel of the 300 x 200 picture, so a shifted or stretched copy would
  // miss it. The mask leaves alpha out of the comparison.
  EXPECT_EQ(TexelAt(wide.Image()->bitmap, 299, 199) & 0xFFFFFF, 0x336699u);

  Surface blank;
  ASSERT_TRUE(blank.CreateBlank("blank", 100, 60));
  EXPECT_EQ(blank.Image()->bitmap.Width(), 128);
  EXPECT_EQ(blank.Image()->bitmap.Height(), 64);
  EXPECT_TRUE(blank.IsCreatedBlank());
  EXPECT_FLOAT_EQ(blank.UScale(), 100.0f / 128.0f);
}

TEST(ToolkitSurface, FailuresLeaveNoImageAndUnloadKeepsWhatIsNotReleasable) {
  ToolkitFixture f;
  // The count of registered images is the baseline for the whole test: failed loads must not raise
  // it, and the forced unload at the end must bring it back.
  const int before = overlay_images::Count();
  Surface missing;
  missing.SetName("missing.tga");
  EXPECT_FALSE(missing.Load());
  EXPECT_EQ(missing.Image(), nullptr);
  // Wider than the largest overlay image.
  f.PutPicture("huge.tga", 5000, 1);
  Surface huge;
  huge.SetName("huge.tga");
  EXPECT_FALSE(huge.Load());
  EXPECT_EQ(huge.Image(), nullptr);
  EXPECT_EQ(overlay_images::Count(), before);

  f.PutPicture("kept.tga", 8, 8);
  Surface kept;
  kept.SetName("kept.tga");
  kept.SetReleasable(false);
  ASSERT_NE(kept.GetImage(), nullptr);  // loaded on first request
  // A plain unload respects the releasable flag and leaves the image alone; passing true overrides
  // the flag.
  kept.Unload(false);
  EXPECT_NE(kept.Image(), nullptr);
  kept.Unload(true);
  EXPECT_EQ(kept.Image(), nullptr);
  EXPECT_EQ(overlay_images::Count(), before);
}

TEST(ToolkitFrame, VirtualScreenPlacementAndTheSurfaceItShows) {
  ToolkitFixture f;
  TestScreenManager manager;
  Frame frame;
  // The argument picks the first blend word, 48 for true and 16 for false, while the second word
  // is 3136 either way.
  ASSERT_TRUE(frame.Create(true));
  EXPECT_EQ(frame.Poly()->BlendFlagsA(), 48u);
  EXPECT_EQ(frame.Poly()->BlendFlagsB(), 3136u);
  const float uvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int n = 0; n < 4; ++n) {
    const Vertex v = VertexOf(*frame.Poly(), n);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.u, uvs[n][0]);
    EXPECT_EQ(v.v, uvs[n][1]);
    EXPECT_EQ(v.z, 1.0f);
    EXPECT_EQ(v.colour, 0xFFFFFFFFu);
  }
  // Positions and sizes are given in units of an 800 x 600 virtual screen, and the polygon's
  // vertices are in device pixels.
  frame.SetPosition(100, 50);
  frame.SetSize(300, 200);
  // 1024 / 800 = 1.28 and 768 / 600 = 1.28.
  EXPECT_FLOAT_EQ(VertexOf(*frame.Poly(), 0).x, 128.0f);
  EXPECT_FLOAT_EQ(VertexOf(*frame.Poly(), 0).y, 64.0f);
  // The far corner is position plus size, then scaled: (100 + 300) * 1.28 = 512 across and (50 +
  // 200) * 1.28 = 320 down.
  EXPECT_FLOAT_EQ(VertexOf(*frame.Poly(), 2).x, 512.0f);
  EXPECT_FLOAT_EQ(VertexOf(*frame.Poly(), 2).y, 320.0f);
  int x = 0, y = 0, w = 0, h = 0;
  // The getters give back the virtual units that were set, not the scaled pixels.
  frame.GetPosition(&x, &y);
  frame.GetSize(&w, &h);
  EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{100, 50, 300, 200}));

  Frame narrow;
  ASSERT_TRUE(narrow.Create(false));
  EXPECT_EQ(narrow.Poly()->BlendFlagsA(), 16u);
  EXPECT_EQ(narrow.Poly()->BlendFlagsB(), 3136u);
  // Without a surface name nothing is drawn.
  const size_t draws = f.gfx.Log().Count(gpu::Op::kDrawPrimitive);
  EXPECT_EQ(narrow.Draw(manager), -1);
  EXPECT_EQ(f.gfx.Log().Count(gpu::Op::kDrawPrimitive), draws);

  // The frame binds its surface, sized and scaled to it; a reload under a new image of
  // another size is bound again.
  f.PutPicture("pic.tga", 300, 200);
  Surface* surface = manager.LoadSurface("pic.tga", false, true, true);
  ASSERT_NE(surface, nullptr);
  // The frame holds only a name; Draw finds the surface through the manager passed to it, and
  // binds the image and takes over its size at that point.
  narrow.SetSurfaceName("pic.tga");
  EXPECT_EQ(narrow.Draw(manager), 0);
  EXPECT_EQ(narrow.Poly()->GetImage(), surface->Image());
  narrow.GetSize(&w, &h);
  EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{300, 200}));
  EXPECT_FLOAT_EQ(VertexOf(*narrow.Poly(), 2).u, 0.5859375f);
  // The same name now holds a smaller picture. Loading through the surface leaves the frame
  // unaware until its next Draw, which has to pick up the new image, the 64 x 64 size and a scale
  // of 64 / 64 = 1.
  f.PutPicture("pic.tga", 64, 64);
  ASSERT_TRUE(surface->Load());
  EXPECT_EQ(narrow.Draw(manager), 0);
  EXPECT_EQ(narrow.Poly()->GetImage(), surface->Image());
  narrow.GetSize(&w, &h);
  EXPECT_EQ((std::vector<int>{w, h}), (std::vector<int>{64, 64}));
  EXPECT_FLOAT_EQ(VertexOf(*narrow.Poly(), 2).u, 1.0f);

  // A corner other than (0, 0): the cell of a sheet.
  narrow.SetUV(0.25f, 0.5f, 0.5f, 0.5f);
  // The first pair given to SetUV is the extent and the second the starting corner, so u runs from
  // 0.5 to 0.5 + 0.25 = 0.75 and v ends at 0.5 + 0.5 = 1.
  EXPECT_FLOAT_EQ(VertexOf(*narrow.Poly(), 0).u, 0.5f);
  EXPECT_FLOAT_EQ(VertexOf(*narrow.Poly(), 2).u, 0.75f);
  EXPECT_FLOAT_EQ(VertexOf(*narrow.Poly(), 2).v, 1.0f);
  narrow.SetColour(0x80FF0000);
  EXPECT_EQ(VertexOf(*narrow.Poly(), 3).colour, 0x80FF0000u);
  narrow.Destroy();
  EXPECT_EQ(narrow.Poly(), nullptr);
  EXPECT_EQ(narrow.SurfaceName(), "");
}

TEST(ToolkitFrameSet, EntriesSubFramesAndMissingSurfaces) {
  ToolkitFixture f;
  TestScreenManager manager;
  f.PutPicture("sheet.tga", 256, 128);
  FrameSet set(&manager);
  // With the first flag set the entry covers the whole surface: the rectangle 1, 2, 3, 4 is
  // dropped in favour of the sheet's 256 x 128.
  AttributeFrame* whole = set.AddFrame(1, 2, 3, 4, "sheet.tga", true, true, nullptr);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ((std::vector<int>{whole->top, whole->left, whole->bottom, whole->right}),
            (std::vector<int>{0, 0, 128, 256}));
  AttributeFrame* parent = set.AddFrame(0, 64, 0, 64, "SHEET.TGA", false, true, nullptr);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->surface, whole->surface);  // one cached surface
  // Set before the sub-frames are added, because each one is expected to carry its parent's delta
  // as soon as AddFrame returns it.
  parent->delta = 0.25f;
  for (int n = 0; n < 3; ++n) {
    AttributeFrame* sub = set.AddFrame(0, 64, 64 * n, 64 * n + 64, "sheet.tga", false, true, parent);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->delta, 0.25f);
    EXPECT_EQ(sub->index, n);
  }
  // Sub-frames belong to their parent and do not count as entries: five calls to AddFrame leave
  // two entries, and index 2 is past the end.
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.GetFrame(1), parent);
  EXPECT_EQ(set.GetFrame(2), nullptr);
  EXPECT_EQ(set.CountSubFrames(1), 3);
  EXPECT_EQ(set.CountSubFrames(0), 0);

  SurfaceAnim anim;
  anim.Init();
  EXPECT_EQ(anim.delta, 0.1f);
  // Attach replaces the default step of 0.1 with the frame's own 0.25 and takes its frame count
  // from the three sub-frames.
  anim.Attach(parent);
  EXPECT_EQ(anim.surface, parent->surface);
  EXPECT_EQ(anim.frameCount, 3);
  EXPECT_EQ(anim.delta, 0.25f);

  // The test manager throws in place of showing a box, so reaching the line after AddFrame means
  // that no box was raised.
  try {
    set.AddFrame(0, 1, 0, 1, "x.tga", false, true, nullptr);
    ADD_FAILURE() << "no error box";
  } catch (const ShownErrorBox& box) {
    EXPECT_EQ(box.title, "Options Frame Add Error");
    EXPECT_EQ(box.text, "Could not load \"x.tga\"");
    EXPECT_FALSE(box.fatal);
  }
  // With the second flag off, the same missing file gives a null result and no box. Neither failed
  // call adds an entry.
  EXPECT_EQ(set.AddFrame(0, 1, 0, 1, "x.tga", false, false, nullptr), nullptr);
  EXPECT_EQ(set.Count(), 2);
}

TEST(ToolkitFrameTexture, GeneratedSurfacesAreMadeOnceUnderTheirSize) {
  ToolkitFixture f;
  TestScreenManager manager;
  FrameTexture movie;
  movie.baseName = "binkASurf";
  movie.width = 100;
  movie.height = 60;
  movie.generated = true;
  Surface* first = movie.Acquire(manager);
  ASSERT_NE(first, nullptr);
  // The name is built from the rounded image size, 100 x 60 becoming 128 x 64, not from the size
  // asked for.
  EXPECT_EQ(first->Name(), "binkASurf_128_64");
  EXPECT_TRUE(first->IsCreatedBlank());
  EXPECT_EQ(movie.Acquire(manager), first);
  FrameTexture again = movie;
  // Clearing the name makes the copy build it again from the base name and size, which must lead
  // to the surface already cached.
  again.surfaceName.clear();
  EXPECT_EQ(again.Acquire(manager), first);
  EXPECT_EQ(manager.SurfaceCount(), 1);

  FrameTexture longName;
  longName.baseName = std::string(70, 'b');
  longName.width = 8;
  longName.height = 8;
  longName.generated = true;
  ASSERT_NE(longName.Acquire(manager), nullptr);
  // Names are cut to 63 characters. The 70-letter base fills all of them, so no size suffix is
  // left.
  EXPECT_EQ(longName.surfaceName, std::string(63, 'b'));

  FrameTexture plain;
  plain.surfaceName = "nothing.tga";
  EXPECT_EQ(plain.Acquire(manager), nullptr);
}

TEST(ToolkitScreenManager, SurfaceCacheArchivesAndTheFatalBox) {
  ToolkitFixture f;
  TestScreenManager manager;
  f.PutPicture("Back.tga", 16, 16);
  f.PutPicture("twin.tga", 300, 200);
  f.Put("twin.DDS", WriteDds({ArgbPicture(32, 32, 0xFF00FF00)}, gpu::Format::kA8R8G8B8));
  Surface* back = manager.LoadSurface("Back.tga", true, false, true);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Image(), nullptr);  // not loaded until asked
  // Lookup ignores case, and the image left unloaded by the first request does not cause a second
  // surface to be made.
  EXPECT_EQ(manager.LoadSurface("BACK.TGA", true, true, true), back);
  EXPECT_EQ(manager.FindSurface("back.tga"), back);

  Surface* twin = manager.LoadSurface("twin.tga", true, true, true);
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->File(), "twin.DDS");
  EXPECT_EQ(twin->Width(), 32);

  // Only the ".DDS" exists: the surface keeps the name it was asked by.
  f.Put("onlydds.DDS", WriteDds({ArgbPicture(8, 8)}, gpu::Format::kA8R8G8B8));
  ASSERT_NE(manager.LoadSurface("onlydds.png", false, true, true), nullptr);
  EXPECT_EQ(manager.LoadSurface("absent.tga", true, true, true), nullptr);
  // The three are Back.tga, twin.tga and onlydds.png; the failed request for absent.tga leaves no
  // entry behind.
  EXPECT_EQ(manager.SurfaceCount(), 3);

  EXPECT_TRUE(manager.ReleaseSurface("TWIN.TGA"));
  // Releasing drops the image only; the surface object is still there to be read through the old
  // pointer.
  EXPECT_EQ(twin->Image(), nullptr);
  EXPECT_FALSE(manager.ReleaseSurface("absent.tga"));

  Surface* made = manager.CreateSurface("scratch", 100, 60);
  ASSERT_NE(made, nullptr);
  // An existing name wins over the requested size, so the 100 x 60 surface comes back for a
  // request of 1 x 1.
  EXPECT_EQ(manager.CreateSurface("SCRATCH", 1, 1), made);

  // Seven bytes are too few even for a TGA header. A file that exists but cannot be read raises
  // the fatal box, whereas an absent one just gives null.
  f.Put("bad.tga", {1, 2, 3, 4, 5, 6, 7});
  try {
    manager.LoadSurface("bad.tga", true, true, true);
    ADD_FAILURE() << "no error box";
  } catch (const ShownErrorBox& box) {
    EXPECT_EQ(box.title, "Options Error");
    EXPECT_EQ(box.text, "Unable to load surface \"bad.tga\"");
    EXPECT_TRUE(box.fatal);
  }
  try {
    // The message is cut to 127 characters, so of the 300 given only the first 127 arrive.
    manager.ShowErrorBox(std::string(300, 'e').c_str());
    ADD_FAILURE() << "no error box";
  } catch (const ShownErrorBox& box) {
    EXPECT_EQ(box.text, std::string(127, 'e'));
  }

  EXPECT_FALSE(manager.OpenArchive("missing.mas"));
  EXPECT_EQ(manager.ArchiveCount(), 0);
}

TEST(ToolkitBlit, DrawQuadCopiesIntoTheSourceBufferAndPlacesTheQuad) {
  ToolkitFixture f;
  ASSERT_EQ(Blit::Create(), 0);
  ASSERT_NE(Blit::SourceBuffer(), nullptr);
  ASSERT_NE(Blit::AlphaBuffer(), nullptr);
  ASSERT_NE(Blit::Quad(), nullptr);
  Texture* big = nullptr;
  ASSERT_EQ(EngineCore::CreateSurfaceTexture(&big, 2048, 2048, Texture::kSystemTexture, Texture::kFormatArgb), 0);
  big->FillRect(0, 0, 2048, 2048, 0xFF0000FF);
  // A single green pixel marks the last position that a 1024 x 1024 copy from the corner can
  // reach, so finding it in the buffer shows the full extent was copied unscaled.
  big->FillRect(1023, 1023, 1, 1, 0xFF00FF00);
  Texture& sbuf = Blit::SourceBuffer()->bitmap;
  sbuf.FillRect(0, 0, 1024, 1024, 0xFF000000);

  struct Case {
    const char* what;
    int width, height;
    float u, v;
  };
  // Each size is clamped to 0..1024, then the far coordinate is (size - 0.5) / 1024. So 2048 gives
  // 1023.5, 300 gives 299.5, and -5 becomes 0 and gives -0.5, each over 1024.
  const Case cases[] = {
      {"larger than the buffer", 2048, 2048, 1023.5f / 1024, 1023.5f / 1024},
      {"negative width", -5, 10, -0.5f / 1024, 9.5f / 1024},
      {"part", 300, 200, 299.5f / 1024, 199.5f / 1024},
  };
  // Four different colours show which argument ends up on which corner.
  const uint32_t colours[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  for (const Case& c : cases) {
    Blit::DrawQuad(big, 0, 0, c.width, c.height, nullptr, 10, 20, 300, 200, colours[0], colours[1], colours[2],
                   colours[3]);
    const Vertex want[4] = {{10, 20, 1, 0, 0, colours[0]},
                            {10, 220, 1, 0, c.v, colours[1]},
                            {310, 220, 1, c.u, c.v, colours[2]},
                            {310, 20, 1, c.u, 0, colours[3]}};
    for (int n = 0; n < 4; ++n) {
      const Vertex v = VertexOf(*Blit::Quad(), n);
      EXPECT_FLOAT_EQ(v.x, want[n].x) << c.what << " " << n;
      EXPECT_FLOAT_EQ(v.y, want[n].y) << c.what << " " << n;
      EXPECT_FLOAT_EQ(v.u, want[n].u) << c.what << " " << n;
      EXPECT_FLOAT_EQ(v.v, want[n].v) << c.what << " " << n;
      EXPECT_EQ(v.z, 1.0f);
      EXPECT_EQ(v.colour, want[n].colour) << c.what << " " << n;
    }
  }
  // The first copy took the top-left 1024 x 1024 of the source.
  EXPECT_EQ(TexelAt(sbuf, 1023, 1023), 0xFF00FF00u);
  // The later cases copy at most 300 x 200, so the marker at the far corner survives from the
  // first one.
  EXPECT_EQ(TexelAt(sbuf, 0, 0), 0xFF0000FFu);

  // No source: nothing changes.
  Blit::DrawQuad(nullptr, 0, 0, 10, 10, nullptr, 500, 500, 10, 10, 0, 0, 0, 0);
  // The quad still has the x of 10 from the last case rather than the 500 just passed.
  EXPECT_FLOAT_EQ(VertexOf(*Blit::Quad(), 0).x, 10.0f);
  EngineCore::DestroyTexture(big);

  // The full-screen picture of "ABUF", then back to "SBUF".
  Texture* abuf = Blit::PrepareFullScreenQuad(256, 128);
  EXPECT_EQ(abuf, &Blit::AlphaBuffer()->bitmap);
  // The quad now shows the other buffer, and its far coordinates are the plain ratios 256 / 512 =
  // 0.5 and 128 / 512 = 0.25, without the half-pixel inset of DrawQuad.
  EXPECT_EQ(Blit::Quad()->GetImage(), Blit::AlphaBuffer());
  EXPECT_EQ(Blit::Quad()->BlendFlagsA(), 16u);
  const Vertex corner = VertexOf(*Blit::Quad(), 2);
  EXPECT_FLOAT_EQ(corner.x, 1024.0f);
  EXPECT_FLOAT_EQ(corner.y, 768.0f);
  EXPECT_FLOAT_EQ(corner.u, 0.5f);
  EXPECT_FLOAT_EQ(corner.v, 0.25f);
  EXPECT_FLOAT_EQ(VertexOf(*Blit::Quad(), 0).x, 0.0f);
  EXPECT_EQ(VertexOf(*Blit::Quad(), 1).colour, 0xFFFFFFu);
  // Needed after a full-screen picture: it binds the source buffer again and restores the blend
  // flags that the picture changed.
  Blit::ResetBatch();
  EXPECT_EQ(Blit::Quad()->GetImage(), Blit::SourceBuffer());
  EXPECT_EQ(Blit::Quad()->BlendFlagsA(), 48u);
  EXPECT_EQ(Blit::Quad()->BlendFlagsB(), 3136u);
}

TEST(ToolkitBlit, CreateAndDestroyTwiceAreHarmlessAndFillsStayInside) {
  ToolkitFixture f;
  const int before = overlay_images::Count();
  ASSERT_EQ(Blit::Create(), 0);
  OverlayPoly* quad = Blit::Quad();
  // A second Create reports success but makes nothing: the quad is the same object, only the two
  // buffers are registered, and the reference count stays at 1.
  ASSERT_EQ(Blit::Create(), 0);
  EXPECT_EQ(Blit::Quad(), quad);
  EXPECT_EQ(overlay_images::Count(), before + 2);
  EXPECT_EQ(Blit::SourceBuffer()->references, 1);

  // A horizontal segment fills one row, both ends included.
  Texture& abuf = Blit::AlphaBuffer()->bitmap;
  Blit::FillTextureRect(&abuf, 0, 0, 16, 16, 0xFF000000);
  EXPECT_TRUE(Blit::FillRect(2, 3, 5, 3, 0xFFFF0000, &abuf));
  EXPECT_EQ(TexelAt(abuf, 2, 3), 0xFFFF0000u);
  EXPECT_EQ(TexelAt(abuf, 5, 3), 0xFFFF0000u);
  EXPECT_EQ(TexelAt(abuf, 6, 3), 0xFF000000u);
  EXPECT_EQ(TexelAt(abuf, 2, 4), 0xFF000000u);
  // A rectangle wholly outside the texture is reported as false.
  EXPECT_FALSE(Blit::FillRect(-9, -9, -1, -1, 0xFFFF0000, &abuf));
  // CopyRect without a source fills; with one it copies over the rectangles.
  const TextureRect rects[2] = {{0, 10, 1, 11}, {8, 8, 8, 8}};
  Blit::CopyRect(rects, 2, 0xFF00FF00, &abuf, nullptr);
  EXPECT_EQ(TexelAt(abuf, 1, 11), 0xFF00FF00u);
  EXPECT_EQ(TexelAt(abuf, 8, 8), 0xFF00FF00u);
  Texture& sbuf = Blit::SourceBuffer()->bitmap;
  sbuf.FillRect(0, 0, 16, 16, 0xFF123456);
  // Only the first rectangle is passed, so (8, 8) keeps the green of the earlier fill. With a
  // source given, the colour argument of 0 has no effect.
  Blit::CopyRect(rects, 1, 0, &abuf, &sbuf);
  EXPECT_EQ(TexelAt(abuf, 1, 11), 0xFF123456u);
  EXPECT_EQ(TexelAt(abuf, 8, 8), 0xFF00FF00u);

  Blit::Destroy();
  Blit::Destroy();
  EXPECT_EQ(Blit::Quad(), nullptr);
  EXPECT_EQ(Blit::SourceBuffer(), nullptr);
  EXPECT_EQ(Blit::AlphaBuffer(), nullptr);
  EXPECT_EQ(overlay_images::Count(), before);
  // Without the buffers nothing is drawn and nothing breaks.
  Texture* none = Blit::PrepareFullScreenQuad(8, 8);
  EXPECT_EQ(none, nullptr);
  Blit::ResetBatch();
}

TEST(ToolkitScreenManager, TheDemoOptionsArchiveHoldsTheSharedPictures) {
  ToolkitFixture f;
  // The configuration outlives this test, so its options directory is saved here and put back at
  // the end.
  const std::string savedOptions = GetConfig().GetOptionsDir();
  GetConfig().SetOptionsDir((std::string(VORTREK_DEMO_DIR) + "/Options/").c_str());
  {
    // The inner scope destroys the manager before the archive count is checked, since closing the
    // archive is part of its destruction.
    TestScreenManager manager;
    ASSERT_TRUE(manager.OpenArchive("Options.mas"));
    EXPECT_TRUE(manager.OpenArchive("OPTIONS.MAS"));  // kept: opened once
    EXPECT_EQ(manager.ArchiveCount(), 1);
    struct Case {
      const char* name;
      int width, height;
    };
    for (const Case& c : {Case{"Savingreplay0000.tga", 512, 128}, Case{"NoDropIcon0000.bmp", 32, 32}}) {
      Surface* s = manager.LoadSurface(c.name, true, true, true);
      ASSERT_NE(s, nullptr) << c.name;
      ASSERT_NE(s->Image(), nullptr) << c.name;
      EXPECT_EQ(s->Width(), c.width) << c.name;
      EXPECT_EQ(s->Height(), c.height) << c.name;
    }
    // The panel's frame is lighter than its inside.
    Surface* panel = manager.FindSurface("savingreplay0000.tga");
    EXPECT_EQ(TexelAt(panel->Image()->bitmap, 0, 0) & 0xFFFFFF, 0xA0A8B0u);
    EXPECT_EQ(TexelAt(panel->Image()->bitmap, 100, 60) & 0xFFFFFF, 0x303438u);
  }
  // The manager closed its archive.
  EXPECT_EQ(EngineCore::ArchiveCount(), 0);
  GetConfig().SetOptionsDir(savedOptions.c_str());
}
