#include "zelto/calls/call_overlay_host.h"

#include "zelto/calls/call_controller.h"
#include "zelto/l10n/texts.h"

#include "framework/task.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

CallOverlayHost::CallOverlayHost(QWidget *screen, QWidget *parent) : QWidget(parent), screen_(screen) {
    setObjectName(QStringLiteral("call-overlay-host"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (screen) layout->addWidget(screen);

    overlay_ = new QFrame(this);
    overlay_->setObjectName(QStringLiteral("call-overlay"));
    overlay_->setAutoFillBackground(true);
    auto *box = new QVBoxLayout(overlay_);
    title_ = new QLabel(overlay_);
    title_->setObjectName(QStringLiteral("call-overlay-title"));
    title_->setAlignment(Qt::AlignCenter);
    box->addWidget(title_);
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const char *key) {
        auto *b = new QPushButton(overlay_);
        b->setObjectName(QLatin1String(key));
        buttons->addWidget(b);
        return b;
    };
    decline_ = button("call_decline");
    accept_ = button("call_accept");
    end_ = button("call_end");
    box->addLayout(buttons);
    overlay_->hide();

    connect(accept_, &QPushButton::clicked, this, [] { framework::detach(CallController::I().acceptIncomingCall(), QStringLiteral("call accept")); });
    connect(decline_, &QPushButton::clicked, this, [] { framework::detach(CallController::I().declineIncomingCall(), QStringLiteral("call decline")); });
    connect(end_, &QPushButton::clicked, this, [] { CallController::I().clearActiveCall(); });
    CallController::I().active().listen(this, [this](const auto &) { showCallState(); });
    CallController::I().incoming().listen(this, [this](const auto &) { showCallState(); }, true);
}

void CallOverlayHost::showCallState() {
    CallController &calls = CallController::I();
    const auto &ringing = calls.incoming().value();
    const auto &active = calls.active().value();
    if (!ringing && !active) {
        overlay_->hide();
        return;
    }
    if (ringing) {
        title_->setText(s(ringing->video ? QStringLiteral("call_incoming_video") : QStringLiteral("call_incoming_audio")) +
                        QStringLiteral("\n") + ringing->name);
    } else {
        title_->setText(s(active->video() ? QStringLiteral("call_video_call") : QStringLiteral("call_voice_call")) +
                        QStringLiteral("\n") + active->name);
    }
    accept_->setText(s(QStringLiteral("call_accept")));
    decline_->setText(s(QStringLiteral("call_decline")));
    end_->setText(s(QStringLiteral("call_end")));
    accept_->setVisible(ringing.has_value());
    decline_->setVisible(ringing.has_value());
    end_->setVisible(!ringing && active);
    overlay_->setGeometry(rect());
    overlay_->show();
    overlay_->raise();
}

void CallOverlayHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

} // namespace zelto

namespace zelto {

void CallOverlayHost::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    CallController::I().attach();
}

} // namespace zelto
