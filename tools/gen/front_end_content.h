// The front end's shared content: the screen description "Options/optionsLayout.osc" and
// the options archive "Options/Options.mas" are built as one document each by the options
// layout step and written once at its end. Other parts of the generator add their pages,
// attribute sets, gizmos and pictures through a contribution, which the step calls after
// the toolkit's own part and before writing. A page named like one already in the
// description takes its place (one page per name in the written file).
#pragma once

#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_front_end_captions.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/osc_writer.h"

struct FrontEndDocuments {
  osc::Description layout;
  // Entry names are stored in upper case.
  MasWriter archive;
};

using FrontEndContributionFn = bool (*)(GenContext&, FrontEndDocuments&);

struct FrontEndContributionRegistrar {
  FrontEndContributionRegistrar(const char* name, int order, FrontEndContributionFn fn);
};

#define VORTREK_FRONT_END_CONTRIBUTION(name, order, fn) \
  static FrontEndContributionRegistrar front_end_contribution_##fn(name, order, fn)

// The captions' lines the options layout step made; the dictionary step, which runs after
// it, writes them after its own.
std::vector<demo_front_end::CaptionLine>& FrontEndCaptionLines();
