// Pixel-format maps, the adapter table, mode lists and the choice of a display mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/pixel_formats.h"
#include "engine/gfx/device/tests/device_fixture.h"

using gpu::Format;

// Covers both directions of the mapping between device formats and engine numbers. They are not
// inverses: X1R5G5B5 and A1R5G5B5 both read as engine format 5, but 5 converts back only to
// A1R5G5B5.
TEST(PixelFormats, LookupAndConversionTables) {
  struct Lookup {
    Format f;
    int bits, engine;
  } lookups[] = {
      {Format::kA4R4G4B4, 16, 3}, {Format::kP8, 8, 4},        {Format::kA8P8, 8, 4},
      {Format::kX1R5G5B5, 16, 5}, {Format::kA1R5G5B5, 16, 5}, {Format::kR5G6B5, 16, 6},
      {Format::kR8G8B8, 24, 7},   {Format::kX8R8G8B8, 32, 7}, {Format::kA8R8G8B8, 32, 8},
      {Format::kDxt1, 1, 9},      {Format::kDxt2, 1, 10},     {Format::kDxt5, 1, 13},
      {Format::kD16, 0, 0},       {Format::kUnknown, 0, 0},
  };
  for (const auto& l : lookups) {
    // Both start at -1, a value in no row, so an output the lookup left unwritten would fail. The
    // kD16 and kUnknown rows therefore show that 0 is really stored for formats without an engine
    // number.
    int bits = -1, engine = -1;
    LookupPixelFormat(l.f, &bits, &engine);
    EXPECT_EQ(bits, l.bits) << gpu::FormatName(l.f);
    EXPECT_EQ(engine, l.engine) << gpu::FormatName(l.f);
  }
  LookupPixelFormat(Format::kR5G6B5, nullptr, nullptr);  // both outputs optional

  struct Convert {
    // A depth of 0 accepts the engine format as it is, while another depth has to match: 8
    // converts at 0 and 32 but not at 16. The compressed formats 9, 11 and 13 convert at 32, 0 and
    // 16 alike.
    int engine, depth;
    Format expected;  // kD16 marks "left untouched"
  } converts[] = {
      {8, 0, Format::kA8R8G8B8},  {8, 32, Format::kA8R8G8B8}, {8, 16, Format::kD16},
      {7, 0, Format::kR8G8B8},    {7, 24, Format::kR8G8B8},   {7, 32, Format::kD16},
      {6, 16, Format::kR5G6B5},   {5, 16, Format::kA1R5G5B5}, {3, 16, Format::kA4R4G4B4},
      {5, 32, Format::kD16},      {4, 8, Format::kP8},        {4, 16, Format::kD16},
      {9, 32, Format::kDxt1},     {11, 0, Format::kDxt3},     {13, 16, Format::kDxt5},
      {0, 0, Format::kD16},       {14, 0, Format::kD16},
  };
  for (const auto& c : converts) {
    // No engine number in the table yields kD16, so finding it afterwards means the call wrote
    // nothing.
    Format out = Format::kD16;
    ConvertPixelFormat(c.engine, c.depth, &out);
    EXPECT_EQ(out, c.expected) << c.engine << " at " << c.depth;
  }
  // For textures, format 7 becomes the 32-bit X8R8G8B8, whereas ConvertPixelFormat gives the
  // 24-bit R8G8B8 for the same number.
  EXPECT_EQ(DeviceTextureFormat(7), Format::kX8R8G8B8);
  EXPECT_EQ(DeviceTextureFormat(5), Format::kA1R5G5B5);
}

TEST(Adapters, TableSkipsUnusableAdaptersAndHoldsFour) {
  std::vector<gpu::RecordingAdapter> list;
  for (int i = 0; i < 7; ++i) {
    gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
    // The number goes into the name and the GUID, so a record can be traced to its adapter after
    // others are skipped.
    std::snprintf(a.identifier.description, sizeof(a.identifier.description), "Card %d", i);
    a.identifier.guid.data1 = uint32_t(i);
    list.push_back(a);
  }
  list[1].fullScreenTypes.clear();   // shows nothing full screen
  list[2].caps.maxTextureWidth = 512;  // textures too small
  DeviceFixture f(list);
  // Seven adapters less two unusable ones leave 0, 3, 4, 5 and 6. The return value is the number
  // kept, 4, not the number found usable.
  EXPECT_EQ(f.device.EnumerateAdapters(), 4);
  const int expectedOrdinals[] = {0, 3, 4, 5};  // the fifth usable adapter (6) is not kept
  for (int i = 0; i < 4; ++i) {
    const AdapterRecord* r = f.device.GetAdapter(i);
    ASSERT_NE(r, nullptr);
    // The table index and the ordinal part ways once an adapter is skipped: entry 1 holds ordinal
    // 3.
    EXPECT_EQ(int(r->ordinal), expectedOrdinals[i]);
    EXPECT_EQ(std::string(r->description), "Card " + std::to_string(expectedOrdinals[i]));
    EXPECT_EQ(r->bits, adapter_bits::k565On565 | adapter_bits::k1555On555 |
                           adapter_bits::k555On555 | adapter_bits::k8888OnX888 |
                           adapter_bits::kX888OnX888);
  }
  EXPECT_EQ(f.device.GetAdapter(4), nullptr);
  EXPECT_EQ(f.device.GetAdapter(-1), nullptr);

  char text[64];
  gpu::AdapterGuid g{0x0000ABCD, 0x12, 0xF00D, {1, 2, 3, 4, 5, 6, 7, 0xFE}};
  // Each field is padded with zeros to its full width: 0xABCD becomes 0000ABCD and 0x12 becomes
  // 0012. The first two of the eight bytes form a group of their own, 0102, and the other six run
  // together.
  GraphicsDevice::AdapterGuidText(g, text, sizeof(text));
  EXPECT_STREQ(text, "0000ABCD-0012-F00D-0102-0304050607FE");
}

TEST(Adapters, ModeListKeepsLimitsDropsDuplicatesAndNamesModes) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  // Four of these ten survive, in the order reported. Both limits are inclusive, so 640 x 480 and
  // 1600 x 1200 stay, while 1920 x 1080 fails by its width alone. The refresh rate is part of a
  // mode's identity, so the 75 Hz entry is no duplicate.
  a.modes = {
      {320, 240, 60, Format::kR5G6B5},     // below the minimum size
      {640, 480, 60, Format::kX8R8G8B8},
      {640, 480, 60, Format::kX8R8G8B8},   // reported twice
      {640, 480, 75, Format::kX8R8G8B8},
      {800, 600, 60, Format::kR5G6B5},
      {1024, 768, 60, Format::kP8},        // 8 bits
      {1024, 768, 60, Format::kUnknown},
      {1600, 1200, 60, Format::kA8R8G8B8},
      {1600, 1201, 60, Format::kR5G6B5},   // one line too many
      {1920, 1080, 60, Format::kX8R8G8B8},
  };
  DeviceFixture f({a});
  ASSERT_EQ(f.adapters.Build(f.device, 0), 1);
  DisplayAdapter* d = f.adapters.GetAdapter(0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->Name(), "Recording Graphics Adapter");
  // Width x height x bytes per pixel: 1024 x 768 x 4 = 3145728.
  EXPECT_EQ(d->desktopBytes, 1024u * 768 * 4);
  EXPECT_TRUE(d->bits & adapter_bits::kHardwareTransform);
  EXPECT_TRUE(d->bits & adapter_bits::kSamples2);
  EXPECT_TRUE(d->bits & adapter_bits::kSamples4);
  EXPECT_FALSE(d->bits & adapter_bits::kSamples3);

  // Width and height are each padded to four characters. The refresh rate is not part of the name,
  // so the first two names are equal and only the refresh array tells these modes apart. X8R8G8B8
  // shows as 24 bit, A8R8G8B8 as 32 bit.
  const char* expected[] = {"640  x 480  24 bit", "640  x 480  24 bit", "800  x 600  16 bit",
                            "1600 x 1200 32 bit"};
  const int refresh[] = {60, 75, 60, 60};
  ASSERT_EQ(d->GetModeCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const DisplayModeInfo* m = d->GetMode(i);
    ASSERT_NE(m, nullptr);
    // The index counts kept modes, not reported ones: 800 x 600 was the fifth reported and has
    // index 2.
    EXPECT_EQ(m->index, i);
    EXPECT_EQ(m->refresh, refresh[i]);
    char name[32];
    FormatModeName(*m, name, sizeof(name));
    EXPECT_STREQ(name, expected[i]);
  }
  // Engine format 6 is R5G6B5, so this repeats the mode at index 2; it is refused with -3 and the
  // list does not grow.
  EXPECT_EQ(d->AddMode(800, 600, 6, 60), -3);
  EXPECT_EQ(d->GetModeCount(), 4);

  // Out-of-range and negative indices (a negative setting counts as absent).
  EXPECT_EQ(d->GetMode(4), nullptr);
  EXPECT_EQ(d->GetMode(-1), nullptr);
  int w = 0, h = 0, fmt = 0, idx = 0;
  EXPECT_EQ(d->GetModeInfo(-1, &w, &h, &fmt, &idx), -1);
  EXPECT_EQ(d->GetModeInfo(4, &w, &h, &fmt, &idx), -1);
  // The format output may be null; the other outputs are still filled.
  EXPECT_EQ(d->GetModeInfo(2, &w, &h, nullptr, &idx), 0);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(f.adapters.GetAdapter(-1), nullptr);
  EXPECT_EQ(f.adapters.GetAdapter(1), nullptr);

  // Wider limits (as a scaled 2D layer asks for) let the larger mode in.
  f.device.SetModeLimits(-1, -1, 16000, 12000);
  // Building again replaces the list, so the count is 1 and not 2. The four earlier modes are
  // joined by 1600 x 1201 and 1920 x 1080. 320 x 240 stays out, because -1 leaves a minimum limit
  // unchanged.
  EXPECT_EQ(f.adapters.Build(f.device, 0), 1);
  EXPECT_EQ(f.adapters.GetAdapter(0)->GetModeCount(), 6);
}

TEST(Adapters, TileRendererModesStopAt1024x768) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  // The vendor id alone selects the lower limit; everything else is the default adapter.
  a.identifier.vendor = GraphicsDevice::kTileRendererVendor;
  DeviceFixture f({a});
  ASSERT_EQ(f.adapters.Build(f.device, 0), 1);
  DisplayAdapter* d = f.adapters.GetAdapter(0);
  bool has1024 = false, has1280 = false;
  for (int i = 0; i < d->GetModeCount(); ++i) {
    has1024 |= d->GetMode(i)->width == 1024;
    has1280 |= d->GetMode(i)->width == 1280;
  }
  EXPECT_TRUE(has1024);
  EXPECT_FALSE(has1280);
  EXPECT_EQ(f.device.MaxModeWidth(), 1600);  // the device's own limits stay
}

TEST(Adapters, SelectDisplayModeMatchesRefreshOnlyWhenAsked) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  // The 85 Hz mode comes first on purpose: a search that ignores the refresh rate stops at index
  // 0, one that compares it must go on to index 1.
  a.modes = {{800, 600, 85, Format::kR5G6B5}, {800, 600, 60, Format::kR5G6B5},
             {1024, 768, 60, Format::kR5G6B5}};
  DeviceFixture f({a});
  ASSERT_EQ(f.adapters.Build(f.device, 0), 1);
  DisplayAdapter* d = f.adapters.GetAdapter(0);

  EXPECT_EQ(f.adapters.SelectDisplayMode(f.device, 0, 800, 600, 6, 60, 1, 0), 0);
  EXPECT_EQ(d->GetCurrentMode(), 0);  // the first 800 x 600, whatever its refresh
  // With the last argument 1 the refresh rate has to match, so 85 Hz is passed over and the device
  // is made with 60 Hz, full screen.
  EXPECT_EQ(f.adapters.SelectDisplayMode(f.device, 0, 800, 600, 6, 60, 2, 1), 0);
  EXPECT_EQ(d->GetCurrentMode(), 1);
  EXPECT_EQ(f.Rec()->Params().refresh, 60u);
  EXPECT_FALSE(f.Rec()->Params().windowed);

  EXPECT_EQ(f.adapters.SelectDisplayMode(f.device, 0, 800, 600, 7, 60, 1, 0), -1);  // format
  EXPECT_EQ(f.adapters.SelectDisplayMode(f.device, 0, 800, 600, 6, 72, 1, 1), -1);  // refresh
  // Neither failed search has moved the current mode.
  EXPECT_EQ(d->GetCurrentMode(), 1);
  EXPECT_EQ(f.adapters.SelectDisplayMode(f.device, -1, 800, 600, 6, 60, 1, 0), -1);
  EXPECT_EQ(f.adapters.SelectDisplayMode(f.device, 1, 800, 600, 6, 60, 1, 0), -1);

  // A device that cannot be made fails the selection.
  f.Log().Fail(gpu::Op::kCreateDevice, gpu::kNotAvailable);
  // The mode itself is in the list, so this -1 comes from the device creation, and the error text
  // carries its result code.
  EXPECT_EQ(f.adapters.SelectDisplayMode(f.device, 0, 1024, 768, 6, 60, 1, 0), -1);
  EXPECT_NE(std::string(EngineCore::LastErrorText()).find("Could not set display mode - 0x8876086A"),
            std::string::npos);
}

TEST(Adapters, EngineCoreListsAdaptersAndSelectsModes) {
  // The engine's start makes the device (the recording back end by default); a scaled
  // 2D layer accepts larger modes.
  GraphicsDevice& device = GraphicsDevice::Global();
  // This test works on the process-wide device, so what it sets outlives it unless it is undone;
  // the shutdown at the end is part of the test.
  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, EngineCore::kInitSpanHalf), 0);
  ASSERT_NE(device.System(), nullptr);
  EXPECT_EQ(device.MaxModeWidth(), 16000);
  EXPECT_EQ(device.MaxModeHeight(), 12000);
  // The limits filter the modes while the list is built, so they are set back before
  // BuildAdapterList.
  device.SetModeLimits(-1, -1, 1600, 1200);
  ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
  EXPECT_EQ(EngineCore::AdapterCount(), 1);
  EXPECT_EQ(EngineCore::GetAdapter(-1), nullptr);
  EXPECT_EQ(EngineCore::GetAdapter(1), nullptr);
  int window = 0;
  // The window is set before the mode is selected, because making the device puts it into the
  // present parameters. Only the address of the int is compared.
  EngineCore::SetOutputValues(640, 480, &window);
  ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 6, 60, 1, 0), 0);
  EXPECT_EQ(EngineCore::AdapterInUse(), 0);
  EXPECT_EQ(device.Window(), &window);
  EXPECT_EQ(device.PresentParams().window, &window);
  EngineCore::SetOutputValues(0, 0, nullptr);
  EXPECT_EQ(EngineCore::PresentFrame(1), 0);

  uint16_t ramp[768];
  // Three channels of 256 entries, each rising from 0 to 255 x 128 = 32640, which fits in 16 bits.
  for (int i = 0; i < 768; ++i) ramp[i] = uint16_t((i % 256) * 128);
  device.SetGammaLock(5);
  // While the lock is nonzero its value comes back as the result; 0 means the ramp was accepted.
  EXPECT_EQ(EngineCore::SetGammaRamp(ramp), 5);
  device.SetGammaLock(0);
  EXPECT_EQ(EngineCore::SetGammaRamp(ramp), 0);

  EXPECT_FALSE(EngineCore::MovieTextureUpdate());
  EngineCore::SetMovieTextureUpdate(2);
  EXPECT_TRUE(EngineCore::MovieTextureUpdate());
  EngineCore::SetMovieTextureUpdate(0);

  // Releasing the device leaves the adapter list alone, so the list is destroyed separately. It
  // can then be built again without another Init, and Shutdown has to clear the list, the system
  // and the window together.
  EngineCore::ReleaseDevice();
  EXPECT_EQ(device.Device(), nullptr);
  EngineCore::DestroyAdapterList();
  EXPECT_EQ(EngineCore::AdapterCount(), 0);
  ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
  EXPECT_EQ(EngineCore::Shutdown(), 0);
  EXPECT_EQ(EngineCore::AdapterCount(), 0);
  EXPECT_EQ(device.System(), nullptr);
  EXPECT_EQ(device.Window(), nullptr);
}
