#pragma once
// The appearance page: theme mode, accent colour (the brand's, one of eight
// presets or any colour of the hue/saturation/value dialog), list density,
// one inbox instead of the category split, and the skins to come. Theme and
// accent apply and are stored at once; all four go to the server on Save.
//
// Children for widget tests: the chips "appearance-theme-<light|dark|system>",
// "appearance-brand", "appearance-custom" (each with the property "selected"
// and its label as accessible name), the swatches "appearance-swatch-<0..7>"
// and "appearance-swatch-custom", the picker "appearance-density", the switch
// row "appearance-single", "appearance-skins"; the colour dialog
// "color-dialog" with its "color-preview", sliders "color-h", "color-s",
// "color-v" and buttons "color-cancel", "color-ok".

#include "ormail_kit/src/screens/settings/settings_rows.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include <QAbstractButton>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;

namespace ormail_kit {

// "#" and six lower-case hexadecimal digits of the colour's red, green and blue.
QString hex(const QColor &c);

// A 32 px colour disc in a 44 px round target; a thick ring when selected,
// a white edit mark with `edit`.
class Swatch : public QAbstractButton {
    Q_OBJECT
public:
    Swatch(QColor colour, bool selected, bool edit, std::function<void()> onTap, QWidget *parent = nullptr);
    const QColor &colour() const { return colour_; }
    bool selected() const { return selected_; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor colour_;
    bool selected_;
    bool edit_;
};

// The custom colour: a preview with its hex text over hue, saturation and
// value sliders on gradient tracks. Shown by ask().
class ColorDialog : public QWidget {
    Q_OBJECT
public:
    // A slider over a gradient track (8 px high, 12 px in at both ends) with a white thumb.
    class Slider : public QSlider {
    public:
        Slider(int maximum, QWidget *parent = nullptr);
        // The track's colours, spread evenly from one end to the other.
        void setStops(QList<QColor> stops, QColor press);
        QSize sizeHint() const override { return {240, 28}; }
        // The value under the x position `x`.
        int valueAt(int x) const;
        // The x position of the thumb's centre.
        int thumbX() const;

    protected:
        void paintEvent(QPaintEvent *) override;
        void mousePressEvent(QMouseEvent *) override;
        void mouseMoveEvent(QMouseEvent *) override;
        void mouseReleaseEvent(QMouseEvent *) override;

    private:
        QList<QColor> stops_;
        QColor press_;
    };

    static constexpr int kSteps = 1000;  // of saturation and value

    explicit ColorDialog(QColor initial, QWidget *parent = nullptr);
    // Opens the dialog over `context`: the chosen colour, none when cancelled.
    static QCoro::Task<std::optional<QColor>> ask(QWidget *context, QColor initial);

    const QColor &colour() const { return _c; }
    Slider *slider(char which) const;

private:
    void sync();

    QColor _c;
    QLabel *preview_ = nullptr;
    Slider *h_ = nullptr;
    Slider *s_ = nullptr;
    Slider *v_ = nullptr;
};

class AppearancePage : public settings_rows::SubPage {
    Q_OBJECT
public:
    static const std::array<QRgb, 8> &presets();

    explicit AppearancePage(QPointer<SettingsCtl> ctl, QWidget *parent = nullptr);

    const QString &theme() const { return _theme; }
    const std::optional<QColor> &accent() const { return _accent; }
    const QString &density() const { return _density; }
    bool single() const { return _single; }
    // The patch Save sends.
    Json patch() const;

    QCoro::Task<void> _setTheme(QString mode);
    QCoro::Task<void> _setAccent(std::optional<QColor> colour);
    QCoro::Task<void> _custom();
    QCoro::Task<void> _save();

protected:
    void localise(const L &l) override;

private:
    void rebuild();
    QColor shownAccent() const;

    QPointer<SettingsCtl> ctl_;
    QString _theme;
    std::optional<QColor> _accent;
    QString _density;
    bool _single = false;
    QWidget *content_ = nullptr;
    bool localised_ = false;
};

} // namespace ormail_kit
