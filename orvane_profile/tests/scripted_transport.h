#pragma once
// An in-process transport for the profile kit's tests: it records every
// request and answers from scripts per "OP path" (used in turn, the last one
// repeating), each answer a JSON reply, bytes, or a failure to throw, after
// an optional delay on the clock in force. Unscripted requests fail.

#include "orvane_profile/transport.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <map>
#include <vector>

namespace orvane_profile::test {

struct Call {
    QString op;    // "getJson", "postJson", "postFile", "getBytes"
    QString path;
    TextMap query;    // getJson
    Json body;        // postJson
    TextMap fields;   // postFile
    QString filePath; // postFile
};

struct Answer {
    Json json = Json::object();
    QByteArray bytes;
    std::exception_ptr error;
    framework::Duration delay{0};

    static Answer reply(Json j, framework::Duration delay = framework::Duration{0}) {
        Answer a;
        a.json = std::move(j);
        a.delay = delay;
        return a;
    }
    static Answer data(QByteArray b) {
        Answer a;
        a.bytes = std::move(b);
        return a;
    }
    template <typename E>
    static Answer fail(E e, framework::Duration delay = framework::Duration{0}) {
        Answer a;
        a.error = std::make_exception_ptr(std::move(e));
        a.delay = delay;
        return a;
    }
};

class ScriptedTransport : public OrvaneProfileTransport {
public:
    void on(const QString &op, const QString &path, Answer a) { scripts_[op + QLatin1Char(' ') + path].answers.push_back(std::move(a)); }
    void clearScripts() { scripts_.clear(); }

    std::vector<Call> calls;
    // Requests that started and have not answered yet.
    int pending = 0;

    QCoro::Task<Json> getJson(QString path, TextMap query) override {
        Call c{QStringLiteral("getJson"), path, std::move(query), {}, {}, {}};
        const Answer a = co_await answer(std::move(c));
        co_return a.json;
    }
    QCoro::Task<Json> postJson(QString path, Json body) override {
        Call c{QStringLiteral("postJson"), path, {}, std::move(body), {}, {}};
        const Answer a = co_await answer(std::move(c));
        co_return a.json;
    }
    QCoro::Task<Json> postFile(QString path, TextMap fields, QString filePath) override {
        Call c{QStringLiteral("postFile"), path, {}, {}, std::move(fields), filePath};
        const Answer a = co_await answer(std::move(c));
        co_return a.json;
    }
    QCoro::Task<QByteArray> getBytes(QString path) override {
        Call c{QStringLiteral("getBytes"), path, {}, {}, {}, {}};
        const Answer a = co_await answer(std::move(c));
        co_return a.bytes;
    }

private:
    QCoro::Task<Answer> answer(Call call) {
        const QString key = call.op + QLatin1Char(' ') + call.path;
        calls.push_back(std::move(call));
        auto it = scripts_.find(key);
        if (it == scripts_.end() || it->second.answers.empty())
            throw std::runtime_error(("unscripted request " + key).toStdString());
        Script &script = it->second;
        Answer a = script.answers[std::min(script.next, script.answers.size() - 1)];
        ++script.next;
        ++pending;
        if (a.delay.count() > 0) co_await framework::sleepFor(a.delay);
        --pending;
        if (a.error) std::rethrow_exception(a.error);
        co_return a;
    }

    struct Script {
        std::vector<Answer> answers;
        std::size_t next = 0;
    };
    std::map<QString, Script> scripts_;
};

} // namespace orvane_profile::test
