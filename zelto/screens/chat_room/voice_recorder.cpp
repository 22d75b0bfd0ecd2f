/*
 * Draws the voice-note controls and turns pointer input into calls on the VoiceRecorderController.
 * The microphone button starts, releases or cancels a recording, and the bar's buttons pause,
 * stop, preview, send or discard it. Recording state stays in the controller: its changed() signal
 * makes the button repaint and the bar run rebuild(), which picks the view for the current stage
 * and copies in time, levels and slide offsets. The widgets keep just pointer state and the values
 * last drawn. The controller is held through QPointer and checked before use, so the widgets may
 * outlive it.
 */
#include "zelto/screens/chat_room/voice_recorder.h"

#include "zelto/l10n/tr.h"
#include "zelto/core/voice_levels.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/waveform_bars.h"

#include "framework/task.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

const QColor kMicGrey(0xE2, 0xE8, 0xF0);
const QColor kMicRed(0xEF, 0x44, 0x44);
const QColor kMicBlue(0x0D, 0x6E, 0xFD);
const QColor kRecRed(0xDC, 0x26, 0x26);
const QColor kVoiceSlate(0x64, 0x74, 0x8B);
const QColor kPausedWave(0x94, 0xA3, 0xB8);

// Blends each channel linearly: t = 0 gives a, t = 1 gives b. Red from 226 to 96 at t = 0.5 gives
// 161. Nothing is clamped here, so callers must keep t within 0 to 1, and the alpha of both
// colours is dropped.
QColor voiceMix(const QColor &a, const QColor &b, double t) {
    auto c = [t](int x, int y) { return static_cast<int>(std::round(x + (y - x) * t)); };
    return QColor(c(a.red(), b.red()), c(a.green(), b.green()), c(a.blue(), b.blue()));
}

// A circular button of the bar: one glyph of 17 px on a filled circle.
class VoiceRoundButton : public QAbstractButton {
public:
    // The key becomes the object name by which the button can be found. An empty action is allowed
    // and makes a click do nothing.
    VoiceRoundButton(char32_t icon, const QString &key, std::function<void()> action, const QString &tooltip,
                     int diameter = 40, QColor background = kMicBlue, QColor iconColor = Qt::white)
        : icon_(icon), background_(background), iconColor_(iconColor) {
        setObjectName(key);
        setToolTip(tooltip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(diameter, diameter);
        connect(this, &QAbstractButton::clicked, this, [action] {
            if (action) action();
        });
    }
    // rebuild() sets the icon on each controller change, so an unchanged glyph returns early and
    // costs no repaint.
    void setIcon(char32_t icon) {
        if (icon == icon_) return;
        icon_ = icon;
        update();
    }
    char32_t glyph() const { return icon_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A white background gets a grey outline, while a coloured one is drawn without a pen.
        p.setPen(background_ == Qt::white ? QPen(kMicGrey, 1) : Qt::NoPen);
        p.setBrush(isDown() ? background_.darker(110) : background_);
        // A 1 px pen is centred on the edge it follows, so the half-pixel inset keeps the whole
        // outline inside the widget.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(iconColor_);
        p.setFont(lucideFont(17));
        p.drawText(rect(), Qt::AlignCenter, lucideGlyph(icon_));
    }

private:
    char32_t icon_;
    QColor background_;
    QColor iconColor_;
};

// The chevron and "slide to cancel", moved left and faded as the hold slides.
class VoiceSlideHint : public QWidget {
public:
    VoiceSlideHint() {
        setObjectName(QStringLiteral("voice-slide-hint"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(20);
    }
    // Takes the horizontal slide in pixels, from -110 (fully left) to 0 (at rest); rebuild()
    // clamps it to that range before the call.
    void setSlide(double h) {
        if (h == h_) return;
        h_ = h;
        update();
    }
    // Fades from 1.0 at rest to 0.3 at the full slide; a slide of -55 gives 0.65.
    double opacity() const { return 1.0 - 0.7 * std::abs(h_) / 110.0; }
    // The hint follows at half the pointer's distance, so a slide of -110 moves it 55 px left.
    double shift() const { return h_ / 2; }
    QString text() const { return zelto::tr("deslize p/ cancelar", "スライドでキャンセル", "slide to cancel"); }
    // The 18 px cover the 16 px at which the text starts in paintEvent() and 2 px to spare.
    // Measuring the translated text keeps the width right in each language.
    QSize sizeHint() const override {
        return {QFontMetrics(kitFont(12)).horizontalAdvance(text()) + 18, 20};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The clip is set before the translation, so it stays at the widget's own rectangle while
        // the chevron and text move beneath it.
        p.setClipRect(rect());
        p.setOpacity(opacity());
        p.translate(shift(), 0);
        p.setPen(kVoiceSlate);
        p.setFont(lucideFont(12));
        p.drawText(QRect(0, 0, 14, height()), Qt::AlignCenter, lucideGlyph(0xe06e));
        p.setFont(kitFont(12));
        p.drawText(QRect(16, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    double h_ = 0;
};

// The lock box that lights up as the hold slides upwards.
class VoiceLockHint : public QWidget {
public:
    VoiceLockHint() {
        setObjectName(QStringLiteral("voice-lock-hint"));
        setFixedSize(40, 44);
    }
    // Takes the upward slide as a fraction from 0 to 1. The colours are mixed from it without a
    // further clamp, so the caller must stay in that range.
    void setProgress(double t) {
        if (t == t_) return;
        t_ = t;
        update();
    }
    double progress() const { return t_; }
    QColor fill() const { return voiceMix(Qt::white, QColor(0xEF, 0xF6, 0xFF), t_); }
    QColor border() const { return voiceMix(kMicGrey, QColor(0x60, 0xA5, 0xFA), t_); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border(), 1));
        p.setBrush(fill());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The lock and the chevron below it start from different greys but end in the same blue at
        // full progress.
        p.setPen(voiceMix(kVoiceSlate, QColor(0x0A, 0x58, 0xCA), t_));
        p.setFont(lucideFont(14));
        p.drawText(QRect(0, 6, width(), 18), Qt::AlignCenter, lucideGlyph(lucide::kLock));
        p.setPen(voiceMix(QColor(0x94, 0xA3, 0xB8), QColor(0x0A, 0x58, 0xCA), t_));
        p.setFont(lucideFont(12));
        p.drawText(QRect(0, 23, width(), 16), Qt::AlignCenter, lucideGlyph(0xe070));
    }

private:
    double t_ = 0;
};

// A fully rounded pill behind a row of children.
class VoicePill : public QWidget {
public:
    // The height is fixed here and the width left to the layout. The colours never change after
    // construction, so there are no setters and no repaint logic.
    VoicePill(int height, QColor fill, QColor border) : fill_(fill), border_(border) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border_, 1));
        p.setBrush(fill_);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The radius is half the inset height, which makes the ends semicircles: a 44 px pill is
        // drawn 43 px high with a radius of 21.5.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    QColor fill_;
    QColor border_;
};

// The label uses the icon font, so its text must be a glyph, which refreshTimer() sets. The fixed
// width keeps the time beside it from shifting when the glyph changes.
QLabel *voiceTimerIcon() {
    auto *icon = new QLabel;
    icon->setFont(lucideFont(15));
    icon->setFixedWidth(16);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

// The holding and the locked view each have a label with this object name, so a lookup by name has
// to start from the view, not from the whole bar.
QLabel *voiceTimerText() {
    auto *text = new QLabel;
    text->setObjectName(QStringLiteral("rec-timer"));
    QFont f = kitFont(14, QFont::DemiBold);
    text->setFont(f);
    return text;
}

// Returns a button without a parent; the layout it is added to gives it one. The click captures a
// QPointer instead of the raw pointer, so it does nothing once the controller is gone.
QWidget *discardButton(VoiceRecorderController *c, const QString &key) {
    auto *b = new IconBtn(
        lucide::kTrash,
        [c = QPointer<VoiceRecorderController>(c)] {
            if (c) framework::detach(c->cancel(), QStringLiteral("voice-discard"));
        },
        zelto::tr("Descartar", "破棄", "Discard"), 40, 18, false, kRecRed);
    b->setObjectName(key);
    return b;
}

} // namespace

// ---- microphone button

MicHoldButton::MicHoldButton(VoiceRecorderController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("mic-hold"));
    setToolTip(zelto::tr("Clique para gravar", "クリックで録音", "Click to record"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // Runs when a press has lasted 280 ms. held_ is set before the recording is started, so a
    // release that follows at once is handled as the end of a hold and not as a click.
    holdTimer_.setCallback([this] {
        held_ = true;
        if (controller_) framework::detach(controller_->start(false), QStringLiteral("voice-hold"));
    });
    // fill() and scale() read the stage while painting, so a repaint is enough to follow the
    // controller.
    if (controller_) connect(controller_, &VoiceRecorderController::changed, this, [this] { update(); });
}

// Leaves room for the enlarged circle: 40 px times the holding scale of 1.25 is 50 px.
QSize MicHoldButton::sizeHint() const { return {50, 50}; }

void MicHoldButton::setMicEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// The disabled grey is tested first, so it wins over the red of a running hold.
QColor MicHoldButton::fill() const {
    if (!enabled_) return kMicGrey;
    if (controller_ && controller_->stage() == VoiceStage::holding) return kMicRed;
    return kMicBlue;
}

double MicHoldButton::scale() const {
    return controller_ && controller_->stage() == VoiceStage::holding ? 1.25 : 1.0;
}

void MicHoldButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale is limited by the real width so the circle is not cut off at the sides. At 50 px
    // the holding radius is 25; in a widget squeezed to 40 px it stays at 20.
    const double r = kDiameter / 2.0 * std::min(scale(), width() / double(kDiameter));
    const QPointF c = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(fill());
    p.drawEllipse(c, r, r);
    p.setPen(Qt::white);
    p.setFont(lucideFont(18));
    p.drawText(rect(), Qt::AlignCenter, lucideGlyph(0xe118));
}

// Accepts a press only while the controller is idle. Nothing is recorded yet: the timer decides
// between a hold and a click, and a set downPosition_ marks the press as accepted for the later
// move, release or cancel.
void MicHoldButton::pointerDown(QPointF pos) {
    if (!enabled_ || !controller_ || controller_->stage() != VoiceStage::idle) return;
    downPosition_ = pos;
    held_ = false;
    holdTimer_.start(kHoldDelay);
}

// Passes on the total distance from the press point, not the step since the last move: a press at
// (25, 25) moved to (-30, 25) gives (-55, 0). Left and up are negative. Moves before the hold
// delay has passed are dropped.
void MicHoldButton::pointerMove(QPointF pos) {
    if (!held_ || !downPosition_ || !controller_) return;
    controller_->moveHold(pos - *downPosition_);
}

// Stopping the timer keeps a press that ended early from starting a hold recording afterwards.
// downPosition_ is left alone because pointerUp() still needs it to recognise a click.
void MicHoldButton::end() {
    holdTimer_.stop();
    held_ = false;
}

void MicHoldButton::pointerUp() {
    // Read before end() clears the flag, as the choice between hold and click depends on it. A
    // release after 200 ms starts a hands-free recording; one after 300 ms releases the hold.
    const bool wasHeld = held_;
    end();
    if (!enabled_ || !controller_) {
        downPosition_.reset();
        return;
    }
    if (wasHeld) {
        framework::detach(controller_->releaseHold(), QStringLiteral("voice-release"));
    } else if (downPosition_ && controller_->stage() == VoiceStage::idle) {
        // A click shorter than the hold time: a hands-free recording.
        framework::detach(controller_->start(true), QStringLiteral("voice-click"));
    }
    downPosition_.reset();
}

// Unlike pointerUp(), this starts no recording. A press that had become a hold cancels its
// recording, while a shorter one is just forgotten. With downPosition_ cleared, a release arriving
// later is ignored.
void MicHoldButton::pointerCancel() {
    const bool wasHeld = held_;
    end();
    downPosition_.reset();
    if (wasHeld && controller_) framework::detach(controller_->cancel(), QStringLiteral("voice-pointer-cancel"));
}

void MicHoldButton::mousePressEvent(QMouseEvent *event) {
    // Other buttons go to the base class, so they neither start the hold timer nor replace the
    // stored press point.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    pointerDown(event->position());
}

void MicHoldButton::mouseMoveEvent(QMouseEvent *event) {
    // The press grabs the mouse: moves outside the button still arrive here.
    pointerMove(event->position());
}

void MicHoldButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pointerUp();
}

bool MicHoldButton::event(QEvent *event) {
    if (event->type() == QEvent::TouchCancel || event->type() == QEvent::UngrabMouse) {
        // pointerUp() clears downPosition_, so an ungrab that follows a normal release does not
        // cancel the recording just started or released.
        if (downPosition_) pointerCancel();
    }
    return QWidget::event(event);
}

// ---- live waveform

LiveWaveform::LiveWaveform(QColor color, QWidget *parent) : QWidget(parent), color_(color) {
    setObjectName(QStringLiteral("live-wave"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The width matches the one setLevels() assumes for an unsized widget, so the first bar count
// agrees with the preferred size.
QSize LiveWaveform::sizeHint() const { return {static_cast<int>(kUnboundedWaveWidth), kHeight}; }

void LiveWaveform::setLevels(const std::vector<double> &levels) {
    // A waveform that no layout or caller has sized yet has no width of its own.
    const bool sized = testAttribute(Qt::WA_Resized) && width() > 0;
    const int n = waveformBarCount(sized ? width() : kUnboundedWaveWidth);
    // The bar count is fixed here and not when painting, so after a resize the bars fit the new
    // width from the next call on.
    shown_ = liveWaveformLevels(levels, n);
    update();
}

void LiveWaveform::setColor(const QColor &color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void LiveWaveform::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Both colour arguments are the same, so the live bars show no split between a played and an
    // unplayed part.
    paintWaveBars(p, QRectF(0, 0, width(), kHeight), shown_, 1.0, color_, color_);
}

// ---- recording bar

VoiceRecordingBar::VoiceRecordingBar(VoiceRecorderController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("voice-recording-bar"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The button callbacks below copy this guarded pointer and test it on each click, as the
    // controller is not owned by the bar.
    auto c = QPointer<VoiceRecorderController>(controller);

    // holding
    holding_ = new QWidget;
    holding_->setObjectName(QStringLiteral("voice-holding"));
    {
        auto *row = new QHBoxLayout(holding_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *pill = new VoicePill(44, QColor(0xF8, 0xFA, 0xFC), kMicGrey);
        auto *in = new QHBoxLayout(pill);
        in->setContentsMargins(14, 0, 14, 0);
        in->setSpacing(0);
        holdIcon_ = voiceTimerIcon();
        holdTime_ = voiceTimerText();
        in->addWidget(holdIcon_);
        in->addSpacing(6);
        in->addWidget(holdTime_);
        in->addSpacing(10);
        holdWave_ = new LiveWaveform(kMicRed);
        // The stretch of 1 gives the waveform the width left over by the timer and the hint, and
        // this width decides how many levels it shows.
        in->addWidget(holdWave_, 1);
        in->addSpacing(8);
        // Kept as a plain QWidget pointer because the class is local to this source file.
        // rebuild() casts it back, so the type created here and the type in that cast must stay
        // the same; this also holds for the lock hint, pause and play buttons.
        slideHint_ = new VoiceSlideHint;
        in->addWidget(slideHint_);
        row->addWidget(pill, 1);
        lockHint_ = new VoiceLockHint;
        row->addWidget(lockHint_);
    }

    // locked
    locked_ = new QWidget;
    locked_->setObjectName(QStringLiteral("voice-locked"));
    {
        auto *row = new QHBoxLayout(locked_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(discardButton(controller, QStringLiteral("rec-discard")));
        auto *pill = new VoicePill(40, QColor(0xFE, 0xF2, 0xF2), QColor(0xFE, 0xCA, 0xCA));
        auto *in = new QHBoxLayout(pill);
        in->setContentsMargins(14, 0, 14, 0);
        in->setSpacing(0);
        lockIcon_ = voiceTimerIcon();
        lockTime_ = voiceTimerText();
        in->addWidget(lockIcon_);
        in->addSpacing(6);
        in->addWidget(lockTime_);
        in->addSpacing(10);
        lockWave_ = new LiveWaveform(kMicRed);
        in->addWidget(lockWave_, 1);
        row->addWidget(pill, 1);
        // The icon and tooltip given here are for a running recording; rebuild() swaps both when
        // the recording is paused.
        pauseButton_ = new VoiceRoundButton(
            0xe12e, QStringLiteral("rec-pause"),
            [c] {
                if (c) framework::detach(c->togglePause(), QStringLiteral("voice-pause"));
            },
            zelto::tr("Pausar", "一時停止", "Pause"), 40, Qt::white, kRecRed);
        row->addWidget(pauseButton_);
        row->addWidget(new VoiceRoundButton(
            0xe167, QStringLiteral("rec-stop"),
            [c] {
                if (c) framework::detach(c->stopToPreview(), QStringLiteral("voice-stop"));
            },
            zelto::tr("Parar e ouvir", "停止して確認", "Stop and listen"), 40, Qt::white, QColor(0x33, 0x41, 0x55)));
        // Sends straight from the locked view, with the same call as the preview's send button, so
        // listening first is optional.
        row->addWidget(new VoiceRoundButton(
            0xe152, QStringLiteral("rec-send"),
            [c] {
                if (c) framework::detach(c->send(), QStringLiteral("voice-send"));
            },
            zelto::tr("Enviar", "送信", "Send")));
    }

    // preview
    preview_ = new QWidget;
    preview_->setObjectName(QStringLiteral("voice-preview"));
    {
        auto *row = new QHBoxLayout(preview_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(discardButton(controller, QStringLiteral("preview-discard")));
        auto *pill = new VoicePill(44, QColor(0xF8, 0xFA, 0xFC), kMicGrey);
        auto *in = new QHBoxLayout(pill);
        in->setContentsMargins(4, 0, 14, 0);
        in->setSpacing(8);
        playButton_ = new VoiceRoundButton(
            0xe13c, QStringLiteral("preview-play"),
            [c] {
                if (c) framework::detach(c->togglePreview(), QStringLiteral("voice-preview-play"));
            },
            zelto::tr("Ouvir", "再生", "Listen"), 36, QColor(0xEF, 0xF6, 0xFF), QColor(0x0A, 0x58, 0xCA));
        in->addWidget(playButton_);
        previewWave_ = new WaveformBars;
        previewWave_->setObjectName(QStringLiteral("preview-wave"));
        previewWave_->setBarsHeight(28);
        previewWave_->setColors(kMicBlue, QColor(0xCB, 0xD5, 0xE1));
        // The waveform only reports where the user seeks. The drawn progress is set in rebuild()
        // from the controller's preview position.
        previewWave_->setOnSeek([c](double f) {
            if (c) framework::detach(c->seekPreview(f), QStringLiteral("voice-preview-seek"));
        });
        in->addWidget(previewWave_, 1);
        previewTime_ = new QLabel;
        previewTime_->setObjectName(QStringLiteral("preview-time"));
        QFont f = kitFont(13);
        previewTime_->setFont(f);
        in->addWidget(previewTime_);
        row->addWidget(pill, 1);
        row->addWidget(new VoiceRoundButton(
            0xe152, QStringLiteral("preview-send"),
            [c] {
                if (c) framework::detach(c->send(), QStringLiteral("voice-preview-send"));
            },
            zelto::tr("Enviar", "送信", "Send")));
    }

    // All three views share one layout. Hidden widgets take no space in it, so the visible one
    // fills the bar.
    outer->addWidget(holding_);
    outer->addWidget(locked_);
    outer->addWidget(preview_);
    if (controller_) connect(controller_, &VoiceRecorderController::changed, this, [this] { rebuild(); });
    // Sets the first state without waiting for a signal. Without it the three views would appear
    // side by side until the first change. A null controller is shown as idle.
    rebuild();
}

// An idle bar asks for no space, although its hidden children still exist.
QSize VoiceRecordingBar::sizeHint() const {
    if (!controller_ || controller_->stage() == VoiceStage::idle) return {0, 0};
    return QWidget::sizeHint();
}

// The minimum must also be zero when idle, since a layout respects it even where the size hint is
// smaller.
QSize VoiceRecordingBar::minimumSizeHint() const {
    if (!controller_ || controller_->stage() == VoiceStage::idle) return {0, 0};
    return QWidget::minimumSizeHint();
}

// Fills the timer of either view. It dereferences the controller unchecked, so it may be called
// only after the null test in rebuild().
void VoiceRecordingBar::refreshTimer(QLabel *icon, QLabel *text) {
    const VoiceRecorderController &c = *controller_;
    text->setText(fmtVoice(c.elapsed()));
    QColor color;
    if (c.paused()) {
        icon->setText(lucideGlyph(0xe12e));
        color = kVoiceSlate;
    } else {
        icon->setText(lucideGlyph(0xe118));
        color = kRecRed;
        // Shown for 600 ms and dimmed for 400 ms of every wall-clock second.
        if (framework::Clock::I().wallNow().time().msec() > 599) color.setAlphaF(0.25);
    }
    // The ARGB form is needed to carry the dimmed alpha into the style sheet; the default colour
    // name would leave it out.
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

// Brings the whole bar in line with the controller. Visibility and size are settled first, also
// without a controller; then only the view of the current stage is filled, so the hidden ones may
// hold old values.
void VoiceRecordingBar::rebuild() {
    const VoiceStage stage = controller_ ? controller_->stage() : VoiceStage::idle;
    holding_->setVisible(stage == VoiceStage::holding);
    locked_->setVisible(stage == VoiceStage::locked);
    preview_->setVisible(stage == VoiceStage::preview);
    // The zero maximum collapses an idle bar, and QWIDGETSIZE_MAX lifts that limit again for the
    // other stages.
    setMaximumHeight(stage == VoiceStage::idle ? 0 : QWIDGETSIZE_MAX);
    // Both size hints depend on the stage, so the parent layout has to be told to ask for them
    // again.
    updateGeometry();
    if (!controller_) return;
    const VoiceRecorderController &c = *controller_;
    switch (stage) {
    case VoiceStage::idle:
        break;
    case VoiceStage::holding: {
        refreshTimer(holdIcon_, holdTime_);
        holdWave_->setLevels(c.levels());
        // Only a slide to the left counts: 30 px to the right gives 0, and 150 px to the left
        // stops at -110, where the hint is faintest.
        const double h = std::clamp(c.holdOffset().x(), -110.0, 0.0);
        // Upward offsets are negative, so dividing by -80 makes them positive: -40 gives 0.5, -100
        // is clamped to 1, and a downward slide is clamped to 0.
        const double t = std::clamp(c.holdOffset().y() / -80.0, 0.0, 1.0);
        static_cast<VoiceSlideHint *>(slideHint_)->setSlide(h);
        static_cast<VoiceLockHint *>(lockHint_)->setProgress(t);
        break;
    }
    case VoiceStage::locked: {
        refreshTimer(lockIcon_, lockTime_);
        // Set apart from the levels, so pausing recolours the bars even when no new level has
        // arrived.
        lockWave_->setColor(c.paused() ? kPausedWave : kMicRed);
        lockWave_->setLevels(c.levels());
        auto *pause = static_cast<VoiceRoundButton *>(pauseButton_);
        // While paused the button shows the microphone glyph for resuming, otherwise the pause
        // glyph. The tooltip switches with it.
        pause->setIcon(c.paused() ? 0xe118 : 0xe12e);
        pause->setToolTip(c.paused() ? zelto::tr("Continuar gravando", "録音を再開", "Resume recording")
                                     : zelto::tr("Pausar", "一時停止", "Pause"));
        break;
    }
    case VoiceStage::preview: {
        static_cast<VoiceRoundButton *>(playButton_)->setIcon(c.previewPlaying() ? 0xe12e : 0xe13c);
        const qint64 total = c.elapsed().count();
        const QList<int> bars = c.waveform();
        // The preview also comes through here while playing, so the bars are replaced only when
        // they differ from the last ones set. lastBars_ must change together with previewWave_, or
        // this test would skip a needed update.
        if (bars != lastBars_) {
            lastBars_ = bars;
            previewWave_->setBars(bars);
        }
        // The test for a length below 1 avoids a division by zero. A position of 1500 in a note of
        // 6000 gives 0.25, and the clamp holds a position past the end at 1.
        previewWave_->setProgress(total < 1 ? 0.0 : std::clamp(double(c.previewPos().count()) / total, 0.0, 1.0));
        // Shows the position while playing or when stopped part-way, and the full length at rest
        // at the start. A 6-second note paused at 2 seconds shows 2 seconds; back at zero and not
        // playing, it shows 6.
        const bool showPos = c.previewPlaying() || c.previewPos().count() > 0;
        previewTime_->setText(fmtVoice(showPos ? c.previewPos() : c.elapsed()));
        break;
    }
    }
}

} // namespace zelto
