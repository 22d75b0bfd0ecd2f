#pragma once
// Reading the room panel's views as text lines, in layout order, for tests:
// a figure tile reads "value|label", a chart "chart:<series names>", a
// button "[text]" and any other label its text.

#include "orvane_sales_design_tv/ai_office_v2/office_panel.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace orvane_sales_design_tv {

inline void probeTexts(const QWidget *w, QStringList &out);

inline void probeTexts(const QLayout *layout, QStringList &out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget())
            probeTexts(item->widget(), out);
        else if (item->layout())
            probeTexts(item->layout(), out);
    }
}

inline void probeTexts(const QWidget *w, QStringList &out) {
    if (w->objectName() == QLatin1String("office-kpi")) {
        out << w->findChild<QLabel *>(QStringLiteral("office-kpi-value"))->text() + QLatin1Char('|') +
                   w->findChild<QLabel *>(QStringLiteral("office-kpi-label"))->text();
        return;
    }
    if (w->objectName() == QLatin1String("office-hours-chart")) {
        out << QStringLiteral("chart:") + w->property("series").toStringList().join(QLatin1Char(','));
        return;
    }
    if (w->objectName() == QLatin1String("office-hours-toggle"))
        return;
    if (const auto *l = qobject_cast<const QLabel *>(w)) {
        if (!l->text().isEmpty())
            out << l->text();
        return;
    }
    if (const auto *b = qobject_cast<const QPushButton *>(w)) {
        out << QLatin1Char('[') + b->text() + QLatin1Char(']');
        return;
    }
    if (w->layout())
        probeTexts(w->layout(), out);
}

inline QStringList probeTexts(const std::vector<QWidget *> &views) {
    QStringList out;
    for (const QWidget *w : views)
        probeTexts(w, out);
    return out;
}

// The first widget of type T inside `root` (T need not be a QObject with
// its own meta-object, so qobject_cast does not tell it apart).
template <typename T>
T *widgetIn(QWidget *root) {
    if (!root)
        return nullptr;
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *t = dynamic_cast<T *>(w))
            return t;
    return nullptr;
}

inline QStringList probeTexts(const QWidget *w) {
    QStringList out;
    probeTexts(w, out);
    return out;
}

} // namespace orvane_sales_design_tv
