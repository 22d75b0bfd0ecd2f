/*
 * Hands out the installer service in force: the one set through install(), else a shared
 * SystemInstaller.
 */
#include "platform/installer.h"

namespace platform {

namespace {
Installer *installedInstaller = nullptr;
} // namespace

Installer &Installer::I() {
    static SystemInstaller system;
    return installedInstaller ? *installedInstaller : system;
}

void Installer::install(Installer *installer) { installedInstaller = installer; }

} // namespace platform
