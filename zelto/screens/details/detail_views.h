#pragma once
// The small views of the detail screens: the presence pill, one labelled
// info row, one tile of a row of quick actions, and the red box of an error.
// None keeps state beyond what it was built with.
//
// Object names for widget tests: "presence-badge" (its text
// "presence-badge-label"), "info-line" ("info-line-label", "info-line-icon"),
// "quick-action-tile" ("quick-action-label"), "error-box" ("error-box-text").

#include "framework/clock.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace zelto {

// The dot colour of a presence: online green, away amber, busy red, else grey.
QColor presenceColor(const QString &presence);

// A fully rounded light-grey pill: a 6 px dot in the presence's colour and presenceLabel (10 px semibold).
class PresenceBadge : public QWidget {
    Q_OBJECT
public:
    explicit PresenceBadge(const QString &presence, QWidget *parent = nullptr);
    QString text() const;
    QColor dotColor() const { return dot_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor dot_;
    QLabel *label_ = nullptr;
};

// One labelled row: an optional 14 px grey icon, the label in capitals (small
// semibold grey caption) above the value view (14 px body text), a thin
// divider below. With `onTap` the whole row reacts.
class InfoLine : public QWidget {
    Q_OBJECT
public:
    InfoLine(const QString &label, QWidget *value, std::optional<char32_t> icon = {}, std::function<void()> onTap = {},
             QWidget *parent = nullptr);
    QString label() const { return label_; }
    QWidget *value() const { return value_; }
    bool tappable() const { return static_cast<bool>(onTap_); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString label_;
    QPointer<QWidget> value_;
    std::function<void()> onTap_;
    bool pressed_ = false;
};

// The value views of info rows: a text (link blue when it opens something)
// and a wrapping row of pale-blue chips.
QWidget *infoText(const QString &text, bool link = false, QWidget *parent = nullptr);
QWidget *infoChips(const QStringList &chips, QWidget *parent = nullptr);

// One tile of quick actions: 12 px corners, an 18 px icon above a one-line
// label (11 px semibold, elided). Danger: red on pale red; active: white on
// blue; else dark blue on pale blue; danger wins. Without `onTap` it does not
// react. Colour changes animate over 200 ms.
class QuickActionTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr framework::Duration kColourAnimation{200};

    QuickActionTile(char32_t icon, const QString &label, std::function<void()> onTap, bool active = false,
                    bool danger = false, QWidget *parent = nullptr);
    void setActive(bool active);
    void setDanger(bool danger);
    bool active() const { return active_; }
    bool danger() const { return danger_; }
    // The colours the tile is heading to: text and icon, background.
    QColor foreground() const;
    QColor background() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void animateColours();

    char32_t icon_;
    std::function<void()> onTap_;
    bool active_;
    bool danger_;
    QColor shownFg_, shownBg_;
    QPointer<QVariantAnimation> animation_;
};

// One error text, full width, in a red-tinted rounded box, dark-red 12 px text.
class ErrorBox : public QWidget {
    Q_OBJECT
public:
    explicit ErrorBox(const QString &text, QWidget *parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *text_ = nullptr;
};

} // namespace zelto
