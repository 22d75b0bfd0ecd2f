#pragma once
// At most two translation requests at a time; callers that find both places
// taken wait and start in the order in which they asked. A finished request
// (also a failed one) hands its place straight to the first waiting caller,
// so nobody who arrives in between starts first.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace zelto {

class TranslateQueue {
public:
    static constexpr int kMaxRunning = 2;

    static TranslateQueue &I();
    TranslateQueue(const TranslateQueue &) = delete;
    TranslateQueue &operator=(const TranslateQueue &) = delete;

    // Runs `task` when a place is free; its result, or its failure, passes
    // through unchanged.
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> task) {
        co_await acquire();
        Place held(this);
        auto started = task();
        co_return co_await std::move(started);
    }

    int running() const { return running_; }
    int waiting() const { return int(waiters_.size()); }

private:
    TranslateQueue() = default;

    // Waits for a place; a caller destroyed while waiting leaves the line.
    class Acquire {
    public:
        explicit Acquire(TranslateQueue *queue) : queue_(queue) {}
        Acquire(const Acquire &) = delete;
        Acquire(Acquire &&o) noexcept : queue_(o.queue_) {}
        ~Acquire();
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() noexcept {}

    private:
        friend class TranslateQueue;
        TranslateQueue *queue_;
        std::coroutine_handle<> handle_;
        bool queued_ = false;
    };
    // A place held for the length of one task.
    class Place {
    public:
        explicit Place(TranslateQueue *queue) : queue_(queue) {}
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;
        ~Place() { queue_->release(); }

    private:
        TranslateQueue *queue_;
    };

    Acquire acquire() { return Acquire(this); }
    void release();

    int running_ = 0;
    std::deque<Acquire *> waiters_;
};

} // namespace zelto
