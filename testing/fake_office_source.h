#pragma once
// An office data source for the office tests: it answers each call from JSON
// (the demo office's documents unless a test scripts its own), fails when a
// test scripts a failure, answers later on the FakeClock in its delay mode,
// logs every call with its language and extra query or body, and keeps the
// preferences in memory (optionally failing every read).
//
// Keep it alive until its last call has answered: a call waiting on the
// clock refers to it.

#include "orvane_sales_design_tv/source/office_data_source.h"

#include "framework/clock.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace testing_support {

class FakeOfficeSource : public orvane_sales_design_tv::OfficeDataSource {
public:
    using Json = orvane_sales_design_tv::Json;

    // The failures the office tells apart: a refusal (its text holds "403"),
    // any other failed request, and a failure that is no request's at all.
    enum class Failure { Forbidden, Http, Network };
    // The text of each kind: "403 forbidden", "HTTP 500", "network unreachable".
    static QString failureText(Failure kind);

    struct Call {
        QString method;  // "get", "post", "prefGet", "prefSet"
        QString call;    // the call name, or the preference key
        QString lang;    // empty for the preferences
        Json data;       // the extra query (get), the body (post), the value (prefSet)
    };

    // Answers "access" (allowed, empty copy), "layout", "live" and "world"
    // from the demo office's documents in testing/fixtures/office.
    FakeOfficeSource();

    // The answer of every later GET of `call` (a map; a test may give other
    // JSON to see how the office takes it).
    void answer(const QString &call, Json reply);
    // The answer of a GET of `call` made from its extra query.
    void answer(const QString &call, std::function<Json(const Json &extra)> reply);
    // The answer of every later POST of `call` (default: {"ok": true}).
    void answerPost(const QString &call, Json reply);
    // The answer of a POST of `call` made from its body.
    void answerPost(const QString &call, std::function<Json(const Json &body)> reply);
    // Drops the answer of `call`: its GET fails as an HTTP 404 then.
    void forget(const QString &call);
    // The next `times` GETs or POSTs of `call` fail with `kind`; `times` 0:
    // every one until cleared.
    void fail(const QString &call, Failure kind, int times = 1);
    void clearFailures() { failures_.clear(); }

    // Delay mode: every later call answers `delay` later on the clock in force;
    // a call name can have its own delay (0 clears it).
    void setDelay(framework::Duration delay) { delay_ = delay; }
    void setDelay(const QString &call, framework::Duration delay);

    // Preferences in memory; in the failing mode prefGet always fails.
    std::map<QString, QString> prefs;
    bool prefGetFails = false;
    bool prefSetFails = false;

    const std::vector<Call> &log() const { return log_; }
    // The GETs and POSTs so far as "get access jp", "post ctl pt {...}" lines
    // (the extra or body only when not empty).
    QStringList transcript() const;
    // How many GETs of `call` were made.
    int count(const QString &call) const;
    // Calls still waiting on the clock.
    int pending() const { return pending_; }
    void clearLog() { log_.clear(); }

    QCoro::Task<Json> get(QString call, QString lang, Json extra = Json::object()) override;
    QCoro::Task<Json> post(QString call, QString lang, Json body) override;
    QCoro::Task<std::optional<QString>> prefGet(QString key) override;
    QCoro::Task<void> prefSet(QString key, QString value) override;

private:
    struct Scripted {
        Failure kind;
        int times;  // 0: until cleared
    };
    std::optional<Failure> takeFailure(const QString &call);
    framework::Duration delayOf(const QString &call) const;
    QCoro::Task<void> wait(framework::Duration delay);

    std::map<QString, std::function<Json(const Json &)>> answers_;
    std::map<QString, std::function<Json(const Json &)>> postAnswers_;
    std::map<QString, std::deque<Scripted>> failures_;
    std::map<QString, framework::Duration> callDelays_;
    framework::Duration delay_{0};
    std::vector<Call> log_;
    int pending_ = 0;
};

} // namespace testing_support
