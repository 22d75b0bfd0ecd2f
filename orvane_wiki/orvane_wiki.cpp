#include "orvane_wiki/orvane_wiki.h"
