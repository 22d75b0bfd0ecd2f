#pragma once
// The rows and cards the settings pages are drawn with: a white card of rows
// with thin dividers between them, a navigation row (icon, title, optional
// subtitle, a chevron or a spinner at the end; red on a danger row) and a
// radio row (title, optional subtitle, a tick at the selected one).
//
// Children for widget tests: "settings-row-title", "settings-row-subtitle"
// (absent without a subtitle), "settings-row-chevron", "spinner",
// "settings-row-check".

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;

namespace zelto {

class SectionLabel;
class Spinner;

inline constexpr QRgb kSettingsDanger = 0xFFDC2626;
inline constexpr QRgb kSettingsAccent = 0xFF0D6EFD;
inline constexpr QRgb kSettingsDivider = 0xFFF1F5F9;
inline constexpr QRgb kSettingsBackground = 0xFFF8FAFC;

// A row of the settings: tapping it runs its action unless it has none or is inert.
class SettingsRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsRow(std::function<void()> onTap, QWidget *parent = nullptr);
    // An inert row ignores taps (a running sign-out makes the account rows inert).
    void setInert(bool inert) { inert_ = inert; }
    bool inert() const { return inert_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    QHBoxLayout *row() const { return row_; }

private:
    std::function<void()> onTap_;
    QHBoxLayout *row_ = nullptr;
    bool inert_ = false;
};

class SettingsNavRow : public SettingsRow {
    Q_OBJECT
public:
    struct Fields {
        char32_t icon = 0;
        QString title;
        QString subtitle;                 // none when empty
        std::function<void()> onTap;
        bool busy = false;                // a spinner instead of the chevron
        bool danger = false;              // red icon and title, no chevron
        QWidget *extra = nullptr;         // shown before the chevron (a pill)
    };
    explicit SettingsNavRow(Fields fields, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;

private:
    QLabel *subtitle_ = nullptr;
    QWidget *chevron_ = nullptr;
    Spinner *spinner_ = nullptr;
    bool busy_ = false;
    bool danger_ = false;
};

class SettingsRadioRow : public SettingsRow {
    Q_OBJECT
public:
    SettingsRadioRow(const QString &title, const QString &subtitle, bool selected, std::function<void()> onTap,
                     QWidget *parent = nullptr);
    bool selected() const { return selected_; }

private:
    bool selected_;
};

class StorySwitch;

// A row with a title, an optional wrapped subtitle and a switch at the end;
// `onChanged` runs with the new value when the user flips the switch.
// Children: "settings-row-title", "settings-row-subtitle", "settings-switch".
class SettingsSwitchRow : public QWidget {
    Q_OBJECT
public:
    SettingsSwitchRow(const QString &title, const QString &subtitle, bool on, std::function<void(bool)> onChanged,
                      QWidget *parent = nullptr);
    StorySwitch *toggle() const { return switch_; }

private:
    StorySwitch *switch_ = nullptr;
};

// A small grey note inside a card (wrapped, 14 in from the sides).
QLabel *settingsNote(const QString &text);

// The rows stacked with a 1-pixel #F1F5F9 divider between them in a white
// card without inner spacing, 12 in from the left and the right.
QWidget *settingsCard(const QList<QWidget *> &rows);
// A section caption with 16 of space left, above and right and 6 below.
SectionLabel *settingsCaption(const QString &text);

} // namespace zelto
