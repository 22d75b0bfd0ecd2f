#include "platform/reduced_motion.h"

#ifdef Q_OS_WIN

#include <windows.h>

namespace platform::detail {

// "Show animations in Windows" off asks applications to keep still.
bool systemReducedMotion() {
    BOOL animate = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0)) return false;
    return !animate;
}

} // namespace platform::detail

#endif
