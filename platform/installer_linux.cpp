#include "platform/installer.h"

#ifndef Q_OS_WIN

namespace platform {

// The updates are Windows installers: nothing here can run them.
bool SystemInstaller::available() const { return false; }

std::optional<QString> SystemInstaller::startDetached(const QString &, const QStringList &) {
    return QStringLiteral("instalar atualizações não está disponível neste sistema");
}

} // namespace platform

#endif
