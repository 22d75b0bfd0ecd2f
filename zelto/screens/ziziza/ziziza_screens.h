#pragma once
// The work pages of cases and quotes: the cases list, the quotes list and
// the case screen they open.

#include "zelto/screens/ziziza/case_screen.h"
#include "zelto/screens/ziziza/cases_screen.h"
#include "zelto/screens/ziziza/quotes_screen.h"
