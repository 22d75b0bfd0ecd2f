#pragma once
// The small views of the task board: the card frame of its content, the
// error card, and the header's tab, chip, dropdown, select box, view tab,
// KPI cell and the two buttons; also the outlined pill and the scope badge
// of the task rows. None holds state: the board builds them again from its
// own on every change. Each is named for widget tests as given below.

#include "zelto/api/work_records.h"

#include <QAbstractButton>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace zelto::detail {

using Tap = std::function<void()>;

// Board colours.
namespace board_colors {
inline const QColor kAccent{0x0A, 0x58, 0xCA};
inline const QColor kActiveFill{0xEF, 0xF6, 0xFF};
inline const QColor kInk{0x0F, 0x17, 0x2A};
inline const QColor kSlate{0x64, 0x74, 0x8B};
inline const QColor kSlateDark{0x47, 0x55, 0x69};
inline const QColor kText{0x33, 0x41, 0x55};
inline const QColor kLine{0xE2, 0xE8, 0xF0};
inline const QColor kPage{0xF1, 0xF5, 0xF9};
} // namespace board_colors

// The board's Lucide glyphs.
namespace glyph {
inline constexpr char32_t kAlert = 0xe193;        // triangle-alert
inline constexpr char32_t kChevronDown = 0xe06d;
inline constexpr char32_t kUser = 0xe19f;
inline constexpr char32_t kLayers = 0xe529;
inline constexpr char32_t kClock = 0xe087;
inline constexpr char32_t kEllipsisV = 0xe0b7;
inline constexpr char32_t kFunnel = 0xe0dc;
inline constexpr char32_t kPlus = 0xe13d;
inline constexpr char32_t kExternal = 0xe0b9;
inline constexpr char32_t kList = 0xe106;
inline constexpr char32_t kGantt = 0xe624;
inline constexpr char32_t kKanban = 0xe4dc;
inline constexpr char32_t kCalendarDays = 0xe2b9;
inline constexpr char32_t kBuilding = 0xe290;
inline constexpr char32_t kCheck = 0xe06c;
inline constexpr char32_t kListChecks = 0xe1d0;
inline constexpr char32_t kRepeat = 0xe146;
inline constexpr char32_t kPencil = 0xe1f9;
inline constexpr char32_t kLink = 0xe102;
inline constexpr char32_t kGlobe = 0xe0e8;
inline constexpr char32_t kLock = 0xe10b;
} // namespace glyph

// A tappable painted view: runs its tap on click.
class BoardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BoardButton(Tap onTap, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// White box, radius 14, faint shadow; the content views' frame. "board-card".
class Card : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kShadow = 2;  // below the white face
    explicit Card(QWidget *child, QWidget *parent = nullptr);
    // The white face: the card less the shadow's strip at the bottom.
    QRectF face() const;
protected:
    void paintEvent(QPaintEvent *event) override;
};

// The failed load without a board: alert icon, message, "Try again".
// "board-error", its button "board-error-retry", its text "board-error-text".
class BoardErrorBox : public Card {
    Q_OBJECT
public:
    BoardErrorBox(const QString &message, Tap retry, QWidget *parent = nullptr);
};

class TabItem : public BoardButton {
    Q_OBJECT
public:
    TabItem(char32_t icon, QString label, qint64 count, bool active, Tap onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool active() const { return active_; }
    // The badge's text ("0" included).
    QString countText() const { return QString::number(count_); }
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    char32_t icon_;
    QString label_;
    qint64 count_;
    bool active_;
};

class PeriodChip : public BoardButton {
    Q_OBJECT
public:
    PeriodChip(QString label, bool selected, Tap onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool selected() const { return selected_; }
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    QString label_;
    bool selected_;
};

class SelectBox : public BoardButton {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 240;
    SelectBox(QString value, Tap onTap, int minWidth, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    const QString &value() const { return value_; }
    // The value as drawn at the current width.
    QString shownText() const;
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    QRect textRect() const;
    QString value_;
    int minWidth_;
};

// Icon, caption in capitals, select box (at least 160 wide).
class LabeledDropdown : public QWidget {
    Q_OBJECT
public:
    LabeledDropdown(char32_t icon, const QString &caption, const QString &value, Tap onTap, QWidget *parent = nullptr);
    SelectBox *box() const { return box_; }
private:
    SelectBox *box_ = nullptr;
};

class ViewTab : public BoardButton {
    Q_OBJECT
public:
    ViewTab(char32_t icon, QString label, bool active, Tap onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool active() const { return active_; }
    const QString &label() const { return label_; }
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    char32_t icon_;
    QString label_;
    bool active_;
};

// A KPI cell; without a tap it takes no clicks.
class Kpi : public BoardButton {
    Q_OBJECT
public:
    Kpi(char32_t icon, QColor accent, QString label, qint64 value, bool active, Tap onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool active() const { return active_; }
    qint64 value() const { return value_; }
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    char32_t icon_;
    QColor accent_;
    QString label_;
    qint64 value_;
    bool active_;
};

class FilledBtn : public BoardButton {
    Q_OBJECT
public:
    FilledBtn(char32_t icon, std::optional<QString> label, Tap onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;
protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
private:
    char32_t icon_;
    std::optional<QString> label_;
};

class OutlineBtn : public BoardButton {
    Q_OBJECT
public:
    OutlineBtn(char32_t icon, std::optional<QString> label, Tap onTap, bool active, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool active() const { return active_; }
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    char32_t icon_;
    std::optional<QString> label_;
    bool active_;
};

// Painting shared by the row delegate and the pill widgets.
namespace paint {
// The outlined pill: text in `color` (10 px, heavy, spacing 0.7) on `background`,
// border `color` at 70 %; radius 99 when `rounded`, else 6. Returns its width.
int outlinePill(QPainter &p, QPoint topLeft, const QString &label, const QColor &color, const QColor &background,
                bool rounded, int maxWidth = 400);
QSize outlinePillSize(const QString &label, int maxWidth = 400);
// The scope badge of `task`: violet for personal, blue for official. Returns its width.
int scopeBadge(QPainter &p, QPoint topLeft, const WorkTask &task);
QSize scopeBadgeSize(const WorkTask &task);
QString scopeBadgeText(const WorkTask &task);
// A round avatar of `diameter`: initials of `name` on a colour chosen from `seed`.
void avatar(QPainter &p, QRect circle, const QString &name, const QString &seed);
} // namespace paint

// Widget forms of the pill and the badge, for views that lay out widgets.
class OutlinePill : public QWidget {
    Q_OBJECT
public:
    OutlinePill(QString label, QColor color, QColor background, bool rounded, QWidget *parent = nullptr);
    QSize sizeHint() const override { return paint::outlinePillSize(label_); }
    const QString &label() const { return label_; }
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    QString label_;
    QColor color_, background_;
    bool rounded_;
};

class ScopeBadge : public QWidget {
    Q_OBJECT
public:
    explicit ScopeBadge(WorkTask task, QWidget *parent = nullptr);
    QSize sizeHint() const override { return paint::scopeBadgeSize(task_); }
    QString text() const { return paint::scopeBadgeText(task_); }
protected:
    void paintEvent(QPaintEvent *event) override;
private:
    WorkTask task_;
};

} // namespace zelto::detail
