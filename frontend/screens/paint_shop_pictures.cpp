// The paint shop's pictures: the colour field, the swatches and the car's composite.
#include "frontend/screens/paint_shop_pictures.h"

#include <strings.h>

#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"
#include "frontend/screens/career_view.h"
#include "frontend/screens/colour_field.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/screen_manager.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/create_a_car.h"

namespace {

// Lets the player pick a paint colour with the mouse and draws the colour swatches and the painted
// car. A press on the field stores its colour in the shared career view, where the picked swatch
// reads it at its next draw; the other swatch reads the car's own colour from the create-a-car
// object. The car picture draws that object's texture, and its sponsor kind restamps and rebuilds
// the car in OnFrame when the offer in view changes.
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Screen fills blend by the inverse of the colour's alpha: a paint colour (alpha 0xFF) is
// drawn with alpha 0 to cover what lies below.
uint32_t OpaqueFill(uint32_t colour) { return colour & 0x00FFFFFFu; }

}  // namespace

// --- The colour field ------------------------------------------------------------------------

int ColourFieldPicture::OnMouseDown() {
  if (ScreenManager* m = Manager()) {
    int x = 0, y = 0;
    m->GetMousePosition(&x, &y);
    PickAt(x, y);
  }
  return 0;
}

void ColourFieldPicture::PickAt(int x, int y) {
  // The span leaves out the +1 that drawing adds, so the last pixel gives exactly 1.0: with left_
  // 100 and right_ 300, x 150 gives u 0.25 and x 300 gives 1.0. A field without extent gives 0
  // instead of dividing by zero.
  const int width = right_ - left_;
  const int height = bottom_ - top_;
  const double u = width > 0 ? double(x - left_) / width : 0.0;
  const double v = height > 0 ? double(y - top_) / height : 0.0;
  GetCareerView().pickedColour = ColourFieldAt(u, v);
}

// --- Swatches -------------------------------------------------------------------------------

uint32_t ColourSwatch::Colour() const {
  const CareerView& view = GetCareerView();
  if (kind_ == kPicked) return view.pickedColour;
  CreateACar& shop = GetCreateACar();
  // The lettering target is tested first because any other target is passed on as a layer number.
  return view.colourTarget == CareerView::kLettering ? shop.GetWordColor(0) : shop.GetLayerColor(view.colourTarget);
}

void ColourSwatch::Draw(int* top, int* bottom, int* left, int* right) {
  if (Width() > 0 && Height() > 0) {
    if (fill_ == nullptr) fill_ = std::make_unique<ScreenFill>();
    // The edges are inclusive, hence the +1: left_ 10 and right_ 19 fill from 10 to 20, ten pixels
    // wide.
    fill_->FillVirtual(float(left_), float(top_), float(right_ + 1), float(bottom_ + 1), OpaqueFill(Colour()));
  }
  if (top != nullptr) *top = top_;
  if (bottom != nullptr) *bottom = bottom_;
  if (left != nullptr) *left = left_;
  if (right != nullptr) *right = right_;
}

// --- The car's composite ------------------------------------------------------------------

void CarCompositePicture::OnFrame() {
  Generic_Static_Picture::OnFrame();
  if (kind_ != kSponsorPreview) return;
  const CareerSponsor* offer = OfferInView();
  const std::string name = offer != nullptr ? offer->Name.CStr() : "";
  // The name starts empty, so nothing is rebuilt until an offer comes into view. When the offer
  // goes away the name turns empty again, which differs once and brings back the signed stamps
  // alone.
  if (name == previewed_) return;
  previewed_ = name;
  // The signed sponsors' stamps first, so that no stamp of an offer viewed before stays.
  GetCareerSeason().ApplySponsorDecals();
  if (!name.empty()) GetCareer().PreviewSponsorOffer(name.c_str());
  // Rebuilt last, after both stamp steps have run.
  GetCreateACar().BuildComposite();
}

void CarCompositePicture::Draw(int* top, int* bottom, int* left, int* right) {
  if (top != nullptr) *top = top_;
  if (bottom != nullptr) *bottom = bottom_;
  if (left != nullptr) *left = left_;
  if (right != nullptr) *right = right_;
  Texture* composite = GetCreateACar().GetTexture();
  // The bounds are already reported by now, so the caller gets them even when nothing is drawn.
  if (composite == nullptr || Blit::Quad() == nullptr || Width() <= 0 || Height() <= 0) return;
  const float sx = float(View::ScreenWidth()) / ScreenManager::kVirtualWidth;
  const float sy = float(View::ScreenHeight()) / ScreenManager::kVirtualHeight;
  Blit::Quad()->SetBlendFlags(Blit::kBlendWide, Blit::kBlendSecond);
  Blit::DrawQuad(composite, 0, 0, composite->Width(), composite->Height(), nullptr, left_ * sx, top_ * sy,
                 (right_ - left_ + 1) * sx, (bottom_ - top_ + 1) * sy, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite,
                 kOpaqueWhite);
}

Gizmo* CreatePaintShopPicture(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  // Whole names are compared, ignoring case, so a name that begins another cannot match it and the
  // order of the tests is free.
  auto is = [typeName](const char* name) { return strcasecmp(typeName, name) == 0; };
  if (is("APP_Picture_ColorSelect")) return new ColourFieldPicture(typeIndex);
  if (is("APP_Picture_ColorSelectSwatch")) return new ColourSwatch(typeIndex, ColourSwatch::kPicked);
  if (is("APP_Picture_ColorSelectSwatchOriginal")) return new ColourSwatch(typeIndex, ColourSwatch::kOriginal);
  if (is("APP_Picture_CreateACarVehicleDisplay"))
    return new CarCompositePicture(typeIndex, CarCompositePicture::kPaintShop);
  if (is("APP_Picture_CareerPotentialSponsorVehicleDisp"))
    return new CarCompositePicture(typeIndex, CarCompositePicture::kSponsorPreview);
  return nullptr;
}
