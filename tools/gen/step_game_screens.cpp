// The game's screens in the demo front end (tools/lib/demo_front_end_screens.h), added to
// the description and the options archive the options-layout step writes.
#include "tools/gen/front_end_content.h"
#include "tools/lib/demo_car_manager_screens.h"
#include "tools/lib/demo_career_screens.h"
#include "tools/lib/demo_championship_screens.h"
#include "tools/lib/demo_front_end_race_lists.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_garage_screens.h"
#include "tools/lib/demo_multiplayer_screens.h"
#include "tools/lib/demo_option_pages.h"
#include "tools/lib/demo_race_weekend_screens.h"
#include "tools/lib/demo_replay_screens.h"
#include "tools/lib/demo_screen_set.h"

namespace {

// Works only on the documents in memory, so the context goes unused; WriteOptionsLayout writes
// them out after the last contribution has run.
bool AddGameScreens(GenContext&, FrontEndDocuments& docs) {
  // Keep the order of these calls: WriteOptionsLayout later runs KeepLastPagePerName on the
  // layout, so where two pages share a name, the later one counts.
  demo_front_end::GameScreensLayout(docs.layout);
  demo_front_end::OptionPagesLayout(docs.layout);
  demo_front_end::RaceWeekendLayout(docs.layout);
  demo_front_end::GarageScreensLayout(docs.layout);
  demo_front_end::RaceListsLayout(docs.layout);
  demo_championship::ChampionshipLayout(docs.layout);
  demo_front_end::CareerScreensLayout(docs.layout);
  demo_front_end::ReplayScreensLayout(docs.layout);
  demo_front_end::MultiplayerScreensLayout(docs.layout);
  demo_front_end::CarManagerLayout(docs.layout);
  demo_front_end::ScreenSetLayout(docs.layout);
  // The first failure skips the remaining pictures, and the false makes WriteOptionsLayout stop
  // before it writes the title card, archive or description.
  return demo_front_end::GameScreensPictures(docs.archive) && demo_front_end::RaceListsPictures(docs.archive) &&
         demo_championship::ChampionshipPictures(docs.archive) && demo_front_end::CareerScreensPictures(docs.archive);
}

}  // namespace

// 60 ranks this among the contributions, not the generator's steps: after the list box at 20,
// before the profile screens at 61.
VORTREK_FRONT_END_CONTRIBUTION("game screens", 60, AddGameScreens);
