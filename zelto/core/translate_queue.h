#pragma once
// At most two translation requests at a time, served in the order asked
// (the rules of RunQueue).

#include "zelto/core/run_queue.h"

namespace zelto {

class TranslateQueue : public RunQueue {
public:
    static constexpr int kMaxRunning = 2;

    static TranslateQueue &I();

private:
    TranslateQueue() : RunQueue(kMaxRunning) {}
};

} // namespace zelto
