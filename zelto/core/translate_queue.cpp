/*
 * Creates the shared translation queue on first use and never destroys it, so it stays usable
 * during shutdown.
 */
#include "zelto/core/translate_queue.h"

namespace zelto {

TranslateQueue &TranslateQueue::I() {
    static TranslateQueue *instance = new TranslateQueue();
    return *instance;
}

} // namespace zelto
