#pragma once
// How much of a button's icon can be seen: the pixels it changes when the
// button is drawn on a white page with it and with a blank icon of the same
// size (so the label stays where it is). A glyph in its button's own face
// colour changes none.

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QStyleOptionButton>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>

namespace testing_support {

// A widget drawn on a white page (so a translucent face shows as it would on one).
inline QImage drawnOnWhite(QWidget *widget) {
    QImage page(widget->size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter(&page).drawPixmap(0, 0, widget->grab());
    return page;
}

inline int iconInkPixels(QAbstractButton *button, int threshold = 40) {
    const QImage with = drawnOnWhite(button);
    const QIcon icon = button->icon();
    QPixmap blank(button->iconSize());
    blank.fill(Qt::transparent);
    button->setIcon(QIcon(blank));
    const QImage without = drawnOnWhite(button);
    button->setIcon(icon);
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb p = with.pixel(x, y), q = without.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > threshold)
                ++changed;
        }
    return changed;
}

// The pixels of a check box's indicator (inside its outline) that differ
// strongly from the indicator's own ground: its tick, or none.
inline int indicatorMarkPixels(QCheckBox *box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).adjusted(3, 3, -3, -3);
    const QImage shot = drawnOnWhite(box);
    QHash<QRgb, int> counts;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y)
        for (int x = indicator.left(); x <= indicator.right(); ++x) counts[shot.pixel(x, y)]++;
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), ground = it.key();
    int marked = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QRgb p = it.key();
        if (std::max({std::abs(qRed(p) - qRed(ground)), std::abs(qGreen(p) - qGreen(ground)), std::abs(qBlue(p) - qBlue(ground))}) > 100)
            marked += it.value();
    }
    return marked;
}

} // namespace testing_support
