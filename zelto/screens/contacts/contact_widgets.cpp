/*
 * Supplies the styled button and label of the contact screens and the swap of one view for another
 * inside a layout. Both widget helpers set the object name they are given, which also serves
 * lookups by name. Views built from such widgets are put in place, or taken away, through
 * replaceContent.
 */
#include "zelto/screens/contacts/contact_widgets.h"

#include "zelto/widgets/icon_font.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto::contact_ui {

QPushButton *button(const QString &text, const QString &name, ButtonKind kind, char32_t icon, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    QString fg = QStringLiteral("#0A58CA");
    QString style;
    switch (kind) {
    case ButtonKind::Filled:
        fg = QStringLiteral("white");
        style = QStringLiteral("background: #0A58CA; color: white; border: none; border-radius: 8px; padding: 6px 14px;");
        break;
    case ButtonKind::Outlined:
        style = QStringLiteral("background: white; color: #0A58CA; border: 1px solid #CBD5E1; border-radius: 8px; padding: 6px 14px;");
        break;
    case ButtonKind::Text:
        style = QStringLiteral("background: transparent; color: #0A58CA; border: none; padding: 6px 8px;");
        break;
    case ButtonKind::Danger:
        fg = QStringLiteral("white");
        style = QStringLiteral("background: #DC2626; color: white; border: none; border-radius: 8px; padding: 6px 14px;");
        break;
    case ButtonKind::DangerOutlined:
        fg = QStringLiteral("#DC2626");
        style = QStringLiteral("background: white; color: #DC2626; border: 1px solid #FECACA; border-radius: 8px; padding: 6px 14px;");
        break;
    }
    // Both placeholders are filled in one call, so a % inside `style` is not taken for another
    // placeholder. The #name selector ties the rules to this button, so `name` has to be usable as
    // a style-sheet ID.
    b->setStyleSheet(QStringLiteral("QPushButton#%1 { %2 } QPushButton#%1:disabled { color: #94A3B8; }").arg(name, style));
    if (icon) b->setIcon(lucideIcon(icon, QColor(fg), 16));
    return b;
}

void replaceContent(QVBoxLayout *slot, QWidget *view) {
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            // takeAt leaves both the item and its widget to the caller. The old view loses its
            // parent at once, so a search by object name under the slot meets only the new view
            // while the deletion is still pending.
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    if (!view) return;
    slot->addWidget(view);
    view->show();
}

QLabel *line(const QString &text, const QString &name, const char *color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    return l;
}

} // namespace zelto::contact_ui
