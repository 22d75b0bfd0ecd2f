#pragma once
// What the views share: the day colours, the palette, the one-line item, the
// scrolling item list of a month cell, and the hover and press timing (on the
// framework clock) that every view's tooltips and gestures use.

#include "doravu_virovevi/src/labels.h"
#include "doravu_virovevi/src/model.h"

#include "framework/clock.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QScrollArea;

namespace doravu_virovevi {

namespace palette {
inline const QColor accent{0x1A, 0x73, 0xE8};
inline const QColor red{0xD9, 0x30, 0x25};
inline const QColor green{0x13, 0x73, 0x33};
inline const QColor title{0x20, 0x21, 0x24};
inline const QColor text{0x3C, 0x40, 0x43};
inline const QColor secondary{0x5F, 0x63, 0x68};
inline const QColor caption{0x70, 0x75, 0x7A};
inline const QColor rule{0xE3, 0xE5, 0xE8};
inline const QColor holidayBg{0xFD, 0xF5, 0xF5};
inline const QColor saturdayBg{0xF4, 0xF7, 0xFE};
} // namespace palette

// The Lucide icon font the application registers; glyphs are drawn by family.
inline constexpr char kIconFontFamily[] = "lucide";
inline constexpr char32_t kChevronLeftGlyph = 0xe06e;
inline constexpr char32_t kChevronRightGlyph = 0xe06f;
inline constexpr char32_t kSquareGlyph = 0xe167;
inline constexpr char32_t kSquareCheckGlyph = 0xe559;

inline constexpr int kItemTipMs = 600;
inline constexpr int kDayTipMs = 400;
inline constexpr int kLongPressMs = 500;

QColor qcalDayColor(QDate date, const QCalDayMark *mark, const QCalWeekdays &open);
std::optional<QColor> qcalDayBg(QDate date, const QCalDayMark *mark, const QCalWeekdays &open);
// `color` at `alpha` laid over white, opaque.
QColor qcalOverWhite(QColor color, qreal alpha);
// A font of `px` pixels.
QFont qcalFont(qreal px, QFont::Weight weight = QFont::Normal);
// `text` cut with an ellipsis to `width` in `font`, as QFontMetricsF gives it;
// remembered, since the views repaint the same titles at the same widths.
QString qcalElided(const QFont &font, const QString &text, qreal width);
// The key a text remembered by font, width and line count is kept under.
QString qcalTextKey(const QFont &font, qreal width, int lines, const QString &text);
QFont qcalIconFont(qreal px);
QString qcalGlyph(char32_t glyph);
// A white window background for a view.
void qcalWhite(QWidget *w);
// A frameless area that scrolls `content` vertically only.
QScrollArea *qcalVerticalScroll(QWidget *parent, QWidget *content, bool resizable);
// The title, and the subtitle on a second line when there is one.
QString qcalItemTip(const QCalItem &item);

// The one-line rendering of an item in a cell or column.
namespace item_line {
// Height of a line including its gap below.
qreal height(bool compact);
void paint(QPainter &p, const QRectF &rect, const QCalItem &item, const QCalLabels &labels, bool past, bool compact);
} // namespace item_line

// Shows a tooltip when the pointer has rested on one target for the delay.
class QCalHover {
public:
    // Call on every move: `key` names the target under the pointer (empty: none).
    void move(QWidget *widget, QPoint local, const QString &key, const QString &text, int delayMs);
    void leave();

private:
    framework::Timer timer_;
    QString key_;
};

// Left press and release as a tap, a held press as a long press, and the
// secondary button, reported with the press position.
class QCalPress {
public:
    std::function<void(QPoint)> onTap;
    std::function<void(QPoint)> onLong;
    std::function<void(QPoint)> onSecondary;
    // Returns true when the press was taken.
    bool press(Qt::MouseButton button, QPoint pos);
    void release(QPoint pos);
    void cancel() { timer_.stop(); }

private:
    framework::Timer timer_;
    QPoint pos_;
    bool armed_ = false;
};

// A single item line as a widget (the week view's all-day row uses lines too,
// but paints them; this is the stand-alone form).
class QCalItemLine : public QWidget {
    Q_OBJECT
public:
    explicit QCalItemLine(QWidget *parent = nullptr);
    void setParams(QCalItem item, QCalLabels labels, bool past, bool compact, std::function<void()> onTap);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;

private:
    QCalItem item_;
    QCalLabels labels_;
    bool past_ = false;
    bool compact_ = false;
    std::function<void()> onTap_;
    QCalHover hover_;
};

// The scrolling item lines of one month cell: fades its bottom 16 px while
// more lies below, shows a thin thumb while it scrolls, keeps its offset
// across new parameters.
class QCalCellScroll : public QWidget {
    Q_OBJECT
public:
    explicit QCalCellScroll(QWidget *parent = nullptr);
    void setLines(QList<QCalItem> items, QCalLabels labels, bool past, bool compact, qreal opacity,
                  std::function<void(const QCalItem &)> onTap);
    // A held press, in this widget's coordinates; without one a held press is a tap.
    void setOnLongPress(std::function<void(QPoint)> f);

    qreal offset() const { return offset_; }
    void scrollTo(qreal offset);
    qreal maxExtent() const;
    bool moreBelow() const { return moreBelow_; }
    bool thumbShown() const { return thumb_.isActive(); }
    const QList<QCalItem> &items() const { return items_; }

    // The fade's middle stop for a viewport height.
    static qreal fadeStop(qreal height);

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *e) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *) override;

private:
    void check();
    int indexAt(QPoint pos) const;

    QList<QCalItem> items_;
    QCalLabels labels_;
    bool past_ = false;
    bool compact_ = false;
    qreal opacity_ = 1;
    std::function<void(const QCalItem &)> onTap_;
    qreal offset_ = 0;
    bool moreBelow_ = false;
    framework::Timer thumb_;
    QCalHover hover_;
    QCalPress press_;
};

} // namespace doravu_virovevi
