#pragma once
// Small views shared by the General tab's settings pages: a bordered
// rounded box, a muted label, a scrolling column in a page, a gap above a
// view, an outlined button with an icon, and emptying a layout.

#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <optional>

class QLayout;
class QPushButton;
class QVBoxLayout;

namespace ormail_kit::general_parts {

// A rounded box with the line colour as its border and `fill` (the card colour when invalid).
class Framed : public QWidget {
public:
    explicit Framed(QColor fill = QColor(), QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor fill_;
};

// A word-wrapped plain-text label in the secondary colour.
QLabel *muted(const QString &text, const QString &name, qreal px = 12.5);
// A scrolling column filling `page`'s body; the caller fills it.
QVBoxLayout *scrollingColumn(KitPage *page);
// `w` with `above` pixels above it.
QWidget *gap(QWidget *w, int above);
QPushButton *outlined(const QString &name, const QString &text, const QString &icon = {}, std::optional<QColor> ink = {});
using settings_rows::clear;

} // namespace ormail_kit::general_parts
