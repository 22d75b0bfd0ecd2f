#pragma once
// Top-level windows whose pixels are partly transparent: rounded popups with
// a shadow around them. Their transparent pixels show what lies beneath only
// where a compositor blends the windows; an X11 display without a compositing
// manager shows them black. Such a window is then cut to its shape instead.

#include <QBitmap>
#include <QRectF>
#include <QSize>

#include <functional>

namespace platform {

class WindowSurface {
public:
    WindowSurface() = delete;

    // Whether a window made now can have transparent pixels: false on an X11
    // display whose screen has no compositing manager, true everywhere else
    // (and when the display does not answer).
    static bool translucent();
    // Stands in for the display in tests; empty asks the display.
    static std::function<bool()> probe;

    // A window mask of `size` that keeps the rounded rectangle `card` only.
    static QBitmap roundedMask(QSize size, const QRectF &card, qreal radius);
};

} // namespace platform
