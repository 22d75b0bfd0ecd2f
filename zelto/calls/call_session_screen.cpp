/*
 * Draws the in-call screen and the sheet that chooses the audio output. The controller's
 * observables for the call, the engine, the media, muting and the audio routes lead to rebuild(),
 * which works out phase, video layers and palette with the free functions here and fits the child
 * widgets to them. Taps go the other way, to the controller, and their effect comes back through
 * the observables; only the camera switch is remembered by the screen itself. A timer also calls
 * rebuild() to keep the duration running.
 */
#include "zelto/calls/call_session_screen.h"

#include "framework/task.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"
#include "zelto_calls/zelto_calls.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

// Works on a copy, so the caller's colour stays as it was. The opacity replaces the alpha the
// colour had; it is not multiplied with it.
QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(opacity);
    return c;
}

// Blends each channel, alpha included, from `a` at t = 0 to `b` at t = 1. t is not clamped, so
// callers keep it between 0 and 1.
QColor mix(const QColor &a, const QColor &b, double t) {
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

const QColor kSurface(0x0F, 0x17, 0x2A);  // the base surface of the call screens
const QColor kEndFill(0xDC, 0x26, 0x26);

// Pads to two digits and never cuts: 5 gives "05" and 123 stays "123".
QString pad2(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Draws `text` with every digit in a cell of the widest digit's advance, so
// a running duration does not jitter. Answers the width taken.
int drawTabular(QPainter *p, const QFont &font, int x, int baseline, const QString &text) {
    const QFontMetrics fm(font);
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c) digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
    int at = x;
    for (const QChar ch : text) {
        const int advance = ch.isDigit() ? digit : fm.horizontalAdvance(ch);
        // Without a painter the text is only measured, so the size hint gets the very width that
        // painting will take.
        if (p) {
            // Centres a narrow digit in its cell: with a cell of 10 and an advance of 6 it starts
            // 2 pixels in. Other characters keep their own advance.
            const int offset = ch.isDigit() ? (digit - fm.horizontalAdvance(ch)) / 2 : 0;
            p->drawText(at + offset, baseline, QString(ch));
        }
        at += advance;
    }
    return at - x;
}

// Lays its children out in centred rows, `gap` between them and between rows.
class WrapRow : public QWidget {
public:
    static constexpr int kGap = 16;
    explicit WrapRow(QWidget *parent = nullptr) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height follows from the width, because a narrow widget wraps its items into more
        // rows.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Takes the widget over as a child. It must be shown explicitly, as a widget given a new
    // parent is hidden until then, and the grown size hint has to reach the parent's layout before
    // the items are placed.
    void add(QWidget *w) {
        w->setParent(this);
        items_.push_back(w);
        w->show();
        updateGeometry();
        place();
    }
    // Deletes the widgets at once, so pointers to them kept elsewhere are invalid afterwards;
    // buildControls() resets its own right after this call.
    void clear() {
        for (QWidget *w : items_) delete w;
        items_.clear();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget *item : items_) w += item->sizeHint().width() + (w ? kGap : 0);
        return {w, arrange(w, false)};
    }
    // A minimum width of 0 lets the parent squeeze the widget until it wraps, while the minimum
    // height still has room for every row at the present width. Without a width yet, that of a
    // single row is used.
    QSize minimumSizeHint() const override { return {0, arrange(width() > 0 ? width() : sizeHint().width(), false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *e) override {
        // A button that changed its size (a new font, caption) asks for this.
        if (e->type() == QEvent::LayoutRequest) {
            // No QLayout manages these items, so the widget itself passes the new size on to its
            // parent and moves the items.
            updateGeometry();
            place();
        }
        return QWidget::event(e);
    }

private:
    void place() { arrange(width(), true); }
    // Fills rows greedily and answers the total height; with `move` it also sets the geometry, so
    // measuring and placing follow the same rules. Three items of 60 in a width of 140: the first
    // two take 60 + 16 + 60 = 136, the third would need 212 and opens a second row.
    int arrange(int width, bool move) const {
        std::vector<std::vector<QWidget *>> rows(1);
        int used = 0;
        for (QWidget *item : items_) {
            const int w = item->sizeHint().width();
            // Only a row that already holds something is closed, so an item wider than the whole
            // width still gets a row of its own.
            if (!rows.back().empty() && used + kGap + w > width) {
                rows.emplace_back();
                used = 0;
            }
            used += (rows.back().empty() ? 0 : kGap) + w;
            rows.back().push_back(item);
        }
        int y = 0;
        for (const auto &row : rows) {
            if (row.empty()) continue;
            int rowWidth = 0, rowHeight = 0;
            for (QWidget *item : row) {
                rowWidth += item->sizeHint().width() + (rowWidth ? kGap : 0);
                rowHeight = std::max(rowHeight, item->sizeHint().height());
            }
            // A row wider than the widget starts at the left edge and runs off on the right,
            // instead of losing both ends.
            int x = std::max(0, (width - rowWidth) / 2);
            for (QWidget *item : row) {
                if (move) item->setGeometry(x, y, item->sizeHint().width(), item->sizeHint().height());
                x += item->sizeHint().width() + kGap;
            }
            y += rowHeight + kGap;
        }
        // Takes back the gap added after the last row. Without items y is 0, and the maximum turns
        // -16 into 0.
        return std::max(0, y - kGap);
    }
    std::vector<QWidget *> items_;
};

// A black veil over a video layer that lets every touch through.
class Veil : public QWidget {
public:
    Veil(double opacity, QWidget *parent) : QWidget(parent), opacity_(opacity) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Turns the opacity into an alpha of 0 to 255: 0.18 gives 45.9, rounded to 46, and 0.32 gives
    // 81.6, rounded to 82.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, int(std::round(opacity_ * 255)))); }

private:
    double opacity_;
};

// A picture filling its parent with a veil over it.
QWidget *videoLayer(bool local, double veil, const QString &name, QWidget *parent) {
    auto *layer = new QWidget(parent);
    layer->setObjectName(name);
    auto *box = new QVBoxLayout(layer);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(zelto_calls::ZeltoCalls::videoView(local, layer));
    // The veil stays out of the layout, which would put it below the picture instead of over it.
    // placeLayers() finds it by the ending "-veil" and sizes it, so the ending has to be the same
    // in both places.
    auto *v = new Veil(veil, layer);
    v->setObjectName(name + QStringLiteral("-veil"));
    v->raise();
    return layer;
}

} // namespace

// ---- palette, phase and decisions

const CallPalette &CallPalette::dark() {
    // Each palette is one static object. rebuild() tells a change of palette by the address, so
    // this function and light() must keep answering a reference to the same object.
    static const CallPalette p{kSurface,
                               kSurface,
                               Qt::white,
                               withOpacity(Qt::white, 0.85),
                               QColor(0x6E, 0xE7, 0xB7),
                               withOpacity(Qt::white, 0.12),
                               Qt::white,
                               Qt::white,
                               kSurface};
    return p;
}

const CallPalette &CallPalette::light() {
    // The values go in by position, so a field added or moved in the struct has to be followed
    // here and in dark().
    static const CallPalette p{QColor(0xE8, 0xF8, 0xEE),
                               QColor(0xCD, 0xEF, 0xDA),
                               kSurface,
                               QColor(0x33, 0x41, 0x55),
                               QColor(0x15, 0x80, 0x3D),
                               withOpacity(kSurface, 0.10),
                               kSurface,
                               kSurface,
                               Qt::white};
    return p;
}

// The connection time decides first. Until it is set the call is being set up, and `answered`
// outweighs `delivered`, so a call with both reads as connecting. Afterwards neither counts, and
// only the reconnecting flag tells the two remaining phases apart.
CallPhase callPhase(const ActiveCallSession &call, const CallMediaState &media) {
    if (!media.connectedAt) {
        if (call.answered) return CallPhase::connecting;
        return call.delivered ? CallPhase::ringing : CallPhase::calling;
    }
    return media.reconnecting ? CallPhase::reconnecting : CallPhase::active;
}

// Whole seconds between the two times; a start later than now, as after the clock was set back,
// counts as 0. Hours appear from 3600 seconds on and are not padded: 65 seconds give "01:05" and
// 3725 give "1:02:05".
QString callDuration(const QDateTime &connectedAt, const QDateTime &now) {
    const qint64 seconds = std::max<qint64>(0, connectedAt.secsTo(now));
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, sec = seconds % 60;
    if (h == 0) return pad2(m) + u':' + pad2(sec);
    return QString::number(h) + u':' + pad2(m) + u':' + pad2(sec);
}

// Hands both labels back through the reference parameters, so the caller can set their text and
// colour later. The stretches at the two ends keep the pair centred.
void addCallHeaderRow(QBoxLayout *column, QWidget *parent, QLabel *&icon, QLabel *&text, const QString &iconName,
                      const QString &textName) {
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    icon = new QLabel(parent);
    icon->setObjectName(iconName);
    icon->setFont(materialFont(16));
    row->addWidget(icon);
    text = new QLabel(parent);
    text->setObjectName(textName);
    QFont font;
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    text->setFont(font);
    row->addWidget(text);
    row->addStretch(1);
    column->addLayout(row);
}

// Lets a long name wrap but sets no limit to its lines; the session screen does that in rebuild().
QLabel *addCallNameLabel(QBoxLayout *column, QWidget *parent, const QString &objectName) {
    auto *name = new QLabel(parent);
    name->setObjectName(objectName);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setWordWrap(true);
    QFont font;
    font.setPixelSize(30);
    font.setBold(true);
    name->setFont(font);
    column->addWidget(name);
    return name;
}

// The duration is used in the active phase only, so it may be empty in the others. The return
// after the switch serves a value outside the enum.
QString callStatusText(CallPhase phase, const QString &duration) {
    switch (phase) {
    case CallPhase::calling:
        return s(QStringLiteral("call_calling"));
    case CallPhase::ringing:
        return zelto::tr("Tocando…", "呼び出し中…", "Ringing…");
    case CallPhase::connecting:
        return s(QStringLiteral("call_connecting"));
    case CallPhase::active:
        return duration;
    case CallPhase::reconnecting:
        return zelto::tr("Reconectando…", "再接続中…", "Reconnecting…");
    }
    return {};
}

// The remote picture has priority: without it the user's own picture fills the screen, with it
// that picture moves to the small window, so localFull and pictureInPicture are never both true. A
// voice call or a missing engine leaves these flags false. The engine is read only behind `video`,
// which includes the test that it has a value.
CallVideoLayers callVideoLayers(const ActiveCallSession &call, const std::optional<CallEngineState> &engine,
                                bool cameraEnabled) {
    CallVideoLayers l;
    const bool video = call.video() && engine.has_value();
    l.remoteShown = video && engine->remoteVideo;
    l.localAvailable = video && cameraEnabled && engine->localVideo;
    l.localFull = l.localAvailable && !l.remoteShown;
    l.pictureInPicture = l.remoteShown && l.localAvailable;
    return l;
}

// Light is for an active call without a picture filling the screen. A drop into reconnecting
// therefore turns the screen dark until the media is back.
const CallPalette &callPalette(CallPhase phase, const CallVideoLayers &layers) {
    return phase == CallPhase::active && !layers.videoFills() ? CallPalette::light() : CallPalette::dark();
}

// The order counts. Earpiece and speaker get fixed words even if the route has a name; for the
// others the device's name comes before the general word. A nameless route of an unknown type
// shows its raw type.
QString audioRouteLabel(const CallAudioRoute &route) {
    if (route.type == u"earpiece") return zelto::tr("Telefone", "受話口", "Phone");
    if (route.type == u"speaker") return zelto::tr("Alto-falante", "スピーカー", "Speaker");
    if (!route.name.isEmpty()) return route.name;
    if (route.type == u"bluetooth") return QStringLiteral("Bluetooth");
    if (route.type == u"wired") return zelto::tr("Fone com fio", "有線イヤホン", "Wired headphones");
    return route.type;
}

// The kind of device is added only when the label already shows its name; a nameless Bluetooth
// route would otherwise say "Bluetooth" twice. The earpiece is asked first, so it gets its hint
// with or without a name.
QString audioRouteSubtitle(const CallAudioRoute &route) {
    if (route.type == u"earpiece") return zelto::tr("No ouvido, como uma ligação", "耳に当てて通話", "Hold to your ear");
    if (route.name.isEmpty()) return {};
    if (route.type == u"bluetooth") return QStringLiteral("Bluetooth");
    if (route.type == u"wired") return zelto::tr("Fone com fio", "有線イヤホン", "Wired headphones");
    return {};
}

// The result is a name that the icon font draws as a symbol, so it must be painted with
// materialFont(). An unknown or empty kind gives the loudspeaker.
QString audioRouteIcon(const QString &kind) {
    if (kind == u"earpiece") return QStringLiteral("hearing");
    if (kind == u"bluetooth") return QStringLiteral("bluetooth");
    if (kind == u"wired") return QStringLiteral("headphones");
    return QStringLiteral("volume_up");
}

namespace {
QString audioOutputText() { return zelto::tr("Saída de áudio", "音声出力", "Audio output"); }
} // namespace

CallAudioButton callAudioButton(const std::optional<CallAudioRoutes> &routes) {
    const QList<CallAudioRoute> list = routes ? routes->routes : QList<CallAudioRoute>{};
    std::optional<QString> current = routes ? routes->current : std::nullopt;
    if (!current && !list.isEmpty()) current = list.first().id;
    const bool hasEarpiece = std::any_of(list.begin(), list.end(), [](const auto &r) { return r.type == u"earpiece"; });
    CallAudioButton b;
    // Lit when the sound is not at its usual place: the earpiece where there is one, otherwise the
    // speaker. An optional without a value differs from any string, so the button is also lit
    // while no route is known.
    b.active = hasEarpiece ? current != QStringLiteral("earpiece") : current != QStringLiteral("speaker");
    b.icon = audioRouteIcon(current.value_or(QString()));
    QString label;
    if (list.isEmpty()) {
        label = zelto::tr("Carregando…", "読み込み中…", "Loading…");
    } else {
        // A current id that is not in the list takes the first route's label; the list has at
        // least one entry here.
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto &r) { return r.id == current; });
        label = audioRouteLabel(it != list.end() ? *it : list.first());
    }
    b.accessibleLabel = audioOutputText() + QStringLiteral(": ") + label;
    return b;
}

// ---- the round button

CallRoundButton::CallRoundButton(Fields fields, QWidget *parent) : QWidget(parent), fields_(std::move(fields)) {
    // Focus by click and by Tab is what brings key presses to keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refreshAccessibility();
}

// Returns early when nothing changes, as the other setters of the look do: rebuild() calls them on
// every tick of a running call, and an unchanged button needs no repaint.
void CallRoundButton::setIcon(const QString &icon) {
    if (icon == fields_.icon) return;
    fields_.icon = icon;
    update();
}

void CallRoundButton::setActive(bool active) {
    if (active == fields_.active) return;
    fields_.active = active;
    update();
}

void CallRoundButton::setPalette(const CallPalette &palette) {
    if (palette == fields_.palette) return;
    fields_.palette = palette;
    update();
}

// Replaces the palette's secondary colour for the caption and the focus ring; nullopt gives the
// palette's colour back.
void CallRoundButton::setCaptionColor(std::optional<QColor> color) {
    if (color == captionColor_) return;
    captionColor_ = color;
    update();
}

QColor CallRoundButton::captionColor() const { return captionColor_.value_or(fields_.palette.secondary); }

// Does not repaint, as the label is not drawn. With an empty label the caption becomes the
// accessible name.
void CallRoundButton::setAccessibleLabel(const QString &label) {
    fields_.accessibleLabel = label;
    refreshAccessibility();
}

void CallRoundButton::refreshAccessibility() {
    setAccessibleName(fields_.accessibleLabel.isEmpty() ? fields_.caption : fields_.accessibleLabel);
    setAccessibleDescription(QStringLiteral("button"));
}

// A fixed fill outweighs the palette and the active state; iconColor() then answers white,
// whatever the palette says.
QColor CallRoundButton::fillColor() const {
    if (fields_.fill) return *fields_.fill;
    return fields_.active ? fields_.palette.activeFill : fields_.palette.idleFill;
}

QColor CallRoundButton::iconColor() const {
    if (fields_.fill) return Qt::white;
    return fields_.active ? fields_.palette.activeIcon : fields_.palette.idleIcon;
}

namespace {
// On the widget's own font: a painter takes the family it lacks from the
// widget, so measuring on any other font cuts captions short.
QFont captionFont(const QFont &base) {
    QFont f = base;
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}
constexpr int kCaptionGap = 10;
constexpr int kMaxCaptionWidth = 112;
constexpr int kCaptionSlack = 4;
} // namespace

// The width follows the caption within limits: with a circle of 60, a caption of 80 gives 84, and
// one of 150 gives 112 and is cut with an ellipsis when drawn. A short caption leaves the circle's
// own width.
QSize CallRoundButton::sizeHint() const {
    const QFontMetrics fm(captionFont(font()));
    const int d = int(std::ceil(fields_.diameter));
    // A little slack: eliding measures the shaped text, which may come out a
    // pixel wider than its advance.
    const int w = std::max(d, std::min(kMaxCaptionWidth, fm.horizontalAdvance(fields_.caption) + kCaptionSlack));
    return {w, d + kCaptionGap + fm.height()};
}

QString CallRoundButton::shownCaption() const {
    return QFontMetrics(captionFont(font())).elidedText(fields_.caption, Qt::ElideRight, width());
}

// The circle stands at the top and is centred across: in a width of 112, a circle of 60 starts at
// x = 26. The room below it belongs to the caption.
QRect CallRoundButton::circleRect() const {
    const int d = int(std::ceil(fields_.diameter));
    return {(width() - d) / 2, 0, d, d};
}

void CallRoundButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect circle = circleRect();
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawEllipse(circle);
    if (pressed_) {
        // Tints the circle with the icon's colour instead of choosing another fill, so a press
        // shows on every palette and on a fixed fill too.
        p.setBrush(withOpacity(iconColor(), 0.18));
        p.drawEllipse(circle);
    }
    p.setPen(iconColor());
    p.setFont(materialFont(fields_.diameter * 0.4));
    p.drawText(circle, Qt::AlignCenter, fields_.icon);
    p.setPen(captionColor());
    p.setFont(captionFont(font()));
    const QFontMetrics fm(p.font());
    // QRect::bottom() is the last row inside the rectangle, hence the 1: for a circle of 60 the
    // caption starts at 59 + 1 + 10 = 70, the same distance that sizeHint() counts.
    const QRect caption(0, circle.bottom() + 1 + kCaptionGap, width(), fm.height());
    p.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, shownCaption());
    if (hasFocus()) {
        p.setPen(QPen(withOpacity(captionColor(), 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(circle).adjusted(-2, -2, 2, 2));
    }
}

void CallRoundButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
}

void CallRoundButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    update();
    // A release outside the button does nothing, so a press can be taken back by dragging away.
    if (rect().contains(event->position().toPoint()) && fields_.onTap) {
        // The action may close the screen that holds this button.
        const auto tap = fields_.onTap;
        tap();
    }
}

void CallRoundButton::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        fields_.onTap) {
        // Copied as in the mouse handler: the action may delete this button, and the stored
        // function with it.
        const auto tap = fields_.onTap;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the status line

namespace {
constexpr int kStatusDot = 8;
constexpr int kStatusSpinner = 12;
constexpr int kMarkGap = 8;
constexpr int kPillX = 14;
constexpr int kPillY = 6;
constexpr framework::Duration kSpinStep{50};
} // namespace

CallStatusLine::CallStatusLine(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("call-status-line"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    spinner_.setCallback([this] {
        // Steps of 30 degrees every 50 ms make a full turn in 12 steps, or 600 ms; the remainder
        // keeps the angle below 360.
        spin_ = (spin_ + 30) % 360;
        update();
    });
}

// Measuring and painting both take the font from here, so the size hint fits the drawn text. The
// font depends on the phase, which is why setState() treats a new phase as a new size.
QFont CallStatusLine::textFont() const {
    QFont f;
    if (phase_ == CallPhase::active) {
        f.setPixelSize(17);
        f.setBold(true);
    } else {
        f.setPixelSize(15);
        f.setWeight(QFont::Medium);
    }
    return f;
}

void CallStatusLine::setState(const QString &text, CallPhase phase, const CallPalette &palette, bool overVideo) {
    // Comparing the number of characters is enough for a running duration, as all digits are
    // equally wide: from 01:05 to 01:06 the size stays, from 59:59 to 1:00:00 it grows. Other
    // texts change together with the phase.
    const bool resized = text.size() != text_.size() || phase != phase_ || overVideo != overVideo_;
    text_ = text;
    phase_ = phase;
    palette_ = palette;
    overVideo_ = overVideo;
    if (phase == CallPhase::reconnecting) {
        // Started only when idle, so repeated calls in this phase do not restart the running
        // timer.
        if (!spinner_.isActive()) spinner_.start(kSpinStep, true);
    } else {
        spinner_.stop();
    }
    setAccessibleName(text);
    if (resized) updateGeometry();
    update();
}

// Over a picture the pill gives the text a ground of its own: green in the active phase, otherwise
// black with an alpha of 138, from 0.54 * 255 = 137.7.
QColor CallStatusLine::pillColor() const {
    if (!overVideo_) return Qt::transparent;
    return phase_ == CallPhase::active ? QColor(0x05, 0x96, 0x69) : QColor(0, 0, 0, int(std::round(0.54 * 255)));
}

// Has to count what paintEvent() draws: the text, 16 pixels for the dot and its gap or 20 for the
// spinner and its gap, and over video 28 in width and 12 in height for the pill's padding. A
// change to one needs the same change to the other.
QSize CallStatusLine::sizeHint() const {
    const QFontMetrics fm(textFont());
    int w = drawTabular(nullptr, textFont(), 0, 0, text_);
    if (phase_ == CallPhase::active) w += kStatusDot + kMarkGap;
    if (phase_ == CallPhase::reconnecting) w += kStatusSpinner + kMarkGap;
    int h = std::max(fm.height(), kStatusSpinner);
    if (overVideo_) {
        w += 2 * kPillX;
        h += 2 * kPillY;
    }
    return {w, h};
}

void CallStatusLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSize want = sizeHint();
    QRect box(QPoint((width() - want.width()) / 2, (height() - want.height()) / 2), want);
    if (overVideo_) {
        p.setPen(Qt::NoPen);
        p.setBrush(pillColor());
        p.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
        box.adjust(kPillX, kPillY, -kPillX, -kPillY);
    }
    const bool active = phase_ == CallPhase::active;
    const QColor color = active ? (overVideo_ ? QColor(Qt::white) : palette_.accent) : palette_.secondary;
    int x = box.left();
    const int mid = box.center().y();
    if (active) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRect(x, mid - kStatusDot / 2, kStatusDot, kStatusDot));
        x += kStatusDot + kMarkGap;
    } else if (phase_ == CallPhase::reconnecting) {
        p.setPen(QPen(palette_.secondary, 1.6));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts anticlockwise in sixteenths of a degree, so the negative start makes
        // the arc of 270 degrees turn clockwise. The inset of 0.8 is half the pen's width and
        // keeps the stroke within the 12 pixels.
        p.drawArc(QRectF(x + 0.8, mid - kStatusSpinner / 2.0 + 0.8, kStatusSpinner - 1.6, kStatusSpinner - 1.6), -spin_ * 16, 270 * 16);
        x += kStatusSpinner + kMarkGap;
    }
    const QFont font = textFont();
    p.setFont(font);
    p.setPen(color);
    const QFontMetrics fm(font);
    // drawText() wants the baseline. Half the difference of ascent and descent below the middle
    // centres the text: with 14 and 4 the baseline lies 5 pixels under it.
    drawTabular(&p, font, x, mid + (fm.ascent() - fm.descent()) / 2, text_);
}

// ---- the screen

CallSessionScreen::CallSessionScreen(QWidget *parent)
    : QWidget(parent), calls_(CallController::I()), fade_([this](double) { update(); }) {
    setObjectName(QStringLiteral("call-session-screen"));
    const auto &active = calls_.active().value();
    cameraEnabled_ = active && active->video();
    // The fade stands at its end while no palette change is under way, so the background shows
    // palette_ alone.
    fade_.jumpTo(1);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("call-session-content"));
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    addCallHeaderRow(column, content_, headerIcon_, header_, QStringLiteral("call-session-header-icon"),
                     QStringLiteral("call-session-header"));
    column->addSpacing(14);
    name_ = addCallNameLabel(column, content_, QStringLiteral("call-session-name"));
    column->addSpacing(10);

    status_ = new CallStatusLine(content_);
    column->addWidget(status_, 0, Qt::AlignHCenter);

    // This stretch and the equal one below the picture keep it centred between the status line and
    // the buttons.
    column->addStretch(1);
    middle_ = new QWidget(content_);
    middle_->setObjectName(QStringLiteral("call-session-middle"));
    auto *middleBox = new QHBoxLayout(middle_);
    middleBox->setContentsMargins(0, 0, 0, 0);
    column->addWidget(middle_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    buttons_ = new WrapRow(content_);
    buttons_->setObjectName(QStringLiteral("call-session-buttons"));
    column->addWidget(buttons_);

    tick_.setCallback([this] { onTick(); });
    tick_.start(kTick, true);

    calls_.active().listen(this, [this](const auto &) { rebuild(); });
    // Read before listening, so an engine that already runs when the screen opens is not taken for
    // one that has just started.
    engineRunning_ = calls_.engine().value().has_value();
    calls_.engine().listen(this, [this](const std::optional<CallEngineState> &engine) {
        // std::exchange() sets the flag and gives its old value, so `started` is true only on the
        // step from no engine to an engine; further states of the same one leave it false. Without
        // an engine the test stops before the exchange, and the next line clears the flag for the
        // next start.
        const bool started = engine && !std::exchange(engineRunning_, true);
        if (!engine) engineRunning_ = false;
        // The camera switched off before the media ran was only switched off
        // here: the new stream sends pictures until it is told.
        if (started && !cameraEnabled_ && calls_.active().value() && calls_.active().value()->video())
            calls_.setCameraEnabled(false);
        rebuild();
    });
    calls_.media().listen(this, [this](const auto &) { rebuild(); });
    calls_.muted().listen(this, [this](const auto &) { rebuild(); });
    calls_.audioRoutes().listen(this, [this](const auto &) { rebuild(); });
    rebuild();
}

CallSessionScreen::~CallSessionScreen() { tick_.stop(); }

// The tick serves the running duration only. Before the connection and while reconnecting the
// status text stands still, and changes of state come through the listeners.
void CallSessionScreen::onTick() {
    const CallMediaState &media = calls_.media().value();
    if (media.connectedAt && !media.reconnecting) rebuild();
}

void CallSessionScreen::buildControls(bool video) {
    // The cast holds because the constructor puts a WrapRow into buttons_; the same goes for the
    // cast in `make`.
    static_cast<WrapRow *>(buttons_)->clear();
    // The old buttons are deleted by now. In a voice call camera_ and switchCamera_ stay null, and
    // rebuild() tests camera_ for both.
    mic_ = camera_ = switchCamera_ = audio_ = end_ = nullptr;
    const auto make = [this](const char *name, CallRoundButton::Fields f) {
        auto *b = new CallRoundButton(std::move(f));
        b->setObjectName(QLatin1String(name));
        static_cast<WrapRow *>(buttons_)->add(b);
        return b;
    };
    // Actions that use the screen hold this guarded pointer instead of `this`, so one that runs
    // after the screen is gone does nothing.
    QPointer<CallSessionScreen> self(this);
    mic_ = make("call-mic", {QStringLiteral("mic"), [self] {
                                 if (self) self->calls_.setMuted(!self->calls_.muted().value());
                             },
                             false, std::nullopt, 60, zelto::tr("Microfone", "マイク", "Microphone"), {}, CallPalette::dark()});
    if (video) {
        camera_ = make("call-camera", {QStringLiteral("videocam"), [self] {
                                           if (!self) return;
                                           self->cameraEnabled_ = !self->cameraEnabled_;
                                           // The screen shows the new state before the controller
                                           // is told, since the flag is its own. If no engine runs
                                           // yet, the engine listener repeats a switched-off
                                           // camera once one starts.
                                           self->rebuild();
                                           self->calls_.setCameraEnabled(self->cameraEnabled_);
                                       },
                                       false, std::nullopt, 60, zelto::tr("Câmera", "カメラ", "Camera"), {}, CallPalette::dark()});
        switchCamera_ = make("call-switch-camera",
                             {QStringLiteral("flip_camera_ios"),
                              [] { framework::detach(CallController::I().switchCamera(), QStringLiteral("call camera switch")); },
                              false, std::nullopt, 60, zelto::tr("Virar câmera", "カメラ切替", "Switch camera"), {}, CallPalette::dark()});
    }
    audio_ = make("call-audio", {QStringLiteral("volume_up"), [self] {
                                     if (self) framework::detach(showAudioRouteSheet(self), QStringLiteral("call audio sheet"));
                                 },
                                 false, std::nullopt, 60, audioOutputText(), {}, CallPalette::dark()});
    // Only clears the call. The screen is not closed from here: the page that holds it follows the
    // controller and deletes it later, as this button's handler is still running at that moment.
    end_ = make("call-end", {QStringLiteral("call_end"), [] { CallController::I().clearActiveCall(); }, false, kEndFill, 60,
                             s(QStringLiteral("call_end")), {}, CallPalette::dark()});
    builtForVideo_ = video;
}

// Brings the whole screen in line with the controller's state and may run any number of times:
// widgets are made or deleted only where the state asks for it, and the rest is set again. The
// order counts: the buttons must exist before they are coloured, and phase and layers decide the
// palette that the texts and buttons use.
void CallSessionScreen::rebuild() {
    const std::optional<ActiveCallSession> &active = calls_.active().value();
    content_->setVisible(active.has_value());
    if (!active) {
        delete remoteLayer_;
        delete localFullLayer_;
        delete pip_;
        remoteLayer_ = localFullLayer_ = pip_ = nullptr;
        // Jumps instead of fading, because no gradient is painted without a call. The next call
        // then starts from the dark palette.
        if (palette_ != &CallPalette::dark()) {
            palette_ = &CallPalette::dark();
            fade_.jumpTo(1);
        }
        update();
        return;
    }
    const bool video = active->video();
    // The set of buttons depends only on the kind of call. Other updates keep the widgets, and
    // with them the focus and a press in progress.
    if (builtForVideo_ != video) buildControls(video);

    const CallMediaState &media = calls_.media().value();
    const CallPhase phase = callPhase(*active, media);
    const CallVideoLayers layers = callVideoLayers(*active, calls_.engine().value(), cameraEnabled_);
    const CallPalette &palette = callPalette(phase, layers);
    if (&palette != palette_) {
        // The background fades from where it stands now.
        const double t = fade_.value();
        // Has to be worked out before palette_ and fade_ change. If a fade is cut short at t =
        // 0.4, the new start holds 60 percent of the old start and 40 percent of the old goal.
        // Only the two gradient colours are blended, as paintEvent() fades nothing else.
        CallPalette from = *palette_;
        from.gradientTop = mix(fadeFrom_.gradientTop, palette_->gradientTop, t);
        from.gradientBottom = mix(fadeFrom_.gradientBottom, palette_->gradientBottom, t);
        fadeFrom_ = from;
        palette_ = &palette;
        fade_.jumpTo(0);
        fade_.animateTo(1, kPaletteFade);
    }

    // Video layers, bottom to top under the content.
    if (layers.remoteShown && !remoteLayer_) remoteLayer_ = videoLayer(false, 0.18, QStringLiteral("call-remote-video"), this);
    // Deleted rather than hidden, so a video view exists only while its picture is shown. The
    // other two layers follow the same pattern.
    if (!layers.remoteShown && remoteLayer_) {
        delete remoteLayer_;
        remoteLayer_ = nullptr;
    }
    if (layers.localFull && !localFullLayer_) localFullLayer_ = videoLayer(true, 0.32, QStringLiteral("call-local-full"), this);
    if (!layers.localFull && localFullLayer_) {
        delete localFullLayer_;
        localFullLayer_ = nullptr;
    }
    if (layers.pictureInPicture && !pip_) {
        pip_ = new QWidget(this);
        pip_->setObjectName(QStringLiteral("call-local-pip"));
        pip_->setStyleSheet(QStringLiteral("#call-local-pip { background: black; }"));
        pip_->setAttribute(Qt::WA_StyledBackground);
        auto *box = new QVBoxLayout(pip_);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(zelto_calls::ZeltoCalls::videoView(true, pip_));
    }
    if (!layers.pictureInPicture && pip_) {
        delete pip_;
        pip_ = nullptr;
    }
    for (QWidget *layer : {remoteLayer_, localFullLayer_}) {
        if (layer) {
            layer->show();
            // Each call puts its layer at the very bottom. The order of the two does not matter,
            // as the remote picture and the full local one exclude each other.
            layer->lower();
        }
    }
    content_->raise();
    // Raised after the content, so the small window lies on top of everything.
    if (pip_) {
        pip_->show();
        pip_->raise();
    }
    placeLayers();

    // Header, name and status.
    headerIcon_->setText(video ? QStringLiteral("videocam") : QStringLiteral("call"));
    header_->setText(s(video ? QStringLiteral("call_video_call") : QStringLiteral("call_voice_call")));
    // The form with alpha is needed because palette colours may be translucent, as the dark
    // palette's secondary is; the plain name would drop the alpha.
    const QString secondary = QStringLiteral("color: %1; background: transparent;").arg(palette.secondary.name(QColor::HexArgb));
    headerIcon_->setStyleSheet(secondary);
    header_->setStyleSheet(secondary);
    name_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(palette.title.name(QColor::HexArgb)));
    const QFontMetrics nameMetrics(name_->font());
    // 48 is the column's left and right margin of 24 each. The lower bound keeps the width
    // positive while the screen is still narrower than that.
    const int nameWidth = std::max(1, width() - 48);
    // At most two lines, cut with an ellipsis.
    QString shown = active->name;
    // The height of the wrapped text tells whether it needs more than two lines. elidedText()
    // thinks in a single line, so it gets the width of two, less two average characters as a
    // reserve for the room lost at the wrap.
    if (nameMetrics.boundingRect(QRect(0, 0, nameWidth, 10000), Qt::TextWordWrap, shown).height() > 2 * nameMetrics.lineSpacing())
        shown = nameMetrics.elidedText(shown, Qt::ElideRight, nameWidth * 2 - nameMetrics.averageCharWidth() * 2);
    name_->setText(shown);
    name_->setMaximumHeight(2 * nameMetrics.lineSpacing() + 4);
    name_->setToolTip(active->name);
    const QString duration =
        media.connectedAt ? callDuration(*media.connectedAt, framework::Clock::I().wallNow()) : QString();
    status_->setState(callStatusText(phase, duration), phase, palette, layers.videoFills());

    // The peer's picture while no video fills the screen.
    const QString avatarKey = active->avatarUrl + u'\n' + active->name;
    if (layers.videoFills()) {
        // The pointer turns null when its widget is deleted, so the picture is made again once
        // video no longer fills the screen. Deleting a null pointer does nothing.
        delete avatar_.data();
    } else if (!avatar_ || avatarFor_ != avatarKey) {
        // Reached only without a picture or after the URL or name changed; the ticks of a running
        // call keep the one that is there.
        delete avatar_.data();
        avatar_ = new Avatar(Avatar::Fields{active->avatarUrl, active->name, std::nullopt, AvatarSize::xl, std::nullopt, 120.0});
        avatar_->setObjectName(QStringLiteral("call-session-avatar"));
        middle_->layout()->addWidget(avatar_);
        avatarFor_ = avatarKey;
    }
    // The box keeps its size without a picture too, so the rest of the column does not move when
    // video comes or goes.
    middle_->setFixedSize(120, 120);

    // Controls.
    const bool muted = calls_.muted().value();
    mic_->setPalette(palette);
    // Lit means switched away from the usual state: this button while muted, the camera button
    // while the camera is off.
    mic_->setActive(muted);
    mic_->setIcon(muted ? QStringLiteral("mic_off") : QStringLiteral("mic"));
    if (camera_) {
        camera_->setPalette(palette);
        camera_->setActive(!cameraEnabled_);
        camera_->setIcon(cameraEnabled_ ? QStringLiteral("videocam") : QStringLiteral("videocam_off"));
        switchCamera_->setPalette(palette);
    }
    const CallAudioButton audio = callAudioButton(calls_.audioRoutes().value());
    audio_->setPalette(palette);
    audio_->setActive(audio.active);
    audio_->setIcon(audio.icon);
    audio_->setAccessibleLabel(audio.accessibleLabel);
    // The end button keeps the dark palette in every state; its caption and
    // focus ring stand on the screen's background, so they take its colour.
    end_->setCaptionColor(palette.secondary);
    buttons_->updateGeometry();
    update();
}

// Layers, content and small window stand in no layout, so their places are set here, from
// rebuild() and from resizeEvent().
void CallSessionScreen::placeLayers() {
    for (QWidget *layer : {remoteLayer_, localFullLayer_}) {
        if (!layer) continue;
        layer->setGeometry(rect());
        // Looks at direct children only, which is where videoLayer() puts the veil, and leaves
        // alone what the video view may hold inside.
        for (QWidget *veil : layer->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (veil->objectName().endsWith(QLatin1String("-veil"))) veil->setGeometry(layer->rect());
    }
    content_->setGeometry(rect());
    if (pip_) {
        constexpr int w = 110, h = 160;
        // Stands 16 pixels from the right edge and 60 from the top: in a width of 400 its left
        // side is at 400 - 16 - 110 = 274.
        pip_->setGeometry(width() - 16 - w, 60, w, h);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, w, h), 12, 12);
        // Cuts the corners off the window together with the video view inside it. The mask is in
        // the window's own coordinates, so it holds wherever the window stands.
        pip_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

void CallSessionScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeLayers();
    // Placing the layers is not enough during a call, as the name is cut to fit the width.
    if (calls_.active().value()) rebuild();
}

void CallSessionScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Painted first, so the screen has its base colour when there is no call and no gradient
    // follows.
    p.fillRect(rect(), kSurface);
    if (!calls_.active().value()) return;
    const double t = fade_.value();
    QLinearGradient g(0, 0, 0, height());
    // The same blend that rebuild() uses to start a new fade, so a change of palette in mid-fade
    // continues without a jump. At t = 1 only palette_ counts.
    g.setColorAt(0, mix(fadeFrom_.gradientTop, palette_->gradientTop, t));
    g.setColorAt(1, mix(fadeFrom_.gradientBottom, palette_->gradientBottom, t));
    p.fillRect(rect(), g);
}

// ---- the audio-output sheet

namespace {

// One route of the sheet, painted by hand; clicks and keyboard use come from QAbstractButton. It
// keeps a copy of the route, so it does not depend on the controller's list while it is on show.
class AudioRouteRow : public QAbstractButton {
public:
    AudioRouteRow(const CallAudioRoute &route, bool current, QWidget *parent)
        : QAbstractButton(parent), route_(route), current_(current) {
        setObjectName(QStringLiteral("call-route-") + route.id);
        setCursor(Qt::PointingHandCursor);
        setText(audioRouteLabel(route));
        setAccessibleName(text());
        // A row with a second line gets 60 pixels instead of 48, and sizeHint() answers the same
        // height.
        setMinimumHeight(subtitle().isEmpty() ? 48 : 60);
    }
    QString subtitle() const { return audioRouteSubtitle(route_); }
    bool current() const { return current_; }
    QSize sizeHint() const override { return {280, minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) p.fillRect(rect(), QColor(0, 0, 0, 12));
        const QColor ink(0x0F, 0x17, 0x2A);
        const QColor green(0x04, 0x78, 0x57);
        p.setPen(current_ ? green : ink);
        p.setFont(materialFont(24));
        p.drawText(QRect(12, 0, 28, height()), Qt::AlignCenter, audioRouteIcon(route_.type));
        QFont title;
        title.setPixelSize(15);
        title.setBold(current_);
        p.setFont(title);
        p.setPen(ink);
        const QString sub = subtitle();
        const int textLeft = 56;
        // Room for the check mark is kept in every row, marked or not, so all labels have the same
        // width: 280 - 56 - 48 = 176 at the hinted size.
        const int textWidth = width() - textLeft - 48;
        if (sub.isEmpty()) {
            p.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        } else {
            // The label is pushed down and the second line up, so they meet near the middle: at a
            // height of 60 the label's box ends at 8 + 24 = 32, where the other begins.
            p.drawText(QRect(textLeft, 8, textWidth, height() / 2 - 6), Qt::AlignBottom | Qt::AlignLeft, text());
            QFont small;
            small.setPixelSize(13);
            p.setFont(small);
            p.setPen(QColor(0x64, 0x74, 0x8B));
            p.drawText(QRect(textLeft, height() / 2 + 2, textWidth, height() / 2 - 8), Qt::AlignTop | Qt::AlignLeft, sub);
        }
        if (current_) {
            p.setPen(green);
            p.setFont(materialFont(22));
            p.drawText(QRect(width() - 44, 0, 32, height()), Qt::AlignCenter, QStringLiteral("check"));
        }
    }

private:
    CallAudioRoute route_;
    bool current_;
};

// Takes the id by value, as the coroutine may still wait for the controller after the clicked row
// is gone. For the same reason it is a free function and touches nothing of the sheet.
QCoro::Task<void> switchAudioRoute(QString id) {
    const bool switched = co_await CallController::I().setAudioRoute(id);
    if (!switched)
        toast(zelto::tr("Não foi possível trocar a saída de áudio.", "音声出力を切り替えられませんでした。",
                        "Could not switch audio output."));
}

// The sheet's content, rebuilt on every change of the routes or the call.
class AudioRouteSheet : public QWidget {
public:
    AudioRouteSheet() {
        setObjectName(QStringLiteral("call-audio-sheet"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#call-audio-sheet { background: white; border-top-left-radius: 20px; "
                                     "border-top-right-radius: 20px; }"));
        box_ = new QVBoxLayout(this);
        box_->setContentsMargins(0, 8, 0, 8);
        box_->setSpacing(0);
        CallController &calls = CallController::I();
        calls.audioRoutes().listen(this, [this](const auto &) { rebuild(); });
        calls.active().listen(this, [this](const auto &) { rebuild(); });
        rebuild();
    }

private:
    void rebuild() {
        while (QLayoutItem *item = box_->takeAt(0)) {
            // Spacings are items without a widget; deleting their null pointer does nothing.
            delete item->widget();
            delete item;
        }
        CallController &calls = CallController::I();
        if (!calls.active().value()) {
            auto *empty = new QWidget(this);
            empty->setFixedSize(1, 1);
            box_->addWidget(empty);
            // Closes once this frame is out, as the call it served is over.
            QPointer<AudioRouteSheet> self(this);
            // Queued because rebuild() may run from the constructor, when the sheet is not yet in
            // a dialog that could close. The guarded pointer covers a sheet deleted before its
            // turn comes.
            QMetaObject::invokeMethod(
                this,
                [self] {
                    if (self) closeDialog(self);
                },
                Qt::QueuedConnection);
            return;
        }
        auto *handle = new QWidget(this);
        handle->setFixedSize(40, 4);
        handle->setAttribute(Qt::WA_StyledBackground);
        handle->setStyleSheet(QStringLiteral("background: #CBD5E1; border-radius: 2px;"));
        box_->addWidget(handle, 0, Qt::AlignHCenter);
        box_->addSpacing(12);
        auto *title = new QLabel(audioOutputText(), this);
        title->setObjectName(QStringLiteral("call-audio-sheet-title"));
        QFont f;
        f.setPixelSize(17);
        f.setBold(true);
        title->setFont(f);
        title->setStyleSheet(QStringLiteral("color: #0F172A; padding: 4px 16px 8px 16px;"));
        box_->addWidget(title);
        const std::optional<CallAudioRoutes> &routes = calls.audioRoutes().value();
        // Until the routes are known only the handle and the title show; the listener adds the
        // rows when they arrive. Without a current id no row is marked.
        if (routes) {
            for (const CallAudioRoute &route : routes->routes) {
                auto *row = new AudioRouteRow(route, routes->current && *routes->current == route.id, this);
                const QString id = route.id;
                connect(row, &QAbstractButton::clicked, this, [this, id] {
                    // The sheet closes without waiting for the switch; a failure is told by a
                    // toast from the detached task.
                    closeDialog(this);
                    framework::detach(switchAudioRoute(id), QStringLiteral("call audio route"));
                });
                box_->addWidget(row);
            }
        }
        box_->addSpacing(8);
    }

    QVBoxLayout *box_ = nullptr;
};

} // namespace

// Asks for fresh routes without waiting for them, so the sheet opens at once with what is known
// and takes the update through its listener. The argument is not used.
QCoro::Task<void> showAudioRouteSheet(QWidget *context) {
    Q_UNUSED(context);
    CallController &calls = CallController::I();
    framework::detach(calls.refreshAudioRoutes(), QStringLiteral("call routes"));
    co_await showAppSheet(new AudioRouteSheet);
}

} // namespace zelto
