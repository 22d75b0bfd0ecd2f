#include "orvane_push_kit/orvane_push_backend.h"
