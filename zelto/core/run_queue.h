#pragma once
// At most a fixed number of tasks at a time; callers that find every place
// taken wait and start in the order in which they asked. A finished task
// (also a failed one) hands its place straight to the first waiting caller,
// so nobody who arrives in between starts first.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>

namespace zelto {

class RunQueue {
public:
    explicit RunQueue(int maxRunning) : maxRunning_(maxRunning) {}
    RunQueue(const RunQueue &) = delete;
    RunQueue &operator=(const RunQueue &) = delete;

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
    // Waits for a place; a caller destroyed while waiting leaves the line.
    class Acquire {
    public:
        explicit Acquire(RunQueue *queue) : queue_(queue) {}
        Acquire(const Acquire &) = delete;
        Acquire(Acquire &&o) noexcept : queue_(o.queue_) {}
        ~Acquire();
        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> h);
        void await_resume() noexcept {}

    private:
        friend class RunQueue;
        RunQueue *queue_;
        std::coroutine_handle<> handle_;
        bool queued_ = false;
    };
    // A place held for the length of one task.
    class Place {
    public:
        explicit Place(RunQueue *queue) : queue_(queue) {}
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;
        ~Place() { queue_->release(); }

    private:
        RunQueue *queue_;
    };

    Acquire acquire() { return Acquire(this); }
    void release();

    int maxRunning_;
    int running_ = 0;
    std::deque<Acquire *> waiters_;
};

} // namespace zelto
