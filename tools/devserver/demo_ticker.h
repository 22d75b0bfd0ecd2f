#pragma once
// A repeating step of the demo on framework::Clock (a test's FakeClock moves
// it), owned by the server it talks to: it ends with that server. The name
// finds it again (findChild), so a step is started once per server.

#include "framework/clock.h"

#include <QObject>

#include <functional>

namespace devserver {

class DemoTicker : public QObject {
public:
    DemoTicker(QObject *owner, const char *name, framework::Duration every, std::function<void()> step)
        : QObject(owner), timer_(std::move(step)) {
        setObjectName(QString::fromLatin1(name));
        timer_.start(every, true);
    }
    static bool runsOn(const QObject *owner, const char *name) {
        return owner->findChild<QObject *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly) != nullptr;
    }

private:
    framework::Timer timer_;
};

} // namespace devserver
