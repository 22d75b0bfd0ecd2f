#pragma once
// A broadcast stream: add() delivers the event on the next turn of the event
// loop to every listener registered at delivery time.

#include "framework/observable.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace framework {

template <typename T>
class Broadcast {
public:
    using Listener = std::function<void(const T &)>;

    Broadcast() : state_(std::make_shared<State>()) {}
    Broadcast(const Broadcast &) = delete;
    Broadcast &operator=(const Broadcast &) = delete;

    void add(T event) {
        std::weak_ptr<State> weak = state_;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, event = std::move(event)] {
                if (auto s = weak.lock()) s->listeners.call(event);
            },
            Qt::QueuedConnection);
    }

    [[nodiscard]] Subscription listen(Listener fn) {
        auto entry = state_->listeners.add(std::move(fn));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, entry] {
            if (auto s = weak.lock()) s->listeners.remove(entry);
        });
    }

    // Delivers every later event to `fn` until `context` is destroyed: the
    // listener goes with it and is never called after (not even for an event
    // added before). Throws std::invalid_argument for a null context.
    void listen(QObject *context, Listener fn) { detail::bindListener(state_, context, std::move(fn)); }

    std::size_t listenerCount() const { return state_->listeners.entries.size(); }

private:
    struct State {
        detail::ListenerList<Listener> listeners;
    };
    std::shared_ptr<State> state_;
};

} // namespace framework
