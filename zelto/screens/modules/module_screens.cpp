#include "zelto/screens/modules/module_screens.h"

#include "zelto/l10n/tr.h"

namespace zelto {

ModuleListScreen::ModuleListScreen(QString moduleKey, const QString &label, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("module-list"), label,
                        zelto::tr("A lista do módulo %1.", "モジュール %1 の一覧。", "The list of the module %1.").arg(moduleKey),
                        true, parent),
      moduleKey_(std::move(moduleKey)) {}

} // namespace zelto
