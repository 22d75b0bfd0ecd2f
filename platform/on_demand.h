#pragma once
// Parts of the program that bring many libraries of their own (the PDF link
// reader with poppler and its image and crypto libraries, the call engine
// with GStreamer) are modules, loaded at their first use: a start-up that
// never needs them does not pay for loading and relocating them. A module
// stands in the folder of the library that holds this code (libzelto_app).

#include <QString>

namespace platform {

// The address of an exported symbol of the module named name (the file
// lib<name>.so), loading the module the first time. nullptr when the module
// or the symbol is missing; the reason is logged once. Safe from any thread.
void *onDemandSymbol(const QString &name, const char *symbol);

template <typename Fn>
Fn *onDemandFunction(const QString &name, const char *symbol) {
    return reinterpret_cast<Fn *>(onDemandSymbol(name, symbol));
}

// The file a module of that name is loaded from.
QString onDemandModulePath(const QString &name);

} // namespace platform
