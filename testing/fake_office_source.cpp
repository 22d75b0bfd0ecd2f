/*
 * Answers office calls inside the test process, without a server. A GET or POST is logged, takes
 * at most one scripted failure and has its reply made before the coroutine waits; after the wait
 * it throws or returns. Scripts changed during the wait therefore touch only later GETs and POSTs.
 * Preference calls work the other way round: they look at their failure flag and the map after the
 * wait, so a change made meanwhile does reach them.
 */
#include "testing/fake_office_source.h"

#include "testing/build_paths.h"

#include <QFile>

#include <stdexcept>

namespace testing_support {

namespace {

using Json = FakeOfficeSource::Json;

// The constructor loads its documents through this, so a fixture that can't be opened stops the
// fake from being built, with the file's name in the error.
Json officeDocument(const char *name) {
    QFile file(fixturePath(QStringLiteral("office/") + QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("missing office fixture ") + name);
    return Json::parse(file.readAll().toStdString());
}

} // namespace

QString FakeOfficeSource::failureText(Failure kind) {
    switch (kind) {
    case Failure::Forbidden:
        return QStringLiteral("403 forbidden");
    case Failure::Http:
        return QStringLiteral("HTTP 500");
    case Failure::Network:
        break;
    }
    return QStringLiteral("network unreachable");
}

FakeOfficeSource::FakeOfficeSource() {
    answer(QStringLiteral("access"), Json{{"allowed", true}, {"copy", Json::object()}});
    answer(QStringLiteral("layout"), officeDocument("demo_layout.json"));
    answer(QStringLiteral("live"), officeDocument("demo_live.json"));
    answer(QStringLiteral("world"), officeDocument("demo_world.json"));
}

void FakeOfficeSource::answer(const QString &call, Json reply) {
    // The lambda returns a copy of the captured reply each time, so one script serves any number
    // of GETs. Assigning replaces whatever answered `call` before.
    answers_[call] = [reply = std::move(reply)](const Json &) { return reply; };
}

void FakeOfficeSource::answer(const QString &call, std::function<Json(const Json &)> reply) {
    answers_[call] = std::move(reply);
}

void FakeOfficeSource::answerPost(const QString &call, Json reply) {
    postAnswers_[call] = [reply = std::move(reply)](const Json &) { return reply; };
}

void FakeOfficeSource::answerPost(const QString &call, std::function<Json(const Json &body)> reply) {
    postAnswers_[call] = std::move(reply);
}

void FakeOfficeSource::forget(const QString &call) { answers_.erase(call); }

void FakeOfficeSource::fail(const QString &call, Failure kind, int times) {
    // Failures queue up: fail(c, Http, 2) followed by fail(c, Network) makes three calls of c
    // fail, with HTTP 500, HTTP 500 and then the network text.
    failures_[call].push_back(Scripted{kind, times});
}

void FakeOfficeSource::setDelay(const QString &call, framework::Duration delay) {
    // Erasing the entry makes delayOf() fall back to the general delay, so a zero here doesn't
    // mean "at once" while delay_ is positive.
    if (delay.count() <= 0)
        callDelays_.erase(call);
    else
        callDelays_[call] = delay;
}

framework::Duration FakeOfficeSource::delayOf(const QString &call) const {
    const auto it = callDelays_.find(call);
    return it != callDelays_.end() ? it->second : delay_;
}

// Uses up one scripted failure, or returns nullopt when the call should succeed. With times 2 the
// entry drops to 1, then to 0 and leaves the queue; an entry with times 0 is never counted down,
// so it also holds back everything queued behind it.
std::optional<FakeOfficeSource::Failure> FakeOfficeSource::takeFailure(const QString &call) {
    const auto it = failures_.find(call);
    if (it == failures_.end() || it->second.empty())
        return std::nullopt;
    Scripted &next = it->second.front();
    // Copied before pop_front() below destroys the entry that `next` refers to.
    const Failure kind = next.kind;
    if (next.times > 0 && --next.times == 0)
        it->second.pop_front();
    return kind;
}

QCoro::Task<void> FakeOfficeSource::wait(framework::Duration delay) {
    if (delay.count() <= 0)
        co_return;
    // Raised before the coroutine suspends and lowered once it resumes, so pending() counts the
    // calls that sleep at that moment.
    ++pending_;
    co_await framework::sleepFor(delay);
    --pending_;
}

QCoro::Task<Json> FakeOfficeSource::get(QString call, QString lang, Json extra) {
    log_.push_back(Call{QStringLiteral("get"), call, lang, extra});
    // Taken before the wait, so overlapping calls use up the failures in the order they were made,
    // not the order they finish.
    const std::optional<Failure> failure = takeFailure(call);
    // The answer is made when the call is made, as a server would.
    std::optional<Json> reply;
    if (const auto it = answers_.find(call); it != answers_.end())
        reply = it->second(extra);
    co_await wait(delayOf(call));
    // A scripted failure comes before the 404 below. The answer function has already run by now,
    // so its side effects happen even for a call that fails.
    if (failure)
        throw std::runtime_error(failureText(*failure).toStdString());
    if (!reply)
        throw std::runtime_error("HTTP 404");
    co_return std::move(*reply);
}

QCoro::Task<Json> FakeOfficeSource::post(QString call, QString lang, Json body) {
    log_.push_back(Call{QStringLiteral("post"), call, lang, body});
    const std::optional<Failure> failure = takeFailure(call);
    const auto it = postAnswers_.find(call);
    // An unscripted POST succeeds, unlike an unscripted GET, which ends as a 404.
    Json reply = it != postAnswers_.end() ? it->second(body) : Json{{"ok", true}};
    co_await wait(delayOf(call));
    if (failure)
        throw std::runtime_error(failureText(*failure).toStdString());
    co_return reply;
}

QCoro::Task<std::optional<QString>> FakeOfficeSource::prefGet(QString key) {
    log_.push_back(Call{QStringLiteral("prefGet"), key, {}, Json()});
    // Preferences wait for the general delay only; delays and failures set for a call name don't
    // apply to them.
    co_await wait(delay_);
    if (prefGetFails)
        throw std::runtime_error("preferences unavailable");
    const auto it = prefs.find(key);
    if (it == prefs.end())
        co_return std::nullopt;
    // A copy: the task's result is moved from what co_return names.
    std::optional<QString> value = it->second;
    co_return value;
}

QCoro::Task<void> FakeOfficeSource::prefSet(QString key, QString value) {
    log_.push_back(Call{QStringLiteral("prefSet"), key, {}, Json(value.toStdString())});
    co_await wait(delay_);
    if (prefSetFails)
        throw std::runtime_error("preferences unavailable");
    prefs[key] = value;
}

QStringList FakeOfficeSource::transcript() const {
    QStringList lines;
    for (const Call &c : log_) {
        if (c.method != QLatin1String("get") && c.method != QLatin1String("post"))
            continue;
        QString line = c.method + QLatin1Char(' ') + c.call + QLatin1Char(' ') + c.lang;
        // Only objects with members are printed; an array or a plain value as the body leaves the
        // line without data.
        if (c.data.is_object() && !c.data.empty())
            line += QLatin1Char(' ') + QString::fromStdString(c.data.dump());
        lines << line;
    }
    return lines;
}

int FakeOfficeSource::count(const QString &call) const {
    int n = 0;
    for (const Call &c : log_)
        n += c.method == QLatin1String("get") && c.call == call;
    return n;
}

} // namespace testing_support
