#include "platform/app_paths.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace platform {

Q_LOGGING_CATEGORY(lcPaths, "zelto-paths")

namespace {

QString &rootSlot() {
    static QString root;
    return root;
}

// In test mode every directory lives below one throwaway folder of this
// process, removed when the process ends.
const QString &testRoot() {
    static std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("zelto-test-XXXXXX")));
        if (!d->isValid()) qCWarning(lcPaths) << "pasta temporária de teste indisponível:" << d->errorString();
        return d;
    }();
    static const QString path = dir->path();
    return path;
}

QString ensured(const QString &path) {
    if (!QDir().mkpath(path)) qCWarning(lcPaths) << "não foi possível criar" << path;
    return path;
}

QString below(const QString &name) {
    const QString &root = rootSlot().isEmpty() ? testRoot() : rootSlot();
    return ensured(QDir(root).filePath(name));
}

bool redirected() { return !rootSlot().isEmpty() || QStandardPaths::isTestModeEnabled(); }

} // namespace

QString AppPaths::applicationSupport() {
    if (redirected()) return below(QStringLiteral("support"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString AppPaths::documents() {
    if (redirected()) return below(QStringLiteral("documents"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString AppPaths::temporary() {
    if (redirected()) return below(QStringLiteral("tmp"));
    return ensured(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

void AppPaths::setRoot(const QString &dir) { rootSlot() = dir.isEmpty() ? QString() : QDir(dir).absolutePath(); }

} // namespace platform
