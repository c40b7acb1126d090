// The front end's shared content of the demo installation, drawn by our own code: the
// options archive's pictures and fonts, the title card and the toolkit's screen
// description (MAIN MENU, OPTIONS and the popups' layer). The generator's options-layout step
// writes them; the tests build them to check what is written.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/osc_writer.h"

namespace demo_front_end {

// The button sheet: five state cells of this size stacked in state order (normal, down,
// over, over and down, disabled).
inline constexpr int kButtonWidth = 128;
inline constexpr int kButtonHeight = 32;
inline constexpr int kButtonStates = 5;
inline constexpr const char kButtonSheet[] = "ButtonStates.tga";
inline constexpr const char kMenuBackground[] = "MenuBackground.tga";
inline constexpr const char kPopupPanel[] = "PopupPanel.tga";
inline constexpr const char kOptionsBadge[] = "OptionsBadge.tga";
inline constexpr const char kSliderBackground[] = "SliderBack.tga";
inline constexpr const char kSliderFill[] = "SliderFill.tga";
inline constexpr const char kSliderThumb[] = "SliderThumb.tga";
inline constexpr const char kInputBoxPicture[] = "InputBox.tga";
inline constexpr int kInputBoxWidth = 400;
inline constexpr int kInputBoxHeight = 28;
inline constexpr const char kCreditsFile[] = "credits.txt";

// The button sheet (kButtonWidth x kButtonHeight x kButtonStates).
ArgbPicture ButtonSheet();

// The slider's pictures: the background (two states stacked), the track fill and the thumb.
ArgbPicture SliderBackground();
ArgbPicture SliderFill();
ArgbPicture SliderThumb();
// The attribute set "SLIDER" and the OPTIONS page's slider "VOLUME" (after that page exists).
void SliderLayout(osc::Description& layout);
// A slider of the "SLIDER" set at (x, y) with its label: groove, grab band, value text box
// and label end as the set's pictures place them.
osc::Gizmo SliderGizmo(const char* type, const char* name, int x, int y, const char* caption);

// The text widgets: the options folder's credits text, the input field's background
// (kInputBoxWidth x kInputBoxHeight), and the attribute sets "TEXTBOX" and "INPUTBOX" with
// the OPTIONS page's text box "CREDITS" and field "PLAYER NAME" (after that page exists).
const char* CreditsText();
ArgbPicture InputBoxBackground();
void TextWidgetsLayout(osc::Description& layout);

// The drop-down menu spin box's pictures: the closed strip (a normal and a lit cell of
// kSpinArrowSize rows, the arrows in the square cells at its ends) and the open menu
// (kSpinMenuHeight rows: the strip, then kSpinMenuRows rows with the scroll arrows at the
// right edge).
inline constexpr int kSpinBoxWidth = 240;
inline constexpr int kSpinArrowSize = 24;
inline constexpr int kSpinMenuRows = 5;
inline constexpr int kSpinMenuHeight = 136;
inline constexpr const char kSpinBoxStrip[] = "SpinBoxStrip.tga";
inline constexpr const char kSpinBoxMenu[] = "SpinBoxMenu.tga";
ArgbPicture SpinBoxStrip();
ArgbPicture SpinBoxMenu();
// A drop-down menu spin box of that type and name at (x, y) in the set "SPINBOX": its value,
// arrows, the open menu's scroll arrows and rows placed on the strip and the menu pictures.
osc::Gizmo DropDownMenuGizmo(const char* type, const char* name, int x, int y);
// The attribute set "SPINBOX" and the OPTIONS page's drop-down "DETAIL" (after that page
// exists).
void SpinBoxLayout(osc::Description& layout);

// The tab bars of MAIN MENU and OPTIONS: the tab picture (kTabWidth x kTabHeight), the
// attribute set "TABS" (the tabs' font) and a bar "TABS" on each page whose tree names both
// pages. The bar's tabs stand kTabSpaceVertical below its top edge at kTabBarTop.
inline constexpr const char kTabPicture[] = "TabFace.tga";
inline constexpr int kTabWidth = 120;
inline constexpr int kTabHeight = 32;
inline constexpr int kTabSpaceHorizontal = 6;
inline constexpr int kTabSpaceVertical = 4;
inline constexpr int kTabBarLeft = 277;
inline constexpr int kTabBarTop = 0;
ArgbPicture TabPicture();
void TabBarLayout(osc::Description& layout);

// A picture of the options archive, written in its file format.
struct ArchivePicture {
  const char* name;
  std::vector<uint8_t> bytes;
};
// Adds each picture compressed under its name upper-cased; false (and nothing more added)
// at the first that could not be written.
bool AddArchivePictures(MasWriter& archive, const std::vector<ArchivePicture>& pictures);

// The OPTIONS page's looping movie (the demo's intro in the front end's animation folder,
// pausing 1 s between passes) and the border around the page's widgets, open on its top
// edge between positions 0 and 1 (from the border's left) where the title sits.
inline constexpr const char kIntroMovie[] = "Intro.bik";
inline constexpr int kIntroMovieX = 640, kIntroMovieY = 200, kIntroMovieWidth = 128, kIntroMovieHeight = 64;
inline constexpr int kOptionsBorderX = 10, kOptionsBorderY = 100, kOptionsBorderWidth = 780;
inline constexpr int kOptionsBorderHeight = 460;
inline constexpr int kBorderGapLeft = 30, kBorderGapRight = 150;
inline constexpr const char kBorderTitle[] = "Settings";
void MovieLayout(osc::Description& layout);
// A gizmo of that type and name at (x, y) of the virtual screen, w x h.
osc::Gizmo PlacedGizmo(const char* type, const char* name, int x, int y, int w, int h);

// A menu button of the button sheet ("BUTTON") at (x, y) with its caption, acting on its
// release; a label of the large font ("LABEL") of that type and rectangle.
osc::Gizmo Button(const char* name, const char* caption, int x, int y,
                  std::vector<std::pair<std::string, std::string>> release);
osc::Gizmo Label(const char* type, const char* name, const char* caption, int x, int y, int w, int h);

// The toolkit's screen description.
void ToolkitLayout(osc::Description& layout);
// The archive's fonts and pictures; false when a font or picture could not be made.
bool ToolkitPictures(MasWriter& archive);
// The 800 x 600 title card; empty when the face cannot be opened.
ArgbPicture TitleCard();
// Keeps one page per name (any case): the last page of a name takes the place of the
// first, the others go.
void KeepLastPagePerName(osc::Description& layout);

}  // namespace demo_front_end
