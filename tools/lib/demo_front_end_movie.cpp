// The OPTIONS page's movie and frame: the demo's intro movie looping at the right with a
// pause between passes, and a three-coloured border around the page's widgets with a title
// in the gap of its top edge.
#include <string>

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

osc::Gizmo PlacedGizmo(const char* type, const char* name, int x, int y, int w, int h) {
  osc::Gizmo g;
  g.type = type;
  g.name = name;
  g.hasPosWH = true;
  g.x = float(x);
  g.y = float(y);
  g.w = float(w);
  g.h = float(h);
  return g;
}

void MovieLayout(osc::Description& d) {
  osc::AttributeSet title;
  title.name = "BORDERTITLE";
  title.fonts[0] = "2003Tri14";
  d.sets.push_back(title);

  osc::Gizmo movie = PlacedGizmo("Generic_BinkAnimation", "INTRO MOVIE", kIntroMovieX, kIntroMovieY, kIntroMovieWidth,
                                 kIntroMovieHeight);
  movie.captions[0] = kIntroMovie;
  movie.captions[1] = "1.0";
  // The gap runs between positions 0 and 1 on the top edge; the title is centred in it.
  osc::Gizmo border = PlacedGizmo("Generic_ThreeColoredBorder", "OPTIONS BORDER", kOptionsBorderX, kOptionsBorderY,
                                  kOptionsBorderWidth, kOptionsBorderHeight);
  border.offsets = {{kBorderGapLeft, 0}, {kBorderGapRight, 0}};
  osc::Gizmo label = PlacedGizmo("Generic_Text_Align_Center", "BORDER TITLE", kOptionsBorderX + kBorderGapLeft + 4,
                                 kOptionsBorderY - 8, kBorderGapRight - kBorderGapLeft - 8, 16);
  label.attributeSet = "BORDERTITLE";
  label.captions[0] = kBorderTitle;
  for (osc::Layer& layer : d.layers) {
    for (osc::Page& page : layer.pages) {
      if (page.name != "OPTIONS") continue;
      // The border goes first, so the widgets draw over it.
      page.gizmos.insert(page.gizmos.begin(), border);
      page.gizmos.push_back(label);
      page.gizmos.push_back(movie);
    }
  }
}

}  // namespace demo_front_end
