#include "zelto/desktop/desktop_startup.h"

#ifdef Q_OS_WIN

#include <QSettings>

namespace zelto {

bool DesktopStartup::entryExists() {
    const QSettings run(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                        QSettings::NativeFormat);
    return run.contains(QStringLiteral("ZELTO"));
}

} // namespace zelto

#endif
