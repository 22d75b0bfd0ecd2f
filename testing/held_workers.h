#pragma once
// Holds every thread of the client's worker pool until released (or until the
// holder goes), so work handed to the pool meanwhile is still waiting however
// fast the machine is.

#include "framework/workers.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace testing_support {

class HeldWorkers {
public:
    HeldWorkers() : count_(framework::workers()->maxThreadCount()) {
        auto running = std::make_shared<QSemaphore>();
        for (int i = 0; i < count_; ++i)
            framework::workers()->start([gate = gate_, running] {
                running->release();
                gate->acquire();
            });
        running->acquire(count_);
    }
    ~HeldWorkers() { release(); }
    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;

    void release() {
        gate_->release(count_);
        count_ = 0;
    }

private:
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    int count_;
};

} // namespace testing_support
