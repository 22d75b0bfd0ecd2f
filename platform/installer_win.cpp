#include "platform/installer.h"

#ifdef Q_OS_WIN

#include <QProcess>

namespace platform {

bool SystemInstaller::available() const { return true; }

std::optional<QString> SystemInstaller::startDetached(const QString &path, const QStringList &args) {
    QProcess process;
    process.setProgram(path);
    process.setArguments(args);
    if (process.startDetached()) return std::nullopt;
    const QString reason = process.errorString();
    return reason.isEmpty() ? QStringLiteral("o instalador não arrancou") : reason;
}

} // namespace platform

#endif
