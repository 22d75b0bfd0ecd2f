#include "zelto/widgets/layout_helpers.h"

#include "zelto/core/theme.h"
#include "zelto/widgets/common.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

namespace zelto {

QWidget *verticalDivider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QColor(ThemeColors::line));
    line->setPalette(p);
    return line;
}

void discardLayoutItems(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) retireWidget(w);
        delete item;
    }
}

std::function<void()> loadNearTheEnd(QAbstractScrollArea *view, int nearEnd, std::function<void()> more) {
    QPointer<QAbstractScrollArea> guard(view);
    auto check = [guard, nearEnd, more] {
        if (!guard || !guard->isVisible()) return;
        const QScrollBar *bar = guard->verticalScrollBar();
        if (bar->value() > bar->maximum() - nearEnd) more();
    };
    QScrollBar *bar = view->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, view, check);
    QObject::connect(bar, &QScrollBar::rangeChanged, view, check);
    // After the rows just added are laid out and the range follows them. An
    // item view lays out on a timer of its own, which may not have run yet:
    // its layout is done first, or the bar would still end at the old rows.
    return [guard, check] {
        if (!guard) return;
        QTimer::singleShot(0, guard, [guard, check] {
            if (auto *items = qobject_cast<QAbstractItemView *>(guard.data())) items->doItemsLayout();
            check();
        });
    };
}

} // namespace zelto
