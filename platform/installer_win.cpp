/*
 * Starts the installer on Windows by converting path and arguments to wide strings for
 * win32::StartDetached, whose error value becomes the failure's text.
 */
#include "platform/installer.h"

#ifdef Q_OS_WIN

#include "platform/win32/installer_start.h"

#include <QDir>

#include <vector>

namespace platform {

bool SystemInstaller::available() const { return true; }

std::optional<QString> SystemInstaller::startDetached(const QString &path, const QStringList &args) {
    std::vector<std::wstring> wide;
    wide.reserve(std::size_t(args.size()));
    for (const QString &arg : args) wide.push_back(arg.toStdWString());
    // Cleaning comes first, then the separators change: "C:/a/../b.exe" becomes "C:\b.exe".
    const auto error = win32::StartDetached(QDir::toNativeSeparators(QDir::cleanPath(path)).toStdWString(), wide);
    if (!error) return std::nullopt;
    return QStringLiteral("o instalador não arrancou (erro %1)").arg(*error);
}

} // namespace platform

#endif
