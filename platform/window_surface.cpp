/*
 * Decides whether new windows can be transparent and builds the mask for those that cannot. The
 * test probe takes precedence, then an X11 connection is asked for its compositing manager, and
 * whatever cannot be determined counts as translucent.
 */
#include "platform/window_surface.h"

#include <QGuiApplication>
#include <QPainter>

#if defined(ZELTO_WITH_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define ZELTO_HAS_XCB 1
#endif

#include <cstdlib>

namespace platform {

std::function<bool()> WindowSurface::probe;

namespace {

#ifdef ZELTO_HAS_XCB
// The screen number of the display name (":0.1" is screen 1).
int x11ScreenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    // The search starts at the colon, so dots in a host name are skipped: "a.b:0" gives 0 and
    // "a.b:0.1" gives 1.
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (dot < 0) return 0;
    bool ok = false;
    const int n = display.mid(dot + 1).toInt(&ok);
    return ok && n >= 0 ? n : 0;
}

// A compositing manager owns the selection "_NET_WM_CM_S<screen>" while it runs.
bool x11Composited(xcb_connection_t *c) {
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber());
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(name.size()), name.constData()), nullptr);
    // Without a reply the answer is unknown, and true leaves the window uncut.
    if (!atom) return true;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner) return true;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}
#endif

} // namespace

bool WindowSurface::translucent() {
    if (probe) return probe();
#ifdef ZELTO_HAS_XCB
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (xcb_connection_t *c = x11->connection()) return x11Composited(c);
#endif
    return true;
}

QBitmap WindowSurface::roundedMask(QSize size, const QRectF &card, qreal radius) {
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter p(&mask);
    // An outline would widen the kept shape beyond the card.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::color1);
    p.drawRoundedRect(card, radius, radius);
    return mask;
}

} // namespace platform
