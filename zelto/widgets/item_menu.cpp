#include "zelto/widgets/item_menu.h"

#include "zelto/l10n/texts.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/dialogs.h"

#include "framework/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

QCoro::Task<std::optional<QString>> showItemMenu(QWidget *context, QList<SheetAction> actions, QString subtitle,
                                                 QString title) {
    QList<MenuEntry> entries;
    entries.reserve(actions.size());
    for (const SheetAction &a : actions) {
        MenuEntry e;
        e.value = a.id;
        e.label = a.label;
        e.icon = a.icon;
        e.danger = a.danger;
        entries << e;
    }
    MenuOptions options;
    options.title = std::move(title);
    options.subtitle = std::move(subtitle);
    return showAdaptiveMenu(context, std::move(entries), std::move(options));
}

QCoro::Task<bool> confirmDialog(QWidget *context, QString message, QString confirmText, bool danger) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("confirm-dialog"));
    body->setMinimumWidth(300);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(message);
    text->setObjectName(QStringLiteral("confirm-dialog-message"));
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(w(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("confirm-dialog-cancel"));
    auto *confirm = new QPushButton(confirmText.isEmpty() ? QStringLiteral("OK") : confirmText);
    confirm->setObjectName(QStringLiteral("confirm-dialog-confirm"));
    confirm->setDefault(true);
    confirm->setProperty("filled", true);
    confirm->setProperty("danger", danger);
    if (danger) confirm->setStyleSheet(QStringLiteral("background: #DC2626; color: white;"));
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeDialog(cancel, false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm] { closeDialog(confirm, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);

    DialogOptions options;
    if (context) options.navigator = framework::Navigator::of(context);
    auto shown = showAppDialog(body, options);
    const QVariant result = co_await std::move(shown);
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

} // namespace zelto
