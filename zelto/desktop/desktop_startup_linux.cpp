#include "zelto/desktop/desktop_startup.h"

#ifndef Q_OS_WIN

#include <QFileInfo>
#include <QStandardPaths>

namespace zelto {

bool DesktopStartup::entryExists() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return !dir.isEmpty() && QFileInfo::exists(dir + QStringLiteral("/autostart/zelto.desktop"));
}

} // namespace zelto

#endif
