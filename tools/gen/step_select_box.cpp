// The list look of the front end ("LISTBOX" and its pictures), added to the options archive
// and the screen description that the options layout step writes.
#include "tools/gen/front_end_content.h"
#include "tools/lib/demo_front_end_select_box.h"

static bool AddListBox(GenContext&, FrontEndDocuments& docs) {
  demo_front_end::ListBoxLayout(docs.layout);
  return demo_front_end::ListBoxPictures(docs.archive);
}

VORTREK_FRONT_END_CONTRIBUTION("list box", 20, AddListBox);
