#pragma once
// The help wiki kit: its records, texts, client and screens.

#include "orvane_wiki/controller.h"
#include "orvane_wiki/model.h"
#include "orvane_wiki/strings.h"
#include "orvane_wiki/ui.h"
