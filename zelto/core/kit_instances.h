#pragma once
// The application's instances of the reusable kits' controllers.

#include "orvane_whats_new/orvane_whats_new.h"
#include "orvane_wiki/controller.h"

namespace zelto {

// The what's-new controller of ZELTO, created on first use.
orvane_whats_new::OrvaneWhatsNew &whatsNew();
// The help-wiki client of ZELTO, created on first use.
orvane_wiki::OrvaneWiki &wiki();

} // namespace zelto
