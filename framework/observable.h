#pragma once
// An observable value: value(), set(), listen(). Listeners are told only when
// the value really changes. Collections are replaced, never changed in place.

#include "framework/subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace framework {

namespace detail {
template <typename Fn>
struct ListenerList {
    struct Entry {
        Fn fn;
        bool active = true;
    };
    std::vector<std::shared_ptr<Entry>> entries;

    std::shared_ptr<Entry> add(Fn fn) {
        auto e = std::make_shared<Entry>(Entry{std::move(fn), true});
        entries.push_back(e);
        return e;
    }
    void remove(const std::shared_ptr<Entry> &e) {
        e->active = false;
        std::erase(entries, e);
    }
    // Listeners present now; ones added while these run wait for the next call,
    // ones removed while these run are skipped.
    template <typename... A>
    void call(const A &...args) const {
        const auto snapshot = entries;
        for (const auto &e : snapshot)
            if (e->active) e->fn(args...);
    }
};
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
            if (e->active) e->fn(current);
        }
    }
    std::shared_ptr<State> state_;
};

} // namespace framework
