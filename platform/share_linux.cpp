#include "platform/share.h"

#ifndef Q_OS_WIN

namespace platform {

// No desktop of this system offers a share sheet the program could open.
bool SystemShare::available() const { return false; }
bool SystemShare::shareText(const QString &, const QString &) { return false; }
bool SystemShare::shareFile(const QString &, const QString &, const QString &, const QString &, const QRect &) {
    return false;
}

} // namespace platform

#endif
