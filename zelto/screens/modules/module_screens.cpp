#include "zelto/screens/modules/module_screens.h"

#include "zelto/l10n/tr.h"

namespace zelto {

std::optional<ModuleKind> ModuleKinds::fromKey(const QString &key) {
    QString k = key.trimmed().toLower();
    if (k.startsWith(QLatin1String("screen:"))) k = k.mid(7);
    if (k == QLatin1String("quotes")) return ModuleKind::quotes;
    if (k == QLatin1String("tickets")) return ModuleKind::tickets;
    if (k == QLatin1String("reports")) return ModuleKind::reports;
    return std::nullopt;
}

ModuleListScreen::ModuleListScreen(QString moduleKey, const QString &label, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("module-list"), label,
                        zelto::tr("A lista do módulo %1.", "モジュール %1 の一覧。", "The list of the module %1.").arg(moduleKey),
                        true, parent),
      moduleKey_(std::move(moduleKey)) {}

} // namespace zelto
