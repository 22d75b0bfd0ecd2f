#include "zelto/desktop/desktop_startup.h"

#include "platform/preferences.h"

namespace zelto {

DesktopStartup &DesktopStartup::I() {
    static DesktopStartup instance;
    return instance;
}

void DesktopStartup::init() {
    try {
        startMinimized_ = platform::Preferences::I().getBool(QStringLiteral("desktop_start_minimized")).value_or(true);
        enabled_ = entryExists();
    } catch (const std::exception &) {
    }
}

} // namespace zelto
