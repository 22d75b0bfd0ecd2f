/*
 * Holds the one shared service and turns a resumed state into a detached refresh, whose coroutine
 * ends without doing any work.
 */
#include "zelto/calls/call_presence.h"

#include "framework/task.h"

namespace zelto {

CallPresence &CallPresence::I() {
    static CallPresence presence;
    return presence;
}

void CallPresence::didChangeAppLifecycleState(AppLifecycle state) {
    if (state == AppLifecycle::resumed) framework::detach(refresh(), QStringLiteral("call presence"));
}

QCoro::Task<void> CallPresence::refresh() { co_return; }

} // namespace zelto
