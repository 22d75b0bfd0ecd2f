/*
 * Loads program modules at first use and remembers both the outcome of the load and each symbol
 * looked up. One mutex guards the table through loading and lookup, so concurrent first calls load
 * a module once. Entries are not removed, which keeps the handed-out addresses usable. Failures
 * are remembered too: a missing module is not tried again in the same process.
 */
#include "platform/on_demand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace platform {

Q_LOGGING_CATEGORY(lcOnDemand, "zelto-modules")

namespace {

QString moduleFolder() {
#if defined(Q_OS_UNIX)
    // Asks the dynamic linker which file contains this very function: for
    // /opt/app/lib/libzelto_app.so the folder is /opt/app/lib. Without an answer the executable's
    // folder is used.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&onDemandSymbol), &info) != 0 && info.dli_fname != nullptr)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return QCoreApplication::applicationDirPath();
}

struct Loaded {
    std::unique_ptr<QLibrary> library;  // null when loading failed
    QString error;
    std::map<QByteArray, void *> symbols;
};

QMutex &loadMutex() {
    static QMutex mutex;
    return mutex;
}

std::map<QString, Loaded> &loadedModules() {
    static std::map<QString, Loaded> modules;
    return modules;
}

} // namespace

QString onDemandModulePath(const QString &name) {
#if defined(Q_OS_WIN)
    return QDir(moduleFolder()).filePath(QStringLiteral("lib%1.dll").arg(name));
#else
    return QDir(moduleFolder()).filePath(QStringLiteral("lib%1.so").arg(name));
#endif
}

void *onDemandSymbol(const QString &name, const char *symbol) {
    // Held while the library loads, and not recursive: code run by a module's loading must not
    // call back into these functions on the same thread.
    QMutexLocker lock(&loadMutex());
    auto &modules = loadedModules();
    auto it = modules.find(name);
    if (it == modules.end()) {
        Loaded loaded;
        auto library = std::make_unique<QLibrary>(onDemandModulePath(name));
        if (library->load()) {
            loaded.library = std::move(library);
        } else {
            loaded.error = library->errorString();
            qCWarning(lcOnDemand) << "module" << name << "not loaded:" << loaded.error;
        }
        // Stored whether or not the load succeeded, so the warning above appears once per module
        // name.
        it = modules.emplace(name, std::move(loaded)).first;
    }
    Loaded &module = it->second;
    if (!module.library) return nullptr;
    const QByteArray key(symbol);
    auto found = module.symbols.find(key);
    if (found != module.symbols.end()) return found->second;
    void *address = reinterpret_cast<void *>(module.library->resolve(symbol));
    if (address == nullptr) qCWarning(lcOnDemand) << "module" << name << "has no" << symbol;
    // A null address is stored as well, which keeps a missing symbol from being looked up and
    // logged again.
    module.symbols.emplace(key, address);
    return address;
}

QString onDemandError(const QString &name) {
    QMutexLocker lock(&loadMutex());
    const auto &modules = loadedModules();
    const auto it = modules.find(name);
    // Stays empty when the module loaded but lacks a symbol; only load failures set the text.
    return it == modules.end() ? QString() : it->second.error;
}

QString mediaModuleMissingText() {
    const QString why = onDemandError(mediaModule());
    return why.isEmpty() ? QStringLiteral("media module not available")
                         : QStringLiteral("media module not available: %1").arg(why);
}

} // namespace platform
