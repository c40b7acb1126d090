// Views: viewport arithmetic, the field-of-view modes, projection and clamped screen
// positions, mirrored views, placement by direction and the frustum planes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/gfx/view/view.h"
#include "platform/gpu/gpu.h"

namespace {

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override { View::SetScreenSize(800, 600); }
  void TearDown() override { View::SetScreenSize(640, 480); }
};

TEST_F(ViewTest, ViewportFromScreenFractionsAndPixels) {
  View v("MAIN");
  v.SetViewport(0.25f, 0.25f, 0.5f, 0.5f, false);
  int left, top, width, height;
  v.GetViewport(&left, &top, &width, &height);
  EXPECT_EQ(left, 200);
  EXPECT_EQ(top, 150);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);
  EXPECT_EQ(v.CentreX(), 400.0f);
  EXPECT_EQ(v.CentreY(), 300.0f);
  EXPECT_FLOAT_EQ(v.Aspect(), 400.0f / 300.0f);
  float fl, ft, fw, fh;
  v.GetViewportFractions(&fl, &ft, &fw, &fh);
  EXPECT_FLOAT_EQ(fl, 0.25f);
  EXPECT_FLOAT_EQ(fh, 0.5f);

  // Sizes clamp to the screen; negative sizes become 0; render-target pixels are unclamped.
  v.SetViewport(0.0f, 0.0f, 5000.0f, -3.0f, false);
  v.GetViewport(&left, &top, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 0);
  EXPECT_FLOAT_EQ(v.Aspect(), 400.0f / 300.0f) << "no height keeps the aspect, never 0/0";
  v.SetViewport(0.0f, 0.0f, 2048.0f, 1024.0f, true);
  v.GetViewport(&left, &top, &width, &height);
  EXPECT_EQ(width, 2048);
  EXPECT_EQ(v.CentreY(), 512.0f);

  // A render target keeps the viewport's screen fractions in its own pixels.
  v.SetViewport(0.5f, 0.0f, 0.5f, 1.0f, false);
  v.SetRenderTarget(reinterpret_cast<Texture*>(&v), 256, 128);
  v.GetViewport(&left, &top, &width, &height);
  EXPECT_EQ(left, 128);
  EXPECT_EQ(width, 128);
  EXPECT_EQ(height, 128);
}

TEST_F(ViewTest, FieldOfViewModes) {
  // Screen 800 x 600 (r = 0.75), viewport 400 x 200 (A = 2).
  struct Case {
    uint32_t mode;
    uint32_t ownFlags;
    float h, v;
  };
  const float r = 0.75f, a = 2.0f, h = 1.0f, vv = 0.8f;
  const Case cases[] = {
      {1, 0, h, vv},
      {1 | 0x100, 0, r * vv * a, vv},
      {1 | 0x200, 0, h, h / a},
      {1 | 0x300, 0, r * vv * a, vv},  // 0x100 wins over 0x200
      {4, 0, h, r * a * h},
      {4 | 0x100, 0, vv / (r / a), vv},
      {64, 0, h, vv},
      {128, 0, h, vv},
      {0x100, 0, 1.244f * vv / (r / a), vv},
      {5, 0, h, h * 0.8038585f},
      {65, 0, h, h * 0.8038585f},
      {0xC5, 0, h, h * 0.8038585f},
      {129 | 0x100, 0, 1.244f * vv / (r / a), vv},
      {0, 0, h, h * 0.8038585f},  // the view's own flags: none
      {0, 4, h, r * a * h},       // the view's own flags: mode 4
      {0, 0x101, r * vv * a, vv},
  };
  for (const Case& c : cases) {
    View v("FOV");
    v.SetViewport(0.0f, 0.0f, 400.0f, 200.0f, true);
    v.SetProjectionFlags(c.ownFlags);
    v.SetFieldOfView(h, vv, c.mode);
    float gh, gv;
    v.GetFieldOfView(&gh, &gv);
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " own " << c.ownFlags);
    EXPECT_FLOAT_EQ(gh, c.h);
    EXPECT_FLOAT_EQ(gv, c.v);
    EXPECT_FLOAT_EQ(v.ScaleX(), 200.0f / std::tan(c.h / 2));
    EXPECT_FLOAT_EQ(v.ScaleY(), 100.0f / std::tan(c.v / 2));
    const float far = v.FarClip();
    EXPECT_FLOAT_EQ(v.BoundingRadius(),
                    std::hypot(std::tan(c.h / 2) * far, std::tan(c.v / 2) * far));
  }
}

TEST_F(ViewTest, DefaultsAndSetters) {
  View v("DEFAULTS");
  EXPECT_EQ(v.Flags(), 34u);
  EXPECT_EQ(v.GroupWord(), 0xFFFFFFFFu);
  EXPECT_EQ(v.Color(), 0x484848u);
  float h, vv, n, f;
  v.GetFieldOfView(&h, &vv);
  v.GetClipPlanes(&n, &f);
  EXPECT_EQ(h, 1.5708897f);
  EXPECT_EQ(vv, 1.3090748f);
  EXPECT_EQ(n, 1.0f);
  EXPECT_EQ(f, 1000.0f);

  int calls = 0;
  v.RunPreRenderStep();  // none set
  v.SetUserWords([](void* data) { ++*static_cast<int*>(data); }, &calls);
  v.RunPreRenderStep();
  EXPECT_EQ(calls, 1);

  v.SetScaleFactor(2.5f);
  v.SetScaleFactor(0.0f);
  v.SetScaleFactor(-1.0f);
  EXPECT_EQ(v.ScaleFactor(), 2.5f);

  v.SetColor(1, 2, 3);
  EXPECT_EQ(v.Color(), 0x010203u);
  v.SetActive(true);
  EXPECT_EQ(v.IsActive(), 1);
  v.SetProjectionFlags(0xFFFFFFFF);
  EXPECT_EQ(v.GetProjectionFlags(), 0x3C5u);
  EXPECT_EQ(v.Flags(), 0x3C5u | 34u | 8u) << "bits outside the mask untouched";

  v.SetOrientation(7.0f, -7.0f, 0.5f);
  float a, b, c;
  v.GetOrientation(&a, &b, &c);
  EXPECT_FLOAT_EQ(a, 0.7168147f);
  EXPECT_FLOAT_EQ(b, -0.7168147f);
  v.GetPlacement(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);  // nulls skipped
}

TEST_F(ViewTest, ProjectPointClampsToTheViewport) {
  View v("PROJ");
  v.SetViewport(100.0f, 50.0f, 400.0f, 300.0f, true);
  v.SetFieldOfView(1.5707964f, 1.5707964f, 64);  // tangents 1: scales 200 and 150
  struct Case {
    Vec3f p;
    int x, y;
  };
  const Case cases[] = {
      {{0, 0, 10}, 300, 200},       // on the axis: the centre
      {{1, 2, 10}, 320, 230},       // px xs / pz + cx, py ys / pz + cy
      {{100, 0, 10}, 500, 200},     // far right: the right edge
      {{-100, -100, 10}, 100, 50},  // far left and up: the corner
      {{1, 1, -10}, 280, 185},      // behind the eye: mirrored through the centre
      {{50, 0, -1}, 100, 200},      // behind and wide: clamped
      {{5, -5, 0}, 500, 50},        // in the eye plane: to the edge its side points to
      {{0, 0, 0}, 300, 200},        // the eye itself: the centre
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    v.ProjectPoint(c.p, &x, &y);
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }

  // Mirrored: the same offset lands on the other side of the centre.
  v.SetMirror(true);
  int x, y;
  v.ProjectPoint({1, 2, 10}, &x, &y);
  EXPECT_EQ(x, 300 - 20);
  EXPECT_EQ(y, 230);
  EXPECT_LT(v.ScaleX(), 0.0f);
  EXPECT_LT(v.BuildProjection(false)(0, 0), 0.0f);
}

TEST_F(ViewTest, ProjectionMatrices) {
  View v("P");
  v.SetViewport(0, 0, 300, 100, true);
  v.SetClipPlanes(2.0f, 102.0f);
  v.SetFieldOfView(1.5707964f, 1.0f, 64);
  const Mat4f& p = v.BuildProjection(false);
  EXPECT_FLOAT_EQ(p(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(p(1, 1), 1.0f / std::tan(0.5f));
  EXPECT_FLOAT_EQ(p(2, 2), 102.0f / 100.0f);
  EXPECT_FLOAT_EQ(p(2, 3), 1.0f);
  EXPECT_FLOAT_EQ(p(3, 2), -2.0f * 102.0f / 100.0f);
  EXPECT_EQ(p(3, 3), 0.0f);

  const Mat4f& o = v.BuildProjection(true);
  EXPECT_FLOAT_EQ(o(1, 1), 1.0f / 3.0f) << "width over height as a whole number";
  EXPECT_FLOAT_EQ(o(2, 2), 0.01f);
  EXPECT_FLOAT_EQ(o(3, 2), 2.0f / -100.0f);
  // Taller than wide, or no height: no division by a zero quotient.
  for (int height : {400, 0}) {
    v.SetViewport(0, 0, 300, static_cast<float>(height), true);
    const Mat4f& t = v.BuildProjection(true);
    EXPECT_EQ(t(1, 1), 1.0f);
  }
}

TEST_F(ViewTest, PlacementByDirectionAndFrustumPlanes) {
  // A scene file's DIR: the position is stored negated and the view aimed at the negated
  // sum of position and direction.
  const Vec3f pos{10.0f, 2.0f, -30.0f};
  const Vec3f dir{1.0f, 0.5f, -3.0f};
  View v("DIRVIEW");
  v.SetViewport(0.0f, 0.0f, 1.0f, 1.0f, false);
  v.SetPosition(-pos.x, -pos.y, -pos.z);
  const Vec3f aim = -(pos + dir);
  v.AimAt(aim.x, aim.y, aim.z);

  const Mat4f& m = v.ViewMatrix();
  const Vec3f column2{m(0, 2), m(1, 2), m(2, 2)};
  const Vec3f expected = -dir / Length(dir);
  EXPECT_NEAR(column2.x, expected.x, 1e-6f);
  EXPECT_NEAR(column2.y, expected.y, 1e-6f);
  EXPECT_NEAR(column2.z, expected.z, 1e-6f);
  EXPECT_EQ(v.EyePosition(), pos);

  int x, y;
  v.ProjectPoint(pos + dir, &x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);

  // The view looks along its third column: a point ahead of the eye is inside all six
  // world planes, the same point mirrored behind the eye is outside the near plane.
  v.ComputeWorldPlanes();
  auto inside = [&](const Vec3f& p, int plane) {
    const Vec4f& w = v.WorldPlanes()[plane];
    return w.x * p.x + w.y * p.y + w.z * p.z + w.w > 0.0f;
  };
  const Vec3f ahead = pos + column2 * 50.0f;
  const Vec3f behind = pos - column2 * 50.0f;
  for (int i = 0; i < View::kPlaneCount; ++i) EXPECT_TRUE(inside(ahead, i)) << "plane " << i;
  EXPECT_FALSE(inside(behind, View::kNear));
  EXPECT_FALSE(inside(pos + column2 * 2000.0f, View::kFar));
  // Aiming at the stored position itself changes nothing.
  const Mat4f before = v.ViewMatrix();
  v.AimAt(-pos.x, -pos.y, -pos.z);
  EXPECT_EQ(v.ViewMatrix(), before);
}

TEST_F(ViewTest, ApplySendsWhatItsBitsAsk) {
  std::unique_ptr<gpu::RecordingSystem> system = gpu::CreateRecordingSystem();
  std::unique_ptr<gpu::Device> device;
  gpu::PresentParams params;
  params.width = 800;
  params.height = 600;
  params.format = gpu::Format::kX8R8G8B8;
  params.windowed = true;
  ASSERT_EQ(system->CreateDevice(0, nullptr, gpu::kBehaviourMixedVertices, &params, &device), gpu::kOk);

  View v("APPLY");
  v.SetViewport(0.25f, 0.5f, 0.5f, 0.5f, false);
  v.SetPlacement(1, 2, 3, 0.1f, 0.2f, 0.3f);
  gpu::Matrix before;
  device->GetTransform(gpu::Transform::kView, &before);
  v.Apply(view_apply::kProjection, device.get());
  gpu::Matrix m;
  device->GetTransform(gpu::Transform::kView, &m);
  EXPECT_EQ(std::memcmp(m.m, before.m, sizeof m.m), 0) << "bit 4 alone leaves the view matrix";
  device->GetTransform(gpu::Transform::kProjection, &m);
  EXPECT_EQ(std::memcmp(m.m, v.ProjectionMatrix().m, sizeof m.m), 0);
  EXPECT_EQ(v.DeviceMatrix(), v.ViewMatrix());

  v.Apply(view_apply::kViewMatrix | view_apply::kViewport, device.get());
  device->GetTransform(gpu::Transform::kView, &m);
  EXPECT_EQ(std::memcmp(m.m, v.ViewMatrix().m, sizeof m.m), 0);
  gpu::Viewport vp;
  device->GetViewport(&vp);
  EXPECT_EQ(vp.x, 200u);
  EXPECT_EQ(vp.y, 300u);
  EXPECT_EQ(vp.width, 400u);
  EXPECT_EQ(vp.height, 300u);
  v.Apply(view_apply::kViewMatrix | view_apply::kProjection, nullptr);  // no device: matrices only
}

TEST_F(ViewTest, LinkChildMovesTheSceneHead) {
  View a("A"), b("B"), c("C");
  a.SetListLinks(nullptr, &b);
  b.SetListLinks(&a, &c);
  c.SetListLinks(&b, nullptr);
  View* head = &a;
  c.LinkChild(&a, &head);
  EXPECT_EQ(head, &b);
  EXPECT_EQ(b.Previous(), nullptr);
  EXPECT_EQ(c.FirstChild(), &a);
  EXPECT_EQ(a.Parent(), &c);
  c.LinkChild(&b, &head);
  EXPECT_EQ(head, &c);
  EXPECT_EQ(a.Next(), &b);
  EXPECT_EQ(b.Previous(), &a);
}

}  // namespace
