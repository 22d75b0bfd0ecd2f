#pragma once
// Two call engines of this process calling each other, with descriptions and
// candidates moved between them as the call controller moves them through
// the server: the demo's call page and the benchmark use it. Candidates wait
// until the receiving side has the remote description; the caller's travel
// as JSON text, the callee's as the event's nested map, so both forms the
// engine reads are used.

#include "framework/subscription.h"
#include "zelto_calls/desktop_calls.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelto_calls {

class CallLoopback {
public:
    explicit CallLoopback(const CallMediaSources &sources) : CallLoopback(sources, sources) {}
    CallLoopback(const CallMediaSources &callerSources, const CallMediaSources &calleeSources);
    ~CallLoopback();
    CallLoopback(const CallLoopback &) = delete;
    CallLoopback &operator=(const CallLoopback &) = delete;

    CallMediaEngine &caller() { return *caller_; }
    CallMediaEngine &callee() { return *callee_; }

    // Starts both engines and sends the caller's offer; the call connects on
    // its own after that.
    QCoro::Task<void> start(bool video);
    // Ends both sides.
    QCoro::Task<void> stop();

private:
    static QCoro::Task<void> answer(std::shared_ptr<bool> alive, CallLoopback *self, QString sdp);
    static QCoro::Task<void> takeAnswer(std::shared_ptr<bool> alive, CallLoopback *self, QString sdp);

    std::unique_ptr<CallMediaEngine> caller_;
    std::unique_ptr<CallMediaEngine> callee_;
    QList<QVariant> toCallee_, toCaller_;
    bool calleeReady_ = false, callerReady_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    framework::Subscription callerEvents_, calleeEvents_;
};

} // namespace zelto_calls
