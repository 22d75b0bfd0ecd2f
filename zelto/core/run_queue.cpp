#include "zelto/core/run_queue.h"

#include <algorithm>

namespace zelto {

bool RunQueue::Acquire::await_ready() noexcept {
    if (queue_->running_ >= queue_->maxRunning_) return false;
    ++queue_->running_;
    return true;
}

void RunQueue::Acquire::await_suspend(std::coroutine_handle<> h) {
    handle_ = h;
    queued_ = true;
    queue_->waiters_.push_back(this);
}

RunQueue::Acquire::~Acquire() {
    if (queued_) std::erase(queue_->waiters_, this);
}

void RunQueue::release() {
    if (waiters_.empty()) {
        --running_;
        return;
    }
    // The place passes to the first in line: `running_` stays as it is.
    Acquire *next = waiters_.front();
    waiters_.pop_front();
    next->queued_ = false;
    next->handle_.resume();
}

} // namespace zelto
