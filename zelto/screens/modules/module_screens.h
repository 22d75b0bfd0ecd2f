#pragma once
// The list screen of a business module in its first form (the kinds are
// those of zelto/api/module_api.h).

#include "zelto/api/module_api.h"
#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class ModuleListScreen : public PlaceholderScreen {
public:
    ModuleListScreen(QString moduleKey, const QString &label, QWidget *parent = nullptr);
    const QString &moduleKey() const { return moduleKey_; }

private:
    QString moduleKey_;
};

} // namespace zelto
