#pragma once
// An observable value: value(), set(), listen(). Listeners are told only when
// the value really changes. Collections are replaced, never changed in place.
// A widget listens with itself as the context: listen(this, fn, true) tells it
// the current value at once and every change until the widget is destroyed.

#include "framework/subscription.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace framework {

namespace detail {
template <typename Fn>
struct ListenerList {
    struct Entry {
        Fn fn;
        bool active = true;
        // Set for a listener bound to a context object.
        bool bound = false;
        QPointer<QObject> context;
        QMetaObject::Connection contextGone;

        // Removed, or its context already destroyed (or being destroyed).
        bool live() const { return active && (!bound || context); }
    };
    std::vector<std::shared_ptr<Entry>> entries;

    ListenerList() = default;
    ListenerList(const ListenerList &) = delete;
    ListenerList &operator=(const ListenerList &) = delete;
    // The contexts of bound listeners no longer need to tell this list.
    ~ListenerList() {
        for (const auto &e : entries)
            if (e->bound) QObject::disconnect(e->contextGone);
    }

    std::shared_ptr<Entry> add(Fn fn) {
        auto e = std::make_shared<Entry>();
        e->fn = std::move(fn);
        entries.push_back(e);
        return e;
    }
    void remove(const std::shared_ptr<Entry> &e) {
        e->active = false;
        if (e->bound) QObject::disconnect(e->contextGone);
        std::erase(entries, e);
    }
    // Listeners present now; ones added while these run wait for the next call,
    // ones removed while these run are skipped.
    template <typename... A>
    void call(const A &...args) const {
        const auto snapshot = entries;
        for (const auto &e : snapshot)
            if (e->live()) e->fn(args...);
    }
};

// Adds `fn` to the listeners of `state` (a weakly held object with a
// `listeners` member) for as long as `context` exists.
template <typename State, typename Fn>
std::shared_ptr<typename ListenerList<Fn>::Entry> bindListener(const std::shared_ptr<State> &state, QObject *context,
                                                                Fn fn) {
    if (!context) throw std::invalid_argument("listen: no context object");
    auto entry = state->listeners.add(std::move(fn));
    entry->bound = true;
    entry->context = context;
    std::weak_ptr<State> weakState = state;
    std::weak_ptr<typename ListenerList<Fn>::Entry> weakEntry = entry;
    entry->contextGone = QObject::connect(context, &QObject::destroyed, [weakState, weakEntry] {
        auto s = weakState.lock();
        auto e = weakEntry.lock();
        if (s && e) s->listeners.remove(e);
    });
    return entry;
}
} // namespace detail

template <typename T>
class Observable {
public:
    using Listener = std::function<void(const T &)>;

    explicit Observable(T initial = T{}) : state_(std::make_shared<State>()) { state_->value = std::move(initial); }
    Observable(const Observable &) = delete;
    Observable &operator=(const Observable &) = delete;

    const T &value() const { return state_->value; }
    operator const T &() const { return state_->value; }

    // Stores `v`; notifies the listeners only when it differs from the current value.
    void set(T v) {
        if (v == state_->value) return;
        state_->value = std::move(v);
        notify();
    }
    // Stores `v` and notifies even when equal (for values without a meaningful ==).
    void force(T v) {
        state_->value = std::move(v);
        notify();
    }

    [[nodiscard]] Subscription listen(Listener fn) {
        auto entry = state_->listeners.add(std::move(fn));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, entry] {
            if (auto s = weak.lock()) s->listeners.remove(entry);
        });
    }

    // Calls `fn` with every change until `context` is destroyed: the listener
    // goes with it and is never called after. With `callNow`, `fn` is also
    // called at once with the current value. Throws std::invalid_argument for
    // a null context.
    void listen(QObject *context, Listener fn, bool callNow = false) {
        auto entry = detail::bindListener(state_, context, std::move(fn));
        if (!callNow) return;
        auto keep = state_;  // the listener may destroy this observable
        const T current = keep->value;
        if (entry->live()) entry->fn(current);
    }

    std::size_t listenerCount() const { return state_->listeners.entries.size(); }

private:
    struct State {
        T value{};
        std::uint64_t round = 0;
        detail::ListenerList<Listener> listeners;
    };
    // A listener that sets a newer value starts a new round, which tells every
    // listener; the older round then stops, so nobody is left with a stale value.
    void notify() {
        auto keep = state_;  // a listener may destroy this observable
        const auto round = ++keep->round;
        const T current = keep->value;
        const auto snapshot = keep->listeners.entries;
        for (const auto &e : snapshot) {
            if (keep->round != round) return;
            if (e->live()) e->fn(current);
        }
    }
    std::shared_ptr<State> state_;
};

} // namespace framework
