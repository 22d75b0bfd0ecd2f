/*
 * Sorts failed sends into final and repeatable ones and spaces the retries.
 */
#include "zelto/core/outbox.h"

#include <algorithm>

namespace zelto {

bool isPermanentRefusal(int status) { return status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429; }

framework::Duration outboxRetryDelay(int attempt) {
    // Attempt -1 counts as 0, and 9 as 3.
    const int n = std::clamp(attempt, 0, 3);
    return framework::Duration(15000LL << n);
}

} // namespace zelto
