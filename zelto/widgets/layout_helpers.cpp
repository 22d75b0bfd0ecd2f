#include "zelto/widgets/layout_helpers.h"

#include "zelto/core/theme.h"
#include "zelto/widgets/common.h"

#include <QLayout>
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

} // namespace zelto
