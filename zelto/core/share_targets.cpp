/*
 * Creates the one shared object on the first call to I.
 */
#include "zelto/core/share_targets.h"

namespace zelto {

ShareTargets &ShareTargets::I() {
    static ShareTargets instance;
    return instance;
}

} // namespace zelto
