#pragma once
// Parts of the program that bring many libraries of their own (the PDF link
// reader with poppler and its image and crypto libraries, the call engine
// with GStreamer) are modules, loaded at their first use: a start-up that
// never needs them does not pay for loading and relocating them. A module
// stands in the folder of the library that holds this code (libzelto_app).

#include <QString>

#include <memory>

namespace platform {

// The address of an exported symbol of the module named name (the file
// lib<name>.so), loading the module the first time. nullptr when the module
// or the symbol is missing; the reason is logged once. Safe from any thread.
void *onDemandSymbol(const QString &name, const char *symbol);

template <typename Fn>
Fn *onDemandFunction(const QString &name, const char *symbol) {
    return reinterpret_cast<Fn *>(onDemandSymbol(name, symbol));
}

// An object made by the module's exported function `symbol` (T *()), owned
// by the caller; null without the module or the function.
template <typename T>
std::unique_ptr<T> onDemandNew(const QString &name, const char *symbol) {
    using Make = T *();
    if (Make *make = onDemandFunction<Make>(name, symbol)) return std::unique_ptr<T>(make());
    return nullptr;
}

// The file a module of that name is loaded from.
QString onDemandModulePath(const QString &name);

// Why the module could not be loaded (the loader's text); empty while it
// loaded or was never asked for.
QString onDemandError(const QString &name);

// The media module (libzelto_media): Qt Multimedia's recorder and players
// and the call engine with GStreamer, loaded at the first voice note, video
// or call.
inline QString mediaModule() { return QStringLiteral("zelto_media"); }
// The failure's text for the log and the user while it cannot be loaded.
QString mediaModuleMissingText();

} // namespace platform
