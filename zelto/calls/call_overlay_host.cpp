#include "zelto/calls/call_overlay_host.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "zelto/calls/call_controller.h"
#include "zelto/calls/call_session_screen.h"
#include "zelto/calls/incoming_call_screen.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zelto {

// ---- the page

CallPage::CallPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("call-page"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    CallController &calls = CallController::I();
    calls.incoming().listen(this, [this](const auto &) { rebuild(); });
    calls.active().listen(this, [this](const auto &) { rebuild(); });
    calls.outcome().listen(this, [this](const auto &) { rebuild(); });
    rebuild();
}

void CallPage::rebuild() {
    CallController &calls = CallController::I();
    const QString want = calls.incoming().value() ? QStringLiteral("incoming")
                         : calls.active().value() ? QStringLiteral("session")
                                                  : QStringLiteral("none");
    if (want == showing_) return;
    showing_ = want;
    if (screen_) {
        // Later: a control of the old screen may be what changed the call.
        screen_->hide();
        screen_->deleteLater();
        screen_ = nullptr;
    }
    if (want == u"incoming") screen_ = new IncomingCallScreen(this);
    else if (want == u"session") screen_ = new CallSessionScreen(this);
    if (screen_) layout()->addWidget(screen_);
    update();
}

void CallPage::fadeIn() {
    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    fadeStart_ = framework::Clock::I().now();
    fade_.setCallback([this] {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(framework::Clock::I().now() - fadeStart_);
        const double t = std::min(1.0, double(elapsed.count()) / double(kFadeIn.count()));
        if (t >= 1) {
            fade_.stop();
            setGraphicsEffect(nullptr);
        } else if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect())) {
            e->setOpacity(t);
        }
    });
    fade_.start(framework::Duration{16}, true);
}

void CallPage::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), QColor(0x0F, 0x17, 0x2A)); }

void CallPage::keyPressEvent(QKeyEvent *event) {
    // Nothing here closes the page: it goes when the call is over.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the host

CallOverlayHost::CallOverlayHost(QWidget *screen, QWidget *parent) : QWidget(parent), screen_(screen) {
    setObjectName(QStringLiteral("call-overlay-host"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (screen) layout->addWidget(screen);
}

CallOverlayHost::~CallOverlayHost() {
    // The page goes with its host.
    if (route_ && !(navigator_ && navigator_->remove(route_.data()))) delete route_.data();
}

void CallOverlayHost::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    CallController &calls = CallController::I();
    calls.attach();
    calls.incoming().listen(this, [this](const auto &) { sync(); });
    calls.active().listen(this, [this](const auto &) { sync(); });
    calls.outcome().listen(this, [this](const auto &) { sync(); });
    // After the first frame, once the navigator above is in place.
    QPointer<CallOverlayHost> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->sync();
        },
        Qt::QueuedConnection);
}

bool CallOverlayHost::hasCall() const {
    CallController &calls = CallController::I();
    return calls.incoming().value().has_value() || calls.active().value().has_value();
}

void CallOverlayHost::sync() {
    navigator_ = framework::Navigator::root();
    if (!navigator_) return;
    if (hasCall() && !route_) {
        auto *page = new CallPage;
        route_ = page;
        page->fadeIn();
        // The navigator forgets a page that is deleted; so does the host.
        framework::detach(navigator_->push(page, QString::fromLatin1(CallPage::kRoute)), QStringLiteral("call page"));
        return;
    }
    if (!hasCall() && route_) {
        // Removed, not popped: the page may not be on top (a sheet over it).
        CallPage *page = route_.data();
        route_.clear();
        // Deleted later: the call may have ended from a control of the page itself.
        if (!navigator_->remove(page)) page->deleteLater();
    }
}

} // namespace zelto
