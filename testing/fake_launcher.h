#pragma once
// A launcher for tests: records every request ("open <url>" or
// "folder <path>") and answers as scripted: success, refusal or a thrown
// error, at once or after a delay on the clock in force (delayed mode, for
// the interleavings of a caller that awaits it). Installed while it lives.

#include "platform/launcher.h"

#include "framework/clock.h"

#include <QStringList>

#include <stdexcept>

namespace testing_support {

class FakeLauncher final : public platform::Launcher {
public:
    enum class Answer { Success, Refusal, Throw };

    FakeLauncher() { platform::Launcher::install(this); }
    ~FakeLauncher() override { platform::Launcher::install(nullptr); }
    FakeLauncher(const FakeLauncher &) = delete;
    FakeLauncher &operator=(const FakeLauncher &) = delete;

    QCoro::Task<bool> openUrl(QUrl url) override {
        calls << QStringLiteral("open ") + url.toString(QUrl::FullyEncoded);
        return answer();
    }
    QCoro::Task<bool> showInFolder(QString path) override {
        calls << QStringLiteral("folder ") + path;
        return answer();
    }

    QStringList calls;
    Answer next = Answer::Success;
    // Answers this long after the request (0: at once).
    framework::Duration delay{0};

private:
    QCoro::Task<bool> answer() {
        const Answer a = next;
        const framework::Duration wait = delay;
        return respond(a, wait);
    }
    static QCoro::Task<bool> respond(Answer a, framework::Duration wait) {
        if (wait.count() > 0) co_await framework::sleepFor(wait);
        if (a == Answer::Throw) throw std::runtime_error("launcher failed");
        co_return a == Answer::Success;
    }
};

} // namespace testing_support
