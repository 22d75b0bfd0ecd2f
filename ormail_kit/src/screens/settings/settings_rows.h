#pragma once
// The building blocks the mail settings pages are made of: a navigation row,
// a sub-page with a fixed save button, captions and hints, captioned text
// and picker fields with their choice sheet, a choice row, a switch row and
// a pill, plus the helpers that open a page or a web address and name the
// signed-in address. They hold no state; colours come from the kit's tokens.
//
// Children for widget tests: a NavRow's "settings-row-title" and
// "settings-row-subtitle"; SubPage's "settings-save"; a PickerField's
// "settings-picker-box"; the choice sheet's rows "settings-pick-<index>".

#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QVBoxLayout;

namespace ormail_kit {

namespace settings_rows {

inline constexpr QRgb kRed = 0xFFD93025;

// A full-width row: icon, title, an optional subtitle of at most two lines,
// a chevron; red icon and title with `danger`. A tap runs the action.
class NavRow : public QPushButton {
    Q_OBJECT
public:
    NavRow(QString icon, QString title, QString subtitle, std::function<void()> onTap, bool danger = false,
           QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(120, sizeHint().height()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QLabel *title_ = nullptr;
    QLabel *subtitle_ = nullptr;
};

// A page with a bar title, a scrolling column of children and a full-width
// "Save" fixed at the bottom; while busy the button is disabled and spins.
class SubPage : public KitPage {
    Q_OBJECT
public:
    SubPage(const QString &objectName, QString title, QList<QWidget *> children, std::function<void()> onSave,
            QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    QVBoxLayout *column() const { return column_; }

protected:
    void localise(const L &l) override;

private:
    QVBoxLayout *column_ = nullptr;
    QPushButton *save_ = nullptr;
    QWidget *spinner_ = nullptr;
    bool busy_ = false;
};

// The tokens of `w`'s kit view, none outside one.
std::optional<QTokens> tokensOf(const QWidget *w);
// A word-wrapped plain-text label in the secondary text colour, taken when it is first shown.
QLabel *mutedLabel(const QString &text);
// A word-wrapped plain-text label named `name` with the style sheet `style`.
QLabel *plainLabel(const QString &text, const QString &name, const QString &style = {});
// A small semi-bold caption in the secondary colour with `gapAbove` pixels above.
QWidget *label(const QString &text, int gapAbove = 14);
// A small secondary text; simple HTML is reduced to plain text.
QWidget *hint(const QString &html, int gapAbove = 8);

struct TextOptions {
    QString hintText;
    std::optional<int> maxLength;
    bool obscured = false;
    bool enabled = true;
    bool email = false;  // the e-mail keyboard: no capitals, no corrections
    int gapAbove = 14;
};
// A caption above a line field; `field` (optional) receives the field.
QWidget *text(const QString &caption, QLineEdit *field, const TextOptions &options = {});

using Option = std::pair<QVariant, QString>;
// The choice sheet: the title and one row per option, the current one
// checked; yields the tapped pair, none when dismissed.
QCoro::Task<std::optional<Option>> pickOne(QWidget *context, QVariant current, std::vector<Option> options, QString title);

// A caption above a box with the label of the current option (empty when no
// option has that value); a tap opens pickOne and hands a chosen value on.
class PickerField : public QWidget {
    Q_OBJECT
public:
    PickerField(QString caption, QVariant current, std::vector<Option> options, std::function<void(QVariant)> onChange,
                int gapAbove = 14, QWidget *parent = nullptr);
    QString shownLabel() const;
    void open();

private:
    QString caption_;
    QVariant current_;
    std::vector<Option> options_;
    std::function<void(QVariant)> onChange_;
    QPushButton *box_ = nullptr;
};

// A rounded pill; fill defaults to the soft accent, border to the fill,
// text to the accent ink.
QWidget *pill(const QString &text, std::optional<QColor> fill = {}, std::optional<QColor> ink = {},
              std::optional<QColor> border = {});

// A bordered choice card with a round marker, the title (and a pill) over a description.
class RadioRow : public QPushButton {
    Q_OBJECT
public:
    RadioRow(bool selected, QString title, QString description, std::function<void()> onTap, QWidget *pillView = nullptr,
             QWidget *parent = nullptr);
    bool selected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool selected_;
};

// A bordered card with a title, a description and a switch; the switch
// reports the new flag, a tap elsewhere the opposite of the shown one.
class SwitchRow : public QPushButton {
    Q_OBJECT
public:
    SwitchRow(bool on, QString title, QString description, std::function<void(bool)> onChange, QWidget *parent = nullptr);
    QCheckBox *toggle() const { return switch_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QCheckBox *switch_ = nullptr;
};

// Takes `w` out of its page at once and deletes it on the next turn (it
// may be running the handler that asked for the rebuild).
void discard(QWidget *w);
// Removes and discards everything `layout` holds, nested layouts too.
void clear(QLayout *layout);
// Pushes `page` on the kit's navigator; nobody waits for it.
void open(QWidget *context, QWidget *page);
// The address in the external browser; "Couldn't finish" when it was not opened and `context` remains.
void openWeb(QWidget *context, QUrl url);
QCoro::Task<void> openWebTask(QWidget *context, QUrl url);
// "Email: " and the active account (else the e-mail; nothing without a user).
QString hostNote(const L &l);

} // namespace settings_rows

} // namespace ormail_kit
