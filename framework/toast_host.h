#pragma once
// The snack-bar messenger: a bar floating at the bottom of its parent widget
// that shows one message at a time for a limited time. The host mounted last
// (and still alive) is the process-wide current one, so code without a widget
// of its own reaches it through ToastHost::current() or ToastHost::toast().
//
// Children for widget tests: the bar is the QFrame named after the shown
// message's key ("toast-bar" by default), its text the QLabel "toast-text",
// its buttons QPushButtons named after their action keys.

#include "framework/clock.h"

#include <QColor>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QFrame;
class QHBoxLayout;
class QLabel;

namespace framework {

struct SnackBarAction {
    QString label;
    QString key;
    // Called after the bar was hidden.
    std::function<void()> onPressed;
};

struct SnackBar {
    QString text;
    Duration duration = std::chrono::seconds(4);
    QColor background;  // invalid: the host's default background
    QString key;        // empty: "toast-bar"
    std::vector<SnackBarAction> actions;
    // Stays until it is hidden or replaced, whatever the duration.
    bool persistent = false;
    QColor actionColor;  // invalid: the host's own
};

class ToastHost : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kToastDuration = std::chrono::seconds(3);
    static inline const QColor kDefaultBackground = QColor(0x1E, 0x29, 0x3B);

    // Mounts the host over `parent` and makes it the current one.
    explicit ToastHost(QWidget *parent);
    ~ToastHost() override;

    // The current host, or nullptr when none is mounted.
    static ToastHost *current();
    // A toast on the current host; nothing when none is mounted.
    static void toast(const std::optional<QString> &text);

    // Hides the message shown now and shows `text`, unchanged, for 3 s. A
    // missing, empty or blank text does nothing (a shown message stays).
    void showToast(const std::optional<QString> &text);
    // Shows `bar`, or queues it behind the message shown now.
    void showSnackBar(SnackBar bar);
    // Hides the message shown now; the next queued one, if any, follows.
    void hideCurrent();

    bool isShowing() const { return showing_; }
    // Text of the message shown now (empty when none).
    QString currentText() const;
    std::size_t queuedCount() const { return queue_.size(); }

    void setDefaultBackground(const QColor &color) { defaultBackground_ = color; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void present(SnackBar bar);
    void reposition();

    QFrame *bar_ = nullptr;
    QLabel *label_ = nullptr;
    QHBoxLayout *actionsLayout_ = nullptr;
    Timer timer_;
    std::deque<SnackBar> queue_;
    bool showing_ = false;
    QColor defaultBackground_ = kDefaultBackground;
};

} // namespace framework
