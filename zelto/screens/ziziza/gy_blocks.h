#pragma once
// The look the work pages share (cases, quotes, reports, the partners'
// filters): the back office's presentation hints turned into colours, icons
// and texts, and the stateless blocks drawn from them: filter chips and their
// row and separator, status pills, key-figure tiles, table headers and
// two-line cells.
//
// Children for widget tests: GyChip "gy-chip-label", "gy-chip-count" (only
// with a count), "gy-chip-icon" / "gy-chip-dot" (the leading mark); GyPill
// "gy-pill-label", "gy-pill-icon"; GyKpi "gy-kpi-value", "gy-kpi-label";
// GyCell2 "gy-cell-main", "gy-cell-secondary" (only when not empty).

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/common.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelto {

// The colour a hint spells ("#RRGGBB", "#AARRGGBB"), else `fallback`.
QColor gyColor(const Json &hint, const QColor &fallback = QColor(0x64, 0x74, 0x8B));
// The colour of a key-figure tone word ("indigo", "blue", ...; exact words only).
QColor gyKpiColor(const QString &tone);
// The Lucide glyph for an icon-class name of the back office; the generic
// glyph when no fragment matches.
char32_t gyFaIcon(const QString &name);

// The built-in text of a section, field or tab key in the current language;
// an unknown key comes back unchanged.
QString gySectionLabel(const QString &key);
QString gyFieldLabel(const QString &key);
QString gyTabLabel(const QString &key);
// The same with the reply's `labels` map first: its text for the key when
// not empty, else the built-in one.
QString gySectionLabel(const QString &key, const Json &labels);
QString gyFieldLabel(const QString &key, const Json &labels);
QString gyTabLabel(const QString &key, const Json &labels);

// A filter chip; the chip keeps no selection of its own, a tap runs `onTap`.
class GyChip : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kDefaultAccent{0x0A, 0x58, 0xCA};
    static constexpr int kGap = 6;  // after the chip

    struct Inputs {
        QString label;
        std::optional<qint64> count;
        std::optional<QColor> color;
        std::optional<char32_t> icon;
        bool selected = false;
        std::function<void()> onTap;
    };
    explicit GyChip(Inputs inputs, QWidget *parent = nullptr);
    QColor accent() const;
    QColor background() const;
    QColor border() const;
    QColor labelColor() const;
    bool selected() const { return in_.selected; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Inputs in_;
};

// Chips (and separators) in one row that scrolls sideways.
class GyChipRow : public QScrollArea {
    Q_OBJECT
public:
    explicit GyChipRow(const QList<QWidget *> &children, QMargins spacing = QMargins(12, 8, 12, 8),
                       QWidget *parent = nullptr);
};

// The thin divider between chip groups.
class GyChipSep : public QWidget {
    Q_OBJECT
public:
    explicit GyChipSep(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {11, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A status pill: `background`, else `color` at 12 % over white.
class GyPill : public QWidget {
    Q_OBJECT
public:
    GyPill(const QString &label, const QColor &color, std::optional<QColor> background = std::nullopt,
           std::optional<char32_t> icon = std::nullopt, QWidget *parent = nullptr);
    QColor background() const { return bg_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor bg_;
};

// A key-figure tile: the value in its colour over the label.
class GyKpi : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;  // after the tile
    GyKpi(const QString &label, const QString &value, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};

// A table column header: bold 11 px slate, one line with an ellipsis.
class GyHead : public ElidedLabel {
    Q_OBJECT
public:
    explicit GyHead(const QString &text, Qt::Alignment alignment = Qt::AlignLeft, QWidget *parent = nullptr);
};

// The text style of a table cell's main line.
struct GyTextStyle {
    QFont font;
    QColor color;
};

// A two-line table cell: the main text ("—" when empty) over the secondary one.
class GyCell2 : public QWidget {
    Q_OBJECT
public:
    GyCell2(const QString &main, const QString &secondary, std::optional<GyTextStyle> style = std::nullopt,
            QWidget *parent = nullptr);
};

} // namespace zelto
