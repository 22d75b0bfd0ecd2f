#pragma once
// The small views the screens are assembled from: the card, the circular
// icon button, the label pill, the list row, the section caption, the unread
// counter, the empty-list message, the progress ring, the chip row, and the
// action record of item menus. All draw in the kit's palette.
//
// Object names for widget tests are given with each view.

#include "framework/clock.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QPair>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;

namespace zelto {

// The kit's palette.
namespace palette {
inline const QColor kInk{0x1E, 0x29, 0x3B};
inline const QColor kSlate{0x47, 0x55, 0x69};
inline const QColor kSlateLight{0x64, 0x74, 0x8B};
inline const QColor kMuted{0x94, 0xA3, 0xB8};
inline const QColor kBorder{0xE2, 0xE8, 0xF0};
inline const QColor kTint{0xF1, 0xF5, 0xF9};
inline const QColor kBlueTint{0xEF, 0xF6, 0xFF};
inline const QColor kPrimary{0x0A, 0x58, 0xCA};
inline const QColor kPrimaryBright{0x0D, 0x6E, 0xFD};
inline const QColor kDeepBlue{0x1D, 0x4E, 0xD8};
} // namespace palette

// A one-line label that elides its text at the end instead of growing;
// text() stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A font of `pixelSize` and `weight`, with `letterSpacing` pixels between letters.
QFont kitFont(int pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);

// A font's size and weight as style sheet properties ("font-size: 13px;
// font-weight: 400;"), for a field or button's own sheet: the app's sheet
// sets both for every field and button, and a sheet wins over setFont.
QString fontCss(const QFont &font);

// Takes a rebuilt part away: hidden and unnamed at once, so that lookups
// find only its successor, and deleted on the next turn (its item may be
// running the click that rebuilds).
void retireWidget(QWidget *w);

// The brand logo ("assets/brand/logo.png"), `height` pixels high, with the
// accessibility label "ZELTO".
QLabel *brandLogo(int height, QWidget *parent = nullptr);

// The brand logo at its own size, decoded on the first call (from any thread).
const QImage &brandLogoImage();

// A white rounded card (radius 12, 1-pixel #E2E8F0 border) around `child`,
// `inset` inside and `margin` outside. Clickable only with `onTap`.
// Object name "card".
class QCard : public QWidget {
    Q_OBJECT
public:
    explicit QCard(QWidget *child, QMargins inset = QMargins(12, 12, 12, 12), QMargins margin = QMargins(),
                   std::function<void()> onTap = {}, QColor color = Qt::white, QWidget *parent = nullptr);
    QWidget *child() const { return child_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF surface() const;

    QPointer<QWidget> child_;
    QMargins margin_;
    std::function<void()> onTap_;
    QColor color_;
    bool pressed_ = false;
};

// A circular button with one Lucide glyph. Object name "icon-btn".
class IconBtn : public QAbstractButton {
    Q_OBJECT
public:
    explicit IconBtn(char32_t icon, std::function<void()> onTap = {}, const QString &tooltip = {}, int size = 36,
                     int iconSize = 18, bool active = false, std::optional<QColor> color = {},
                     QWidget *parent = nullptr);
    void setActive(bool active);
    bool active() const { return active_; }
    // `color`, else #0A58CA when active and #64748B otherwise.
    QColor iconColor() const;
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t icon_;
    int size_;
    int iconSize_;
    bool active_;
    std::optional<QColor> color_;
};

// A small fully rounded label. Children: "pill-icon" (when given), "pill-label".
class Pill : public QWidget {
    Q_OBJECT
public:
    explicit Pill(const QString &label, QColor fg, QColor bg, bool caps = false, std::optional<char32_t> icon = {},
                  QWidget *parent = nullptr);
    // The label as shown (upper-cased with `caps`).
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor bg_;
    ElidedLabel *label_ = nullptr;
};

// A list row: leading view, name with an optional pill, optional subtitle,
// optional trailing view. Children: "slim-row-name", "slim-row-column".
class SlimRow : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QWidget *leading = nullptr;
        QString name;
        Pill *pill = nullptr;
        QWidget *subtitle = nullptr;
        QWidget *trailing = nullptr;
        std::function<void()> onTap;
        std::function<void()> onLongPress;
        std::function<void()> onSecondaryTap;
        bool selected = false;
    };
    // How long a press lasts before it counts as a long press.
    static constexpr framework::Duration kLongPress{500};

    explicit SlimRow(Fields fields, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    std::function<void()> onSecondaryTap_;
    bool selected_ = false;
    bool pressed_ = false;
    bool longPressed_ = false;
    framework::Timer longPress_;
};

// A section caption in capitals with an optional trailing view.
// Children: "section-label-text".
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString &text, QWidget *trailing = nullptr, QMargins inset = QMargins(16, 16, 16, 6),
                          QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *label_ = nullptr;
};

// The unread counter: nothing below 1, the count up to 99, "99+" above.
// Object name "unread-badge".
class UnreadBadge : public QWidget {
    Q_OBJECT
public:
    explicit UnreadBadge(int count = 0, bool compact = false, bool bordered = false, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return count_; }
    // What the badge shows; empty when it shows nothing.
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font() const;

    int count_ = 0;
    bool compact_ = false;
    bool bordered_ = false;
};

// The message of an empty list. Children: "empty-state-icon" (when given),
// "empty-state-text".
class EmptyState : public QWidget {
    Q_OBJECT
public:
    explicit EmptyState(const QString &text, std::optional<char32_t> icon = {}, QWidget *action = nullptr,
                        QWidget *parent = nullptr);
    QString text() const;

private:
    QLabel *text_ = nullptr;
};

// A circle filled with one colour, as large as the widget.
class FilledDot : public QWidget {
public:
    explicit FilledDot(QColor color, QWidget *parent = nullptr) : QWidget(parent), color_(color) {}

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
};

// An indeterminate progress ring, stroke 2. Object name "spinner".
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int size = 20, std::optional<QColor> color = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }
    QColor color() const;
    // The ring's line width, 2 unless set.
    void setStroke(double width);
    double stroke() const { return stroke_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int size_;
    std::optional<QColor> color_;
    double stroke_ = 2;
    int angle_ = 0;
    framework::Timer tick_;
};

// A horizontally scrolling row of chips, one per option; a tap reports the
// chip's value and the owner sets the selection. Chips are QPushButtons named
// "chip-" + value, checked when selected.
class FilterChips : public QScrollArea {
    Q_OBJECT
public:
    using Option = QPair<QString, QString>;  // value, label

    explicit FilterChips(QList<Option> options, QString selected, std::function<void(const QString &)> onSelect,
                         QWidget *parent = nullptr);
    void setSelected(const QString &value);
    const QString &selected() const { return selected_; }

private:
    void restyle();

    QList<QPushButton *> chips_;
    QList<Option> options_;
    QString selected_;
};

// One action of an item menu; a menu returns the chosen action's `id`.
struct SheetAction {
    QString id;
    QString label;
    std::optional<char32_t> icon;
    bool danger = false;
    QString subtitle;
};

} // namespace zelto
