/*
 * Supplies the plain building blocks the settings pages are put together from: a self-painted box,
 * labels, buttons and the column they go into. The column has no spacing, so a view that needs
 * distance is wrapped with gap before it is added. The widgets come back without a parent, apart
 * from the column, which is already inside the page.
 */
#include "ormail_kit/src/screens/settings/general_page_parts.h"

#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"

#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QLabel>
#include <QVBoxLayout>

namespace ormail_kit::general_parts {

Framed::Framed(QColor fill, QWidget *parent) : QWidget(parent), fill_(fill) {}

void Framed::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor line(0xDA, 0xDC, 0xE0);
    QColor fill = fill_;
    // The theme's tokens win over the fixed line colour, but a fill given to the constructor wins
    // over the theme's card colour. Without tokens an invalid fill ends up white.
    if (const auto t = settings_rows::tokensOf(this)) {
        line = t->line;
        if (!fill.isValid()) fill = t->card;
    }
    p.setPen(QPen(line, 1));
    p.setBrush(fill.isValid() ? fill : QColor(Qt::white));
    // The pen is centred on the outline, so half a pixel inwards keeps it sharp and inside the
    // widget: at width 100 the outline runs from 0.5 to 99.5 and the ink from 0 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QLabel *muted(const QString &text, const QString &name, qreal px) {
    auto *l = settings_rows::mutedLabel(text);
    l->setObjectName(name);
    l->setStyleSheet(QStringLiteral("font-size: %1;").arg(cssFontPx(px)));
    return l;
}

QVBoxLayout *scrollingColumn(KitPage *page) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 4, 16, 24);
    col->setSpacing(0);
    scroll->setWidget(inner);
    page->body()->addWidget(scroll, 1);
    return col;
}

// To remove a view together with its distance, hide the returned box; hiding w alone leaves the
// margin.
QWidget *gap(QWidget *w, int above) {
    auto *box = new QWidget;
    auto *c = new QVBoxLayout(box);
    c->setContentsMargins(0, above, 0, 0);
    c->setSpacing(0);
    c->addWidget(w);
    return box;
}

QPushButton *outlined(const QString &name, const QString &text, const QString &icon, std::optional<QColor> ink) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setProperty("ormailRole", QStringLiteral("outlined"));
    b->setMinimumHeight(36);
    if (!icon.isEmpty())
        b->setIcon(::QIcon(QPixmap::fromImage(iconImage(icon, 16, ink.value_or(QColor(0x0B, 0x57, 0xD0)), 2.0))));
    if (ink) b->setStyleSheet(QStringLiteral("color: %1;").arg(ink->name()));
    return b;
}

} // namespace ormail_kit::general_parts
