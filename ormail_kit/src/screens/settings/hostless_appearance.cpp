/*
 * Lets the user choose the theme, accent colour, list density and single-inbox layout, and
 * supplies the swatches and colour dialog for it. A tap on a theme or accent goes to AppState at
 * once, while density and single inbox stay in the page's members until _save submits them,
 * together with theme and accent, as one patch. A choice changes its member first and then calls
 * rebuild, which makes the whole content anew from the members. A custom colour comes from
 * ColorDialog::ask and then takes the same path as a preset, through _setAccent. Inside the dialog
 * the three sliders share one colour, and sync redraws the preview and tracks from it.
 */
#include "ormail_kit/src/screens/settings/hostless_appearance.h"

#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/flow_layout.h"
#include "framework/task.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ormail_kit {

namespace rows = settings_rows;

namespace {

// Turns an exception from the lookup into no value, so callers can fall back on fixed colours.
// This matters in paintEvent, since Qt does not support exceptions leaving an event handler.
std::optional<QTokens> appearanceTokens(const QWidget *w) {
    try {
        return QTokens::of(w);
    } catch (...) {
        return std::nullopt;
    }
}

QWidget *appearanceChip(const QString &name, const QString &label, const QString &icon, bool selected, std::function<void()> onTap) {
    auto *c = new QChip(label, icon, std::move(onTap), selected);
    c->setObjectName(name);
    c->setProperty("selected", selected);
    c->setAccessibleName(label);
    return c;
}

QWidget *appearanceFlow(const QString &name, const QList<QWidget *> &items, int gapAbove) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *flow = new framework::FlowLayout(box, 8);
    // The gap is the flow's own top margin because the page's column has a spacing of 0.
    flow->setContentsMargins(0, gapAbove, 0, 0);
    for (QWidget *w : items) flow->addWidget(w);
    return box;
}

} // namespace

// Gives "#rrggbb" in lower case, without the alpha. Each channel is rounded to a byte and shifted
// into place: 26, 115 and 232 make 0x1a73e8 and so "#1a73e8". The clamp keeps a channel from
// spilling into its neighbour, and the padding to six digits keeps leading zeros, so pure blue is
// "#0000ff" and not "#ff".
QString hex(const QColor &c) {
    const QColor rgb = c.toRgb();
    auto byte = [](double f) { return int(std::lround(std::clamp(f, 0.0, 1.0) * 255)); };
    const int n = (byte(rgb.redF()) << 16) | (byte(rgb.greenF()) << 8) | byte(rgb.blueF());
    return QStringLiteral("#%1").arg(n, 6, 16, QLatin1Char('0'));
}

// ---- the swatch

Swatch::Swatch(QColor colour, bool selected, bool edit, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), colour_(std::move(colour)), selected_(selected), edit_(edit) {
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    // The swatch shows no text, so its colour code serves as its name for screen readers.
    setAccessibleName(hex(colour_));
    if (onTap) connect(this, &QAbstractButton::clicked, this, [onTap] { onTap(); });
}

void Swatch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto t = appearanceTokens(this);
    const QColor ink = t ? t->ink : QColor(0x20, 0x21, 0x24);
    const QColor line = t ? t->line : QColor(0xDA, 0xDC, 0xE0);
    // The disc is 32 px wide in the 44 px widget, so the 6 px around it still take taps.
    const QRectF disc(6, 6, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawEllipse(disc);
    const double ring = selected_ ? 3 : 1;
    p.setPen(QPen(selected_ ? ink : line, ring));
    p.setBrush(Qt::NoBrush);
    // A pen is drawn centred on its path, so the path moves in by half the pen's width to keep the
    // ring inside the disc. The selected ring of 3 moves in by 1.5 and covers radius 13 to 16; the
    // plain one covers 15 to 16.
    p.drawEllipse(disc.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    if (edit_) p.drawImage(QPointF(22 - 7.5, 22 - 7.5), iconImage(QStringLiteral("edit"), 15, Qt::white, devicePixelRatioF()));
}

// ---- the colour dialog

namespace {
// The inset is larger than the thumb's radius, so at either end of the track the thumb still fits
// in the widget with 2 px to spare.
constexpr int kTrackInset = 12;
constexpr int kThumbRadius = 10;  // radius
}

ColorDialog::Slider::Slider(int maximum, QWidget *parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, maximum);
    setMinimumHeight(28);
    setCursor(Qt::PointingHandCursor);
}

// The stops are spread evenly over the track when painted. press is the colour of the halo around
// a held thumb.
void ColorDialog::Slider::setStops(QList<QColor> stops, QColor press) {
    stops_ = std::move(stops);
    press_ = std::move(press);
    update();
}

// Maps a mouse position to a value. At width 324 the track spans 300 px, so on a 0 to 360 slider x
// = 162 gives 150 / 300 = 0.5 and the value 180. Positions beyond the track clamp to its ends, and
// the span is at least 1 so that a very narrow widget does not divide by zero.
int ColorDialog::Slider::valueAt(int x) const {
    const int span = std::max(1, width() - 2 * kTrackInset);
    const double f = std::clamp(double(x - kTrackInset) / span, 0.0, 1.0);
    return minimum() + int(std::lround(f * (maximum() - minimum())));
}

// The inverse of valueAt: at width 324, value 180 of 360 gives 12 + 150 = 162. Both must use the
// same inset, or the thumb would not sit under the pointer. An empty range puts the thumb at the
// start instead of dividing by zero.
int ColorDialog::Slider::thumbX() const {
    const int span = width() - 2 * kTrackInset;
    const double f = maximum() > minimum() ? double(value() - minimum()) / (maximum() - minimum()) : 0;
    return kTrackInset + int(std::lround(f * span));
}

void ColorDialog::Slider::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(kTrackInset, height() / 2.0 - 4, width() - 2 * kTrackInset, 8);
    QLinearGradient g(track.topLeft(), track.topRight());
    // Seven stops sit at 0, 1/6, 2/6 and so on up to 1. A single stop goes to 0, as the division
    // would otherwise be by zero.
    for (int i = 0; i < stops_.size(); ++i) g.setColorAt(stops_.size() > 1 ? double(i) / (stops_.size() - 1) : 0, stops_[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(track, 4, 4);
    const QPointF centre(thumbX(), height() / 2.0);
    if (isSliderDown()) {
        QColor halo = press_;
        halo.setAlphaF(0.18);
        p.setBrush(halo);
        p.drawEllipse(centre, kThumbRadius + 6, kThumbRadius + 6);
    }
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(centre, kThumbRadius, kThumbRadius);
}

// Replaces QSlider's own handling, so a press anywhere on the track moves the thumb straight there
// instead of by a page step.
void ColorDialog::Slider::mousePressEvent(QMouseEvent *e) {
    setSliderDown(true);
    setValue(valueAt(int(e->position().x())));
    // setValue does not repaint when the value stays the same, as with a press right on the thumb,
    // so the halo needs its own update.
    update();
}

void ColorDialog::Slider::mouseMoveEvent(QMouseEvent *e) {
    if (isSliderDown()) setValue(valueAt(int(e->position().x())));
}

void ColorDialog::Slider::mouseReleaseEvent(QMouseEvent *) {
    setSliderDown(false);
    update();
}

// Starts on the given colour held as HSV, or on black when it is not valid.
ColorDialog::ColorDialog(QColor initial, QWidget *parent)
    : QWidget(parent), _c(initial.isValid() ? initial.toHsv() : QColor(Qt::black).toHsv()) {
    setObjectName(QStringLiteral("color-dialog"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    preview_ = new QLabel;
    preview_->setObjectName(QStringLiteral("color-preview"));
    preview_->setFixedHeight(52);
    preview_->setAlignment(Qt::AlignCenter);
    col->addWidget(preview_);
    auto add = [&](const char *caption, const char *name, int maximum) {
        auto *c = new QLabel(QString::fromLatin1(caption));
        c->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 600; color: #5F6368;"));
        col->addSpacing(6);
        col->addWidget(c);
        auto *s = new Slider(maximum);
        s->setObjectName(QString::fromLatin1(name));
        col->addWidget(s);
        return s;
    };
    h_ = add("H", "color-h", 360);
    s_ = add("S", "color-s", kSteps);
    v_ = add("V", "color-v", kSteps);
    const double hue = std::max(0.0, double(_c.hsvHueF()));  // achromatic colours have no hue: 0
    // The sliders are set before their signals are connected. Otherwise each setValue would write
    // its rounded step back into _c, and confirming without a change could return a slightly
    // different colour.
    h_->setValue(int(std::lround(hue * 360)));
    s_->setValue(int(std::lround(_c.hsvSaturationF() * kSteps)));
    v_->setValue(int(std::lround(_c.valueF() * kSteps)));
    // Each slider replaces its own component only; a grey has no hue of its own, the slider's stands.
    auto hueOf = [this] { return _c.hsvHueF() < 0 ? float(h_->value() % 360) / 360.0f : _c.hsvHueF(); };
    // The hue slider runs to 360, but 360 % 360 is 0, so both ends give red. The other components
    // are taken from _c and not from their sliders, which hold rounded steps.
    connect(h_, &QSlider::valueChanged, this, [this](int v) {
        _c = QColor::fromHsvF(float(std::clamp(v, 0, 360) % 360) / 360.0f, _c.hsvSaturationF(), _c.valueF(), _c.alphaF());
        sync();
    });
    // When _c is grey its hue reads as -1, so hueOf takes the hue slider instead. With that slider
    // at 210, raising the saturation from 0 gives hue 210 / 360, about 0.583.
    connect(s_, &QSlider::valueChanged, this, [this, hueOf](int v) {
        _c = QColor::fromHsvF(hueOf(), float(v) / kSteps, _c.valueF(), _c.alphaF());
        sync();
    });
    connect(v_, &QSlider::valueChanged, this, [this, hueOf](int v) {
        _c = QColor::fromHsvF(hueOf(), _c.hsvSaturationF(), float(v) / kSteps, _c.alphaF());
        sync();
    });
    sync();
}

// Any letter other than 'h' or 's' gives the value slider.
ColorDialog::Slider *ColorDialog::slider(char which) const { return which == 'h' ? h_ : which == 's' ? s_ : v_; }

// Redraws the preview and the three tracks from _c. It must run after each change, since moving
// one slider alters the tracks of the others: a new hue recolours the saturation and value tracks.
void ColorDialog::sync() {
    const QString text = hex(_c);
    QColor line(0xDA, 0xDC, 0xE0);
    if (const auto t = appearanceTokens(this)) line = t->line;
    preview_->setText(text);
    preview_->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: 700; font-size: 15px; "
                                           "border: 1px solid %2; border-radius: 12px;")
                                .arg(_c.toRgb().name(QColor::HexArgb), line.name()));
    // Uses the same fallback as the sliders' handlers, so for a grey the saturation track already
    // shows the hue that raising it would give.
    const double h = _c.hsvHueF() < 0 ? (h_->value() % 360) / 360.0 : _c.hsvHueF();
    QList<QColor> hues;
    // The last stop returns to hue 0, so the track ends in red as it begins. Blue, 240, is the
    // fifth of seven stops and lies at 4/6 of the track.
    for (int d : {0, 60, 120, 180, 240, 300, 0}) hues << QColor::fromHsvF(float(d / 360.0), 1, 1);
    h_->setStops(hues, _c);
    s_->setStops({QColor::fromHsvF(float(h), 0, _c.valueF()), QColor::fromHsvF(float(h), 1, _c.valueF())}, _c);
    v_->setStops({QColor::fromHsvF(float(h), _c.hsvSaturationF(), 0), QColor::fromHsvF(float(h), _c.hsvSaturationF(), 1)}, _c);
}

// Shows the dialog and returns the confirmed colour, or none when it was cancelled. The sliders
// sit in a scroll area whose minimum height is at most 320, so the dialog can be smaller than its
// content.
QCoro::Task<std::optional<QColor>> ColorDialog::ask(QWidget *context, QColor initial) {
    const L l = L::of(context);
    QDialog *dialog = kitDialog(context, l.t("app_accent_custom"), QStringLiteral("color-dialog-window"));
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(24, 20, 24, 12);
    auto *head = new QLabel(l.t("app_accent_custom"));
    head->setObjectName(QStringLiteral("color-title"));
    head->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    outer->addWidget(head);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new ColorDialog(initial);
    scroll->setWidget(body);
    scroll->setMinimumWidth(300);
    scroll->setMinimumHeight(std::min(body->sizeHint().height(), 320));
    outer->addWidget(scroll, 1);
    const DialogButtons buttons = addDialogButtons(dialog, outer, l.t("cancel"), l.t("confirm"), QStringLiteral("color"));
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    std::optional<QColor> chosen;
    // The colour is read while accepted is being sent, when body still exists, because the dialog
    // may be gone once runDialog returns. toRgb hands callers an RGB colour instead of the HSV one
    // used inside.
    QObject::connect(dialog, &QDialog::accepted, body, [&chosen, body] { chosen = body->colour().toRgb(); });
    const bool ok = co_await runDialog(dialog);
    if (!ok) co_return std::nullopt;
    co_return chosen;
}

// ---- the page

const std::array<QRgb, 8> &AppearancePage::presets() {
    // Each entry is 0xAARRGGBB with alpha FF. rebuild compares the full rgba() value, so an accent
    // with the same red, green and blue but another alpha marks no swatch.
    static const std::array<QRgb, 8> all{0xFF1A73E8, 0xFF188038, 0xFFE37400, 0xFFD93025,
                                         0xFF9334E6, 0xFF12B5CB, 0xFFE52592, 0xFF5F6368};
    return all;
}

AppearancePage::AppearancePage(QPointer<SettingsCtl> ctl, QWidget *parent)
    : rows::SubPage(QStringLiteral("settings-appearance"), QString(), {},
                    [this] { framework::detach(_save(), QStringLiteral("mail appearance")); }, parent),
      ctl_(std::move(ctl)) {
    const auto &theme = AppState::I().theme();
    // A missing or unknown stored theme is shown as "system", so one of the three theme chips is
    // marked in every case. The density is read in the same way below, with "comfortable" for
    // whatever is not "compact".
    _theme = theme && (*theme == QLatin1String("light") || *theme == QLatin1String("dark")) ? *theme : QStringLiteral("system");
    _accent = AppState::I().accent();
    const Settings s = ctl_ && ctl_->settings() ? *ctl_->settings() : Settings{};
    _density = s.appearanceDensity == QLatin1String("compact") ? QStringLiteral("compact") : QStringLiteral("comfortable");
    _single = s.singleInbox;
}

void AppearancePage::localise(const L &l) {
    rows::SubPage::localise(l);
    setTitle(l.t("set_tab_aparencia"));
    // rebuild does nothing until this flag is set, so it must be set before the call.
    localised_ = true;
    rebuild();
}

QColor AppearancePage::shownAccent() const { return _accent ? *_accent : AppState::I().brand().accent; }

// Replaces content_ with a new tree made from the members. It often runs from a tap on a chip or
// swatch inside the old tree, so that sender is itself among the widgets being replaced.
void AppearancePage::rebuild() {
    if (!localised_) return;
    const L l = L::of(this);
    if (content_) {
        column()->removeWidget(content_);
        rows::discard(content_);
    }
    content_ = new QWidget;
    auto *col = new QVBoxLayout(content_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QPointer<AppearancePage> self(this);
    // Turns a page coroutine into a tap handler. The handler holds a QPointer, so a tap that
    // arrives after the page has gone does nothing.
    auto run = [self](auto make) {
        return [self, make] {
            if (self) framework::detach(make(self.data()), QStringLiteral("mail appearance"));
        };
    };
    col->addWidget(rows::label(l.t("set_theme"), 8));
    QList<QWidget *> themes;
    for (const auto &[mode, key] : {std::pair{"light", "set_theme_light"}, std::pair{"dark", "set_theme_dark"},
                                    std::pair{"system", "app_theme_system"}}) {
        const QString m = QString::fromLatin1(mode);
        themes << appearanceChip(QStringLiteral("appearance-theme-") + m, l.t(key), {}, _theme == m,
                       run([m](AppearancePage *p) { return p->_setTheme(m); }));
    }
    col->addWidget(appearanceFlow(QStringLiteral("appearance-themes"), themes, 8));
    col->addWidget(rows::label(l.t("set_accent"), 18));
    col->addWidget(rows::hint(l.t("set_accent_hint"), 4));
    QList<QWidget *> swatches;
    for (size_t i = 0; i < presets().size(); ++i) {
        const QColor c = QColor::fromRgba(presets()[i]);
        // With no accent chosen the first test fails, so no swatch is marked and the brand chip
        // below is marked instead.
        auto *s = new Swatch(c, _accent && _accent->rgba() == c.rgba(), false, run([c](AppearancePage *p) { return p->_setAccent(c); }));
        s->setObjectName(QStringLiteral("appearance-swatch-%1").arg(i));
        swatches << s;
    }
    // Passes false for selected, so a custom accent does not get the thick ring; the swatch shows
    // it by its fill, and the custom chip below adds its code.
    auto *custom = new Swatch(shownAccent(), false, true, run([](AppearancePage *p) { return p->_custom(); }));
    custom->setObjectName(QStringLiteral("appearance-swatch-custom"));
    swatches << custom;
    col->addWidget(appearanceFlow(QStringLiteral("appearance-swatches"), swatches, 8));
    QList<QWidget *> accents;
    accents << appearanceChip(QStringLiteral("appearance-brand"), l.t("app_accent_brand"), {}, !_accent,
                    run([](AppearancePage *p) { return p->_setAccent(std::nullopt); }));
    accents << appearanceChip(QStringLiteral("appearance-custom"), l.t("app_accent_custom") + QStringLiteral(" · ") + hex(shownAccent()),
                    QStringLiteral("edit"), false, run([](AppearancePage *p) { return p->_custom(); }));
    col->addWidget(appearanceFlow(QStringLiteral("appearance-accents"), accents, 8));
    auto *density = new rows::PickerField(
        l.t("set_dens_list"), _density,
        {{QStringLiteral("comfortable"), l.t("set_dens_comfortable")}, {QStringLiteral("compact"), l.t("set_dens_compact")}},
        [self](const QVariant &v) {
            if (!self) return;
            // Kept in the page alone until _save sends it, unlike the theme and accent, which go
            // to AppState at once. The single-inbox switch works the same way.
            self->_density = v.toString();
            self->rebuild();
        },
        18);
    density->setObjectName(QStringLiteral("appearance-density"));
    col->addWidget(density);
    col->addWidget(rows::label(l.t("set_inbox_layout"), 18));
    auto *single = new rows::SwitchRow(_single, l.t("set_single_inbox"), l.t("set_single_inbox_hint"), [self](bool on) {
        if (!self) return;
        self->_single = on;
        self->rebuild();
    });
    single->setObjectName(QStringLiteral("appearance-single"));
    auto *gap = new QWidget;
    auto *gapCol = new QVBoxLayout(gap);
    gapCol->setContentsMargins(0, 8, 0, 0);
    gapCol->addWidget(single);
    col->addWidget(gap);
    col->addWidget(rows::label(l.t("set_skins"), 18));
    auto *skins = new QWidget;
    skins->setObjectName(QStringLiteral("appearance-skins"));
    auto *line = new QHBoxLayout(skins);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(8);
    line->addWidget(rows::pill(l.t("soon"), QColor(0xFF, 0xF3, 0xCD), QColor(0x7A, 0x5B, 0x00), QColor(0xFF, 0xE0, 0x82)));
    const QString names = QStringList{l.t("skin_default"), l.t("skin_compact"), l.t("skin_contrast"), l.t("skin_graphite")}.join(QStringLiteral(" · "));
    auto *muted = rows::plainLabel(names, QStringLiteral("appearance-skin-names"), QStringLiteral("font-size: 13px; color: #5F6368;"));
    line->addWidget(muted, 1);
    col->addWidget(skins);
    // Position 0 keeps the content above whatever else the column holds, however often it is
    // rebuilt.
    column()->insertWidget(0, content_);
}

// The two defaults are written differently: for "system" the theme key is left out, while the
// brand's accent is sent as an empty string. Compact density, dark theme and accent #d93025 give
// density "compact", theme "dark" and accent "#d93025" inside appearance, with singleInbox beside
// it.
Json AppearancePage::patch() const {
    Json appearance{{"density", _density.toStdString()}};
    if (_theme != QLatin1String("system")) appearance["theme"] = _theme.toStdString();
    appearance["accent"] = _accent ? hex(*_accent).toStdString() : std::string();
    return Json{{"appearance", appearance}, {"singleInbox", _single}};
}

// Shows the choice first and then hands it to AppState, so the chips do not wait for it. mode must
// be a copy, since rebuild replaces the chip whose handler passed it in and it is used again
// afterwards.
QCoro::Task<void> AppearancePage::_setTheme(QString mode) {
    _theme = mode;
    rebuild();
    // "system" is handed over as no value, which the constructor reads back as "system".
    auto setting = AppState::I().setTheme(mode == QLatin1String("system") ? std::nullopt : std::optional<QString>(mode));
    co_await std::move(setting);
}

QCoro::Task<void> AppearancePage::_setAccent(std::optional<QColor> colour) {
    if (colour && !colour->isValid()) colour.reset();  // what is no colour stands for the brand's
    _accent = colour;
    rebuild();
    auto setting = AppState::I().setAccent(colour);
    co_await std::move(setting);
}

QCoro::Task<void> AppearancePage::_custom() {
    QPointer<AppearancePage> self(this);
    // The dialog opens on the chosen accent, else on the theme's accent, and on this fixed blue
    // only when the theme lookup fails.
    QColor initial = _accent ? *_accent : QColor(0x0D6EFD);
    if (!_accent)
        if (const auto t = appearanceTokens(this)) initial = t->accent;
    auto asking = ColorDialog::ask(this, initial);
    const std::optional<QColor> chosen = co_await std::move(asking);
    // A cancelled dialog leaves the accent as it was. The page is checked as well, because it may
    // have closed while the dialog was open.
    if (!self || !chosen) co_return;
    auto setting = _setAccent(*chosen);
    co_await std::move(setting);
}

// Does nothing while a save is running or once the controller has gone, so a second tap does not
// send the patch twice.
QCoro::Task<void> AppearancePage::_save() {
    if (busy() || !ctl_) co_return;
    QPointer<AppearancePage> self(this);
    setBusy(true);
    // The patch is built before the wait, so a choice changed while it is being sent is not part
    // of it and goes with the next save.
    auto submitting = SettingsScreen::submit(this, ctl_, patch(), true);
    co_await std::move(submitting);
    // After the wait the page may have closed, so the busy state is cleared through the pointer
    // check.
    if (self) setBusy(false);
}

} // namespace ormail_kit
