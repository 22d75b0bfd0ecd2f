/*
 * Holds a child widget and waits for a suitable moment to offer the release notes. The timer calls
 * attempt(), which asks routeIsCurrent() and the host's callback, then either starts maybeShow()
 * as a detached task or sets the timer again. The flag shownThisRun belongs to the controller, so
 * gates sharing one controller act once between them.
 */
#include "orvane_whats_new/orvane_whats_new_gate.h"

#include "orvane_whats_new/orvane_whats_new_ui.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

namespace orvane_whats_new {

Q_LOGGING_CATEGORY(lcGate, "orvane_whats_new")

namespace {
QCoro::Task<void> showLogged(OrvaneWhatsNew *controller, QPointer<QWidget> context) {
    try {
        if (!context) co_return;
        co_await maybeShow(*controller, context);
    } catch (...) {
        qCWarning(lcGate).noquote() << "orvane_whats_new:" << framework::describeError(std::current_exception());
    }
}
} // namespace

OrvaneWhatsNewGate::OrvaneWhatsNewGate(OrvaneWhatsNew &controller, QWidget *child, std::function<bool()> allowed,
                                       framework::Duration delay, QWidget *parent)
    : QWidget(parent), controller_(controller), child_(child), allowed_(std::move(allowed)), timer_([this] { attempt(); }) {
    setObjectName(QStringLiteral("whats-new-gate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    if (!controller_.shownThisRun) timer_.start(delay);
}

bool OrvaneWhatsNewGate::routeIsCurrent() const {
    const framework::Navigator *nav = framework::Navigator::of(this);
    if (!nav) return true;
    const QWidget *top = nav->currentPage();
    return top && (top == this || top->isAncestorOf(this));
}

void OrvaneWhatsNewGate::attempt() {
    if (controller_.shownThisRun) return;
    ++tries_;
    if (routeIsCurrent() && (!allowed_ || allowed_())) {
        // Set before the task starts, so no other gate can begin a second check; a check that
        // fails is not repeated by the gates.
        controller_.shownThisRun = true;
        framework::detach(showLogged(&controller_, QPointer<QWidget>(this)));
        return;
    }
    // Tries 1 to 30 set the timer again and try 31 is the last.
    if (tries_ <= kMaxRetries) timer_.start(kRetryInterval);
}

} // namespace orvane_whats_new
