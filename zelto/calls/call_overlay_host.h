#pragma once
// Shows a screen and, above it, the call screens whenever the call
// controller's state changes: the incoming call with answer and decline, or
// the call in progress with end.
//
// Children for widget tests: "call-overlay" (QFrame, shown while a call rings
// or runs), "call-overlay-title" (QLabel), "call_accept", "call_decline",
// "call_end" (QPushButtons named after their text keys).

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace zelto {

class CallOverlayHost : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `screen` and shows it filling the host.
    explicit CallOverlayHost(QWidget *screen, QWidget *parent = nullptr);
    QWidget *screen() const { return screen_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The call controller starts listening for calls when a host first shows.
    void showEvent(QShowEvent *event) override;

private:
    void showCallState();

    QWidget *screen_ = nullptr;
    QFrame *overlay_ = nullptr;
    QLabel *title_ = nullptr;
    QPushButton *accept_ = nullptr;
    QPushButton *decline_ = nullptr;
    QPushButton *end_ = nullptr;
};

} // namespace zelto
