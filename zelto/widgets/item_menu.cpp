#include "zelto/widgets/item_menu.h"

#include "zelto/widgets/adaptive_menu.h"

namespace zelto {

namespace {

// One entry per action, with its id, label, icon, danger flag and subtitle (as the hint).
QList<MenuEntry> itemMenuEntries(const QList<SheetAction> &actions) {
    QList<MenuEntry> entries;
    entries.reserve(actions.size());
    for (const SheetAction &a : actions) {
        MenuEntry e;
        e.value = a.id;
        e.label = a.label;
        e.icon = a.icon;
        e.danger = a.danger;
        e.hint = a.subtitle;
        entries << e;
    }
    return entries;
}

} // namespace

QCoro::Task<std::optional<QString>> showItemMenu(QWidget *context, QList<SheetAction> actions, QString subtitle,
                                                 QString title) {
    MenuOptions options;
    options.title = std::move(title);
    options.subtitle = std::move(subtitle);
    return showAdaptiveMenu(context, itemMenuEntries(actions), std::move(options));
}

} // namespace zelto
