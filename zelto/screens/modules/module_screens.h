#pragma once
// Configurable business modules: the module kinds and the list screen in its
// first form.

#include "zelto/widgets/placeholder_screen.h"

#include <optional>

namespace zelto {

enum class ModuleKind { quotes, tickets, reports };

class ModuleKinds {
public:
    ModuleKinds() = delete;
    // The kind whose key `key` is once trimmed, lower-cased and stripped of a
    // leading "screen:"; none for any other key.
    static std::optional<ModuleKind> fromKey(const QString &key);
};

class ModuleListScreen : public PlaceholderScreen {
public:
    ModuleListScreen(QString moduleKey, const QString &label, QWidget *parent = nullptr);
    const QString &moduleKey() const { return moduleKey_; }

private:
    QString moduleKey_;
};

} // namespace zelto
