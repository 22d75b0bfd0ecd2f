#pragma once
// One call per event-loop turn however many sources asked for it: the home
// views rebuild once after a burst of changes (typing activity, counts, the
// menu) instead of once per change, and painted lists look again at their
// moving rings once after a scroll. Held as a member of `owner`; the queued
// call is dropped when the owner goes first.

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

namespace zelto {

class CoalescedCall {
public:
    CoalescedCall(QObject *owner, std::function<void()> run) : owner_(owner), run_(std::move(run)) {}
    CoalescedCall(const CoalescedCall &) = delete;
    CoalescedCall &operator=(const CoalescedCall &) = delete;

    // Runs the call on the next turn unless it is already queued.
    void request() {
        if (queued_) return;
        queued_ = true;
        // The owner is the context: Qt drops the call when the owner (and
        // with it this member) is destroyed before the next turn.
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                queued_ = false;
                run_();
            },
            Qt::QueuedConnection);
    }
    bool queued() const { return queued_; }

private:
    QObject *owner_;
    std::function<void()> run_;
    bool queued_ = false;
};

} // namespace zelto
