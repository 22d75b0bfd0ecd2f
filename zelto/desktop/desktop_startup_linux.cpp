/*
 * Outside Windows, gives DesktopStartup an XDG start entry built from the running program's path.
 */
#include "zelto/desktop/desktop_startup.h"

#ifndef Q_OS_WIN

#include <QCoreApplication>

namespace zelto {

std::unique_ptr<StartEntry> DesktopStartup::systemEntry() {
    return std::make_unique<XdgStartEntry>(XdgStartEntry::defaultFilePath(), QCoreApplication::applicationFilePath());
}

} // namespace zelto

#endif
