#pragma once
// The ringing call over the whole window: who calls, whether it is a video
// or a voice call, the caller's picture on a pulsing disc (still when motion
// is reduced), and decline and answer.
//
// Children for widget tests: "incoming-call-kind" (QLabel), "incoming-call-name"
// (QLabel), "incoming-call-avatar" (Avatar), "call-decline" and "call-accept"
// (CallRoundButton).

#include "framework/clock.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace zelto {

class Avatar;
class CallRoundButton;

class IncomingCallScreen : public QWidget {
    Q_OBJECT
public:
    // One way of the pulse (forward, then back).
    static constexpr framework::Duration kPulse{650};
    static constexpr double kDisc = 140;

    explicit IncomingCallScreen(QWidget *parent = nullptr);
    ~IncomingCallScreen() override;

    // The disc's diameter now.
    double discDiameter() const;
    bool pulsing() const { return pulse_.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void syncPulse();
    QRect discArea() const;

    QWidget *content_ = nullptr;
    QLabel *kindIcon_ = nullptr;
    QLabel *kind_ = nullptr;
    QLabel *name_ = nullptr;
    QWidget *middle_ = nullptr;
    QPointer<Avatar> avatar_;
    QString avatarFor_;
    CallRoundButton *decline_ = nullptr;
    CallRoundButton *accept_ = nullptr;
    framework::Timer pulse_;
    framework::TimePoint pulseStart_{};
};

} // namespace zelto
