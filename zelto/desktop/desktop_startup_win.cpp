/*
 * On Windows, gives DesktopStartup a registry start entry built from the running program's path.
 */
#include "zelto/desktop/desktop_startup.h"

#ifdef Q_OS_WIN

#include <QCoreApplication>

namespace zelto {

std::unique_ptr<StartEntry> DesktopStartup::systemEntry() {
    return std::make_unique<RegistryStartEntry>(QCoreApplication::applicationFilePath());
}

} // namespace zelto

#endif
