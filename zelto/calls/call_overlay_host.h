#pragma once
// Lets calls take over the window from anywhere: the host shows the screen it
// wraps unchanged and, while a call rings or runs, keeps one full-window call
// page on the root navigator above every page and panel; the page goes when
// the call is over. The page shows the incoming-call screen while a call
// rings and the in-call screen while one is active.
//
// The page is named "call-page" and its route "call".

#include "framework/clock.h"

#include <QPointer>
#include <QWidget>

namespace framework {
class Navigator;
}

namespace zelto {

// The call page: the incoming-call or the in-call screen, as the controller's
// state says. A back request does not close it.
class CallPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kRoute = "call";
    static constexpr framework::Duration kFadeIn{180};
    explicit CallPage(QWidget *parent = nullptr);
    // Fades the page in from transparent.
    void fadeIn();
    bool fading() const { return fade_.isActive(); }
    // The screen shown now: "incoming", "session" or "none".
    QString showing() const { return showing_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();

    QString showing_;
    QWidget *screen_ = nullptr;
    framework::Timer fade_;
    framework::TimePoint fadeStart_{};
};

class CallOverlayHost : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `screen` and shows it filling the host.
    explicit CallOverlayHost(QWidget *screen, QWidget *parent = nullptr);
    ~CallOverlayHost() override;
    QWidget *screen() const { return screen_; }
    // The call page this host keeps on the navigator, or nullptr.
    CallPage *callPage() const { return route_.data(); }

protected:
    // The call controller starts listening for calls when a host first shows;
    // from then on the host follows the calls.
    void showEvent(QShowEvent *event) override;

private:
    bool hasCall() const;
    void sync();

    QWidget *screen_ = nullptr;
    bool started_ = false;
    QPointer<CallPage> route_;
    QPointer<framework::Navigator> navigator_;
};

} // namespace zelto
