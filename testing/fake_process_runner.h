#pragma once
// A process runner for tests: records every run as one line (the program and
// its arguments joined by " | ") and answers with the exit code `answer`
// gives for it (0 when unset), or throws when it says -1 ("cannot start"),
// at once or after a delay on the clock in force. Installed while it lives.

#include "platform/process_runner.h"

#include "framework/clock.h"

#include <QStringList>

#include <functional>
#include <stdexcept>

namespace testing_support {

class FakeProcessRunner final : public platform::ProcessRunner {
public:
    static constexpr int kCannotStart = -1;

    FakeProcessRunner() { platform::ProcessRunner::install(this); }
    ~FakeProcessRunner() override { platform::ProcessRunner::install(nullptr); }
    FakeProcessRunner(const FakeProcessRunner &) = delete;
    FakeProcessRunner &operator=(const FakeProcessRunner &) = delete;

    QCoro::Task<int> run(QString program, QStringList args) override {
        const QString line = (QStringList{program} + args).join(QStringLiteral(" | "));
        calls << line;
        return respond(answer ? answer(program, args) : 0, delay);
    }

    QStringList calls;
    std::function<int(const QString &program, const QStringList &args)> answer;
    // Answers this long after the start (0: at once).
    framework::Duration delay{0};

private:
    static QCoro::Task<int> respond(int code, framework::Duration wait) {
        if (wait.count() > 0) co_await framework::sleepFor(wait);
        if (code == kCannotStart) throw std::runtime_error("could not start the program");
        co_return code;
    }
};

} // namespace testing_support
