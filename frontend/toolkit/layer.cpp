// Layers, pages and the gizmo iterator.
#include "frontend/toolkit/layer.h"

#include <algorithm>

#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/screen_manager.h"

// --- Page ---------------------------------------------------------------------------------

Page::~Page() {
  // The page owns its gizmos, so a pointer to one kept elsewhere dangles from here on. The surface
  // is only borrowed and is not deleted.
  for (Gizmo* gizmo : gizmos_) delete gizmo;
  gizmos_.clear();
  frame_.Destroy();
}

// Follows the pointer names one page at a time through the manager, so the result can change when
// a name is set again. With A pointing to B, B to C and C to B, A resolves to B, the first page
// met twice; the list of passed pages is what ends such a loop.
Page* Page::Resolve() {
  Page* page = this;
  std::vector<const Page*> passed{this};
  while (!page->pagePointer_.empty() && manager_ != nullptr) {
    Page* next = manager_->FindPage(page->pagePointer_.c_str());
    if (next == nullptr || next == page) break;
    if (std::find(passed.begin(), passed.end(), next) != passed.end()) return next;
    passed.push_back(next);
    page = next;
  }
  return page;
}

void Page::AddGizmo(Gizmo* gizmo) {
  if (gizmo != nullptr) gizmos_.push_back(gizmo);
}

// The old frame goes first, so a null surface leaves the page with no background.
void Page::SetSurface(Surface* surface, bool centre) {
  surface_ = surface;
  frame_.Destroy();
  if (surface == nullptr) return;
  surface->GetImage();
  if (centre) {
    const int w = surface->Width(), h = surface->Height();
    const int areaLeft = layer_ != nullptr ? layer_->Left() : 0, areaTop = layer_ != nullptr ? layer_->Top() : 0;
    const int areaW = layer_ != nullptr ? layer_->Width() : 799, areaH = layer_ != nullptr ? layer_->Height() : 599;
    // Without a layer the area is 799 by 599 from the origin: a 640 by 480 picture gets left 79
    // and top 59. A picture larger than the area gets a negative offset and overhangs on both
    // sides. SetRect takes top, bottom, left, right.
    const int left = areaLeft + (areaW - w) / 2, top = areaTop + (areaH - h) / 2;
    SetRect(top, top + h, left, left + w);
  }
  if (!frame_.Create(true)) return;
  frame_.SetSurfaceName(surface->Name().c_str());
  frame_.Bind(*surface);
  UpdateFrame();
}

void Page::UpdateFrame() { frame_.SetPosition(float(left_), float(top_)); }

int Page::DrawBackground() {
  if (surface_ == nullptr || manager_ == nullptr) return -1;
  UpdateFrame();
  return frame_.Draw(*manager_);
}

void Page::ResetFrame() { frame_.DetachImage(); }

// --- Layer --------------------------------------------------------------------------------

Layer::~Layer() {
  for (Gizmo* gizmo : gizmos_) delete gizmo;
  gizmos_.clear();
  for (Page* page : pages_) delete page;
  pages_.clear();
}

bool Layer::HitTest(int x, int y) const {
  if (!ScreenRect::HitTest(x, y) || currentPage_ == nullptr) return false;
  const Surface* surface = currentPage_->GetSurface();
  if (surface == nullptr) return false;
  // The picture's far edges are excluded: at left 50 and width 100, x hits from 50 to 149.
  const int dx = x - currentPage_->Left(), dy = y - currentPage_->Top();
  return dx >= 0 && dy >= 0 && dx < surface->Width() && dy < surface->Height();
}

bool Layer::PageCovered(const Page& page) const {
  // The page's area: its rectangle, or where it has none (a background placed but not
  // centred) its picture's extent from its corner. An empty area is covered by nothing, so
  // a key's one-pixel target at the corner does not hide a popup's panel.
  int right = page.Right(), bottom = page.Bottom();
  // With an empty rectangle at left 100, top 50, a 200 by 80 picture gives an area reaching to 300
  // and 130.
  if (const Surface* surface = page.GetSurface(); surface != nullptr && right <= page.Left() && bottom <= page.Top()) {
    right = page.Left() + surface->Width();
    bottom = page.Top() + surface->Height();
  }
  if (right <= page.Left() || bottom <= page.Top()) return false;
  // One gizmo must cover the area alone; two that each hide half do not count. Edges that coincide
  // with the page's count as covering.
  auto covers = [&page, right, bottom](const Gizmo* gizmo) {
    return gizmo->IsVisible() && gizmo->Left() <= page.Left() && gizmo->Right() >= right &&
           gizmo->Top() <= page.Top() && gizmo->Bottom() >= bottom;
  };
  return std::any_of(gizmos_.begin(), gizmos_.end(), covers) ||
         std::any_of(page.Gizmos().begin(), page.Gizmos().end(), covers);
}

void Layer::Draw() {
  Page* page = ShownPage();
  if (page != nullptr) {
    if (!PageCovered(*page)) page->DrawBackground();
    // Gizmos must not be added to this list from within Update, since growing the vector
    // invalidates the running loop.
    for (Gizmo* gizmo : page->Gizmos()) gizmo->Update();
  }
  for (Gizmo* gizmo : gizmos_) gizmo->Update();
}

int Layer::OnMouseOver(int, int) { return 0; }
int Layer::OnMouseLeave(int, int) { return 0; }

void Layer::Update() {
  Page* page = ShownPage();
  if (page != nullptr) {
    page->UpdateFrame();
    for (Gizmo* gizmo : page->Gizmos()) gizmo->OnFrame();
  }
  for (Gizmo* gizmo : gizmos_) gizmo->OnFrame();
}

// The flag is cleared after the hooks, so a SetDirty(true) made inside an OnRefresh does not
// outlast this step.
void Layer::EnterStep() {
  if (!dirty_) return;
  for (Gizmo* gizmo : gizmos_) gizmo->OnRefresh();
  if (Page* page = ShownPage()) {
    for (Gizmo* gizmo : page->Gizmos()) gizmo->OnRefresh();
  }
  dirty_ = false;
}

void Layer::LeaveStep() {
  for (Gizmo* gizmo : gizmos_) gizmo->OnApply();
  if (Page* page = ShownPage()) {
    for (Gizmo* gizmo : page->Gizmos()) gizmo->OnApply();
  }
}

// Adding a page does not make it current, nor does it set the page's manager. Add each page once,
// because the destructor deletes every entry.
void Layer::AddPage(Page* page) {
  if (page == nullptr) return;
  page->SetLayer(this);
  pages_.push_back(page);
}

bool Layer::HasPage(const Page* page) const { return std::find(pages_.begin(), pages_.end(), page) != pages_.end(); }

void Layer::AddGizmo(Gizmo* gizmo) {
  if (gizmo != nullptr) gizmos_.push_back(gizmo);
}

Page* Layer::ShownPage() const { return currentPage_ != nullptr ? currentPage_->Resolve() : nullptr; }

bool Layer::Holds(const Gizmo* gizmo) const {
  if (gizmo == nullptr) return false;
  if (std::find(gizmos_.begin(), gizmos_.end(), gizmo) != gizmos_.end()) return true;
  const Page* page = ShownPage();
  return page != nullptr && std::find(page->Gizmos().begin(), page->Gizmos().end(), gizmo) != page->Gizmos().end();
}

// --- GizmoIterator ------------------------------------------------------------------------

Gizmo* GizmoIterator::First() {
  phase_ = kRegistered;
  done_ = false;
  layer_ = page_ = index_ = 0;
  current_ = Settle();
  return current_;
}

// Returns null until First has been called, as the phase starts idle.
Gizmo* GizmoIterator::Next() {
  if (done_ || phase_ == kIdle) return nullptr;
  ++index_;
  current_ = Settle();
  return current_;
}

// Returns the gizmo at the current position or moves on past empty lists until it finds one. With
// no registered gizmos and one layer holding none of its own, whose pages have 0 and 2 gizmos,
// First passes three empty lists and returns the second page's first gizmo. All pages are visited,
// shown or not, and page pointers are not followed, so a page that is pointed at is not visited
// again through them.
Gizmo* GizmoIterator::Settle() {
  const std::vector<Layer*>& layers = manager_.Layers();
  for (;;) {
    switch (phase_) {
      case kRegistered: {
        const auto& registered = manager_.RegisteredGizmos();
        if (index_ < registered.size()) return registered[index_];
        phase_ = kLayerGizmos;
        layer_ = 0;
        index_ = 0;
        break;
      }
      case kLayerGizmos: {
        // This bound also serves the page phase, which is entered only from here with the same
        // layer index.
        if (layer_ >= layers.size()) {
          phase_ = kIdle;
          done_ = true;
          return nullptr;
        }
        const auto& own = layers[layer_]->Gizmos();
        if (index_ < own.size()) return own[index_];
        phase_ = kPageGizmos;
        page_ = 0;
        index_ = 0;
        break;
      }
      case kPageGizmos: {
        const auto& pages = layers[layer_]->Pages();
        if (page_ < pages.size()) {
          const auto& gizmos = pages[page_]->Gizmos();
          if (index_ < gizmos.size()) return gizmos[index_];
          ++page_;
          index_ = 0;
          break;
        }
        phase_ = kLayerGizmos;
        ++layer_;
        index_ = 0;
        break;
      }
      case kIdle:
        done_ = true;
        return nullptr;
    }
  }
}
