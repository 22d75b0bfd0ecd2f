/*
 * Draws the ringing call and passes the user's answer to CallController. The controller's incoming
 * value drives the screen: a change runs rebuild, which fills the labels and the picture and then
 * lets syncPulse decide whether the disc moves. A tick of the pulse timer just asks for a repaint;
 * the disc's size is worked out from the clock while painting, so late or lost ticks do not add
 * up.
 */
#include "zelto/calls/incoming_call_screen.h"

#include "framework/task.h"
#include "zelto/calls/call_controller.h"
#include "zelto/calls/call_session_screen.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/ring_clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace zelto {

namespace {

constexpr framework::Duration kPulseStep{16};

double easeInOut(double t) { return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2; }

} // namespace

IncomingCallScreen::IncomingCallScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("incoming-call-screen"));
    content_ = new QWidget(this);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(28, 28, 28, 28 + 32);
    column->setSpacing(0);
    column->addSpacing(48);

    const QString faded = QStringLiteral("color: rgba(255, 255, 255, 204); background: transparent;");
    addCallHeaderRow(column, content_, kindIcon_, kind_, QStringLiteral("incoming-call-kind-icon"),
                     QStringLiteral("incoming-call-kind"));
    kindIcon_->setStyleSheet(faded);
    kind_->setStyleSheet(faded);
    column->addSpacing(14);

    name_ = addCallNameLabel(column, content_, QStringLiteral("incoming-call-name"));
    name_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    column->addStretch(1);
    middle_ = new QWidget(content_);
    middle_->setObjectName(QStringLiteral("incoming-call-middle"));
    // The square holds the disc at its largest, 140 * 1.06 = 148.4, and its margins of 20 leave
    // 120 for the picture.
    middle_->setFixedSize(160, 160);
    auto *middleBox = new QVBoxLayout(middle_);
    middleBox->setContentsMargins(20, 20, 20, 20);
    column->addWidget(middle_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    const CallPalette &dark = CallPalette::dark();
    decline_ = new CallRoundButton({QStringLiteral("phone_disabled"),
                                    [] {
                                        // A click cannot await, so it starts the task and returns.
                                        // The screen changes when the controller's incoming value
                                        // does.
                                        framework::detach(CallController::I().declineIncomingCall(),
                                                          QStringLiteral("call decline"));
                                    },
                                    false, QColor(0xDC, 0x26, 0x26), 64, s(QStringLiteral("call_decline")), {}, dark},
                                   content_);
    decline_->setObjectName(QStringLiteral("call-decline"));
    accept_ = new CallRoundButton({QStringLiteral("call"),
                                   [] {
                                       framework::detach(CallController::I().acceptIncomingCall(),
                                                         QStringLiteral("call accept"));
                                   },
                                   false, QColor(0x16, 0xA3, 0x4A), 64, s(QStringLiteral("call_accept")), {}, dark},
                                  content_);
    accept_->setObjectName(QStringLiteral("call-accept"));
    // Spread evenly: equal space before, between and after.
    buttons->addStretch(1);
    buttons->addWidget(decline_);
    buttons->addStretch(1);
    buttons->addWidget(accept_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    pulse_.setCallback([this] { update(discArea()); });
    CallController::I().incoming().listen(this, [this](const auto &) { rebuild(); });
    RingClock::reduceMotion().listen(this, [this](bool) { syncPulse(); });
    // Fills the screen from the present value, in case a call is ringing already.
    rebuild();
}

IncomingCallScreen::~IncomingCallScreen() { pulse_.stop(); }

// Also runs on a resize, because the cut of a long name depends on the width.
void IncomingCallScreen::rebuild() {
    const std::optional<IncomingCall> &ringing = CallController::I().incoming().value();
    content_->setVisible(ringing.has_value());
    if (ringing) {
        kindIcon_->setText(ringing->video ? QStringLiteral("videocam") : QStringLiteral("phone_callback"));
        kind_->setText(s(ringing->video ? QStringLiteral("call_incoming_video") : QStringLiteral("call_incoming_audio")));
        const QFontMetrics fm(name_->font());
        // 56 is the column's left and right margin of 28 each. The lower bound keeps the width
        // positive while the widget is still tiny.
        const int w = std::max(1, width() - 56);
        QString shown = ringing->name;
        // The name may take two lines. A longer one is cut to two widths less two average
        // characters, as wrapping at words wastes some room: 300 wide with characters of 8 allows
        // 584.
        if (fm.boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, shown).height() > 2 * fm.lineSpacing())
            shown = fm.elidedText(shown, Qt::ElideRight, w * 2 - fm.averageCharWidth() * 2);
        name_->setText(shown);
        name_->setMaximumHeight(2 * fm.lineSpacing() + 4);
        accept_->setIcon(ringing->video ? QStringLiteral("videocam") : QStringLiteral("call"));
        const QString key = ringing->avatarUrl + u'\n' + ringing->name;
        // Made anew only for another picture or name, so a resize keeps the present one. The line
        // break separates the two parts of the key.
        if (!avatar_ || avatarFor_ != key) {
            delete avatar_.data();
            avatar_ = new Avatar(Avatar::Fields{ringing->avatarUrl, ringing->name, std::nullopt, AvatarSize::xl,
                                                std::nullopt, 120.0});
            avatar_->setObjectName(QStringLiteral("incoming-call-avatar"));
            middle_->layout()->addWidget(avatar_);
            avatarFor_ = key;
        }
    }
    syncPulse();
    update();
}

// Acts only when the wanted state differs from the present one. Restarting a running pulse would
// reset pulseStart_ and make the disc jump.
void IncomingCallScreen::syncPulse() {
    const bool want = isVisible() && CallController::I().incoming().value() && !RingClock::reduceMotion().value();
    if (want && !pulse_.isActive()) {
        pulseStart_ = framework::Clock::I().now();
        pulse_.start(kPulseStep, true);
    } else if (!want && pulse_.isActive()) {
        pulse_.stop();
        // One more repaint brings the disc back to its resting size.
        update(discArea());
    }
}

// A period is 1300 ms, growing in the first half and shrinking in the second. At 325 ms the eased
// value is 0.5 and the disc 140 * 1.03 = 144.2; at 975 ms the phase of 1.5 folds back to 0.5 and
// gives the same size.
double IncomingCallScreen::discDiameter() const {
    if (!pulse_.isActive()) return kDisc;
    const qint64 elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(framework::Clock::I().now() - pulseStart_).count();
    const qint64 period = 2 * kPulse.count();
    const double phase = double(elapsed % period) / double(kPulse.count());
    const double t = phase <= 1 ? phase : 2 - phase;
    return kDisc * (1 + 0.06 * easeInOut(t));
}

// middle_ is a child of content_, so its position has to be mapped before it can be used for
// painting here.
QRect IncomingCallScreen::discArea() const {
    return QRect(middle_->mapTo(this, QPoint(0, 0)), middle_->size());
}

void IncomingCallScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), CallPalette::dark().gradientTop);
    // Without a call the content is hidden, and the plain background is all that remains.
    if (!CallController::I().incoming().value()) return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = discArea();
    const double d = discDiameter();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, int(std::round(0.07 * 255))));
    p.drawEllipse(QRectF(area.center().x() - d / 2, area.center().y() - d / 2, d, d));
}

void IncomingCallScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    syncPulse();
}

void IncomingCallScreen::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    syncPulse();
}

void IncomingCallScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // content_ is in no layout of this widget, so it has to be sized by hand.
    content_->setGeometry(rect());
    rebuild();
}

} // namespace zelto
