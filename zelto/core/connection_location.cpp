// The connection-location service: the policy, the company notice and the pings.

#include "zelto/core/api.h"
#include "zelto/core/location.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/precise_location.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"
#include "platform/app_lifecycle.h"
#include "platform/location_permission.h"

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

namespace zelto {

namespace {

// The hook lives in a function-local static, so it exists from its first use on, whatever the
// order of static initialisation. It is empty until set, which showNotice tests for.
ConnectionLocation::NoticeShower &connNoticeShower() {
    static ConnectionLocation::NoticeShower shower;
    return shower;
}

ConnectionLocation::ContextFinder &connContextFinder() {
    static ConnectionLocation::ContextFinder finder;
    return finder;
}

// Counts the calls of the service under way while it lives.
struct ConnCall {
    explicit ConnCall(int &n) : n_(n) { ++n_; }
    ~ConnCall() { --n_; }
    // Refers to the owner's counter, which must outlive this object. The destructor counts down on
    // an exception or an early co_return as well.
    int &n_;
};

bool connHasToken() { return !Session::I().token().isEmpty(); }

QDateTime connNow() { return framework::Clock::I().wallNow(); }

// As nextAt_ this means "due at once", since the current time is later.
QDateTime connEpoch() { return QDateTime::fromMSecsSinceEpoch(0); }

// The first of a fix and the time limit: whichever comes first resumes the waiter.
struct ConnFixRace {
    std::optional<platform::PositionFix> value;
    bool finished = false;
    // Empty until the race is awaited. If the race finishes before that, only the value is stored
    // and await_ready lets the awaiter go on without suspending.
    std::coroutine_handle<> waiter;
    // 0 stands for no pending timer; the timer's callback clears it before it finishes the race.
    framework::Clock::TimerId limit = 0;

    void finish(std::optional<platform::PositionFix> v) {
        // The later contender ends here: its value is dropped and the waiter is not resumed a
        // second time.
        if (finished) return;
        finished = true;
        value = std::move(v);
        // The handle is taken out before the call, because the resumed coroutine may run to its
        // end inside resume().
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

struct ConnFixAwaiter {
    // Shared with the timer callback and connRunFix, so a contender that comes late still finds a
    // live object.
    std::shared_ptr<ConnFixRace> race;
    bool await_ready() const noexcept { return race->finished; }
    void await_suspend(std::coroutine_handle<> h) noexcept { race->waiter = h; }
    std::optional<platform::PositionFix> await_resume() const { return race->value; }
};

// Both parameters are taken by value so that the coroutine frame owns them; the fix may still be
// running after the time limit has resumed companyPosition.
QCoro::Task<void> connRunFix(std::shared_ptr<ConnFixRace> race,
                             QCoro::Task<std::optional<platform::PositionFix>> inner) {
    std::optional<platform::PositionFix> fix;
    // An exception counts as an attempt without a position. If it escaped, finish would not run
    // and the waiter would sit out the whole time limit.
    try {
        fix = co_await std::move(inner);
    } catch (const std::exception &) {
    }
    if (race->limit && !race->finished) framework::Clock::I().cancel(race->limit);
    race->finish(std::move(fix));
}

} // namespace

ConnectionLocation &ConnectionLocation::I() {
    static ConnectionLocation *instance = new ConnectionLocation();
    return *instance;
}

void ConnectionLocation::setNoticeShower(NoticeShower shower) { connNoticeShower() = std::move(shower); }
void ConnectionLocation::setContextFinder(ContextFinder finder) { connContextFinder() = std::move(finder); }

ConnectionLocation::ConnectionLocation()
    : timer_([this] { framework::detach(tick(QStringLiteral("interval")), QStringLiteral("connection-location tick")); }),
      noticeRetry_([this] {
          // Tested again at this point, because the service may have stopped or the notice been
          // acknowledged since the retry was armed.
          if (started_ && !acknowledged_) framework::detach(showNotice(), QStringLiteral("connection-location notice"));
      }) {}

void ConnectionLocation::start() {
    if (started_) return;
    started_ = true;
    lifecycle_ = platform::AppLifecycle::I().listen([this](bool resumed) { didChangeAppLifecycleState(resumed); });
    // The timer only offers occasions to ping; tick compares nextAt_ with the clock and decides.
    timer_.start(kInterval, true);
    framework::detach(refresh(true), QStringLiteral("connection-location refresh"));
}

void ConnectionLocation::stop() {
    if (!started_) return;
    started_ = false;
    // What is still on its way belongs to the session that ends here.
    ++run_;
    // Coroutines of the old run return on the run mismatch without touching these flags. Left set,
    // they would block refresh and tick after the next start.
    refreshing_ = false;
    busy_ = false;
    lifecycle_ = {};
    timer_.stop();
    noticeRetry_.stop();
    enabled_ = false;
    company_ = false;
    loaded_ = false;
}

void ConnectionLocation::didChangeAppLifecycleState(bool resumed) {
    foreground_ = resumed;
    // Without a company policy tick does nothing in the background, so a ping that fell due there
    // goes out on return.
    if (resumed) framework::detach(tick(QStringLiteral("interval")), QStringLiteral("connection-location tick"));
}

void ConnectionLocation::setEnabledLocally(bool enabled) {
    enabled_ = enabled;
    // Makes the next tick due at once instead of waiting for a time set before the switch was
    // turned on.
    if (enabled) nextAt_ = connEpoch();
}

void ConnectionLocation::applyPrefs(const Json &reply) {
    using json_fields::at;
    using json_fields::has;
    company_ = asStr(at(reply, "policy")) == u"company";
    // Under the company policy a reply without "active" means switched on; "enabled" is read only
    // for other policies.
    if (company_) enabled_ = has(reply, "active") ? asBool(at(reply, "active")) : true;
    else enabled_ = asBool(at(reply, "enabled"));
    // Only the company policy has a notice, so otherwise it counts as acknowledged and does not
    // hold back tick.
    acknowledged_ = company_ ? !asStr(at(reply, "notice_ack_at")).isEmpty() : true;
    // Values outside 5 to 240 minutes are pulled to the nearer limit: 1 becomes 5.
    intervalMin_ = static_cast<int>(std::clamp<qint64>(asInt(at(reply, "interval_min"), 15), 5, 240));
    retentionDays_ = static_cast<int>(std::clamp<qint64>(asInt(at(reply, "retention_days"), 30), 1, 365));
    const Json &last = asMap(at(reply, "last"));
    QString created = asStr(at(last, "created_at")).trimmed();
    // Replaces the blank of "yyyy-MM-dd HH:mm:ss" at index 10 by "T" before the text is parsed as
    // an ISO time.
    if (created.size() > 10 && created.at(10) == u' ') created[10] = u'T';
    const auto lastAt = created.isEmpty() ? std::nullopt : parseIsoDateTime(created);
    // An interval of 15 minutes gives 15 * 60 - 60 = 840 seconds after the last ping. Without a
    // readable last time the ping is due at once.
    nextAt_ = lastAt ? lastAt->addSecs(qint64(intervalMin_) * 60 - 60) : connEpoch();
}

QCoro::Task<void> ConnectionLocation::refresh(bool opening) {
    if (!connHasToken() || refreshing_) co_return;
    refreshing_ = true;
    // stop raises run_, so a reply that arrives after it is recognised by the old number and does
    // not write its policy into a later session.
    const quint64 run = run_;
    try {
        ConnCall call(calls_);
        const Json reply = co_await LocationApi::prefs();
        if (run != run_) co_return;
        loaded_ = true;
        applyPrefs(reply);
    } catch (const std::exception &) {
        // After a stop the flag may already belong to a newer refresh, so only the current run
        // clears it.
        if (run == run_) refreshing_ = false;
        co_return;
    }
    // tick would refuse to ping before the acknowledgement. showNotice runs the "open" tick itself
    // once the notice has closed.
    if (company_ && !acknowledged_) {
        framework::detach(showNotice(), QStringLiteral("connection-location notice"));
        refreshing_ = false;
        co_return;
    }
    // Released before the tick, which can wait long for a position, so that another refresh is not
    // turned away meanwhile. loaded_ is set by now, so tick does not call back into refresh.
    refreshing_ = false;
    co_await tick(opening ? QStringLiteral("open") : QStringLiteral("interval"));
}

QCoro::Task<void> ConnectionLocation::tick(QString reason) {
    // Makes up for a first refresh that failed: while no policy is loaded, a tick reads it again,
    // and refresh then ticks with "open".
    if (started_ && !loaded_ && connHasToken()) {
        co_await refresh(true);
        co_return;
    }
    // The company policy pings in the background too, the personal setting only in the foreground.
    // busy_ keeps a second ping from starting while one is under way.
    const bool due = started_ && enabled_ && (foreground_ || company_) && !busy_ && connHasToken() &&
                     (!company_ || acknowledged_) && connNow() >= nextAt_;
    if (!due) co_return;
    busy_ = true;
    const quint64 run = run_;
    std::optional<platform::PositionFix> fix;
    try {
        if (company_) {
            fix = co_await companyPosition();
        } else {
            const bool granted = co_await LocationAccess::granted();
            if (run != run_) co_return;
            // nextAt_ stays as it is, so the next tick checks the permission again.
            if (!granted) {
                busy_ = false;
                co_return;
            }
            fix = co_await LocationAccess::current();
            if (run != run_) co_return;
            // In personal mode no ping is sent without a position. The company branch goes on to
            // ping even when its fix is empty.
            if (!fix) {
                nextAt_ = connNow().addMSecs(kRetryAfter.count());
                busy_ = false;
                co_return;
            }
        }
        if (run != run_) co_return;
        ConnCall call(calls_);
        const Json reply = co_await LocationApi::ping(fix, reason);
        if (run != run_) co_return;
        // The server may choose the next time, held between one minute and one day (86400
        // seconds).
        const qint64 nextIn = std::clamp<qint64>(asInt(json_fields::at(reply, "next_in_s"), qint64(intervalMin_) * 60),
                                                 60, 86400);
        nextAt_ = connNow().addSecs(nextIn);
    } catch (const ApiException &e) {
        if (run != run_) co_return;
        // "disabled" ends the pings until the policy is read again or the setting is turned on
        // locally; other errors are retried after kRetryAfter.
        if (e.code() == u"disabled") enabled_ = false;
        else nextAt_ = connNow().addMSecs(kRetryAfter.count());
    } catch (const std::exception &) {
        if (run != run_) co_return;
        nextAt_ = connNow().addMSecs(kRetryAfter.count());
    }
    // The run mismatch returns above skip this on purpose: stop has already cleared the flag, and
    // a newer tick may have set it again.
    busy_ = false;
}

QCoro::Task<std::optional<platform::PositionFix>> ConnectionLocation::companyPosition() {
    auto race = std::make_shared<ConnFixRace>();
    // Scheduled before the fix starts, so that connRunFix finds the timer to cancel even if the
    // fix completes at once. When the limit wins, the inner task runs on and its late result is
    // ignored.
    race->limit = framework::Clock::I().schedule(kCompanyFixLimit, [race] {
        race->limit = 0;
        race->finish(std::nullopt);
    });
    framework::detach(connRunFix(race, companyPositionInner()), QStringLiteral("connection-location fix"));
    co_return co_await ConnFixAwaiter{race};
}

QCoro::Task<std::optional<platform::PositionFix>> ConnectionLocation::companyPositionInner() {
    using State = platform::LocationPermissionState;
    try {
        auto &permission = platform::LocationPermission::I();
        // Checked before the permission, so the user is not asked for it while the location
        // service is off.
        const bool on = co_await permission.serviceEnabled();
        if (!on) co_return std::nullopt;
        State state = co_await permission.state();
        if (state != State::WhileInUse && state != State::Always) state = co_await permission.request();
        if (state != State::WhileInUse && state != State::Always) co_return std::nullopt;
        co_return co_await LocationAccess::current();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> ConnectionLocation::showNotice() {
    if (noticeShowing_) co_return;
    auto &finder = connContextFinder();
    QWidget *context = finder ? finder() : nullptr;
    auto &shower = connNoticeShower();
    // There is no window or no shower yet, so the retry timer calls showNotice again later.
    if (!context || !shower) {
        if (started_ && !acknowledged_) noticeRetry_.start(kNoticeRetry);
        co_return;
    }
    noticeShowing_ = true;
    try {
        auto showing = shower(context, intervalMin_, retentionDays_);
        co_await std::move(showing);
    } catch (...) {
        // Left set, the flag would turn away later attempts to show the notice.
        noticeShowing_ = false;
        throw;
    }
    // Set before the server is told, so a failed acknowledgement request does not hold back the
    // pings.
    acknowledged_ = true;
    try {
        ConnCall call(calls_);
        co_await LocationApi::ackNotice();
    } catch (const std::exception &) {
    }
    // Makes the opening ping that refresh left out due at once.
    nextAt_ = connEpoch();
    co_await tick(QStringLiteral("open"));
    noticeShowing_ = false;
}

void ConnectionLocation::resetForTesting() {
    stop();
    // stop returns early when the service was not started, so the number is raised here as well to
    // outdate replies still on their way.
    ++run_;
    // A policy read without a start (stop leaves that alone) is forgotten too.
    enabled_ = false;
    company_ = false;
    loaded_ = false;
    busy_ = false;
    acknowledged_ = true;
    noticeShowing_ = false;
    refreshing_ = false;
    foreground_ = true;
    intervalMin_ = 15;
    retentionDays_ = 30;
    nextAt_ = connEpoch();
}

QString ConnectionLocation::systemLocationName() {
    return tr("a localização do Windows", "Windows の位置情報", "Windows location");
}

QString ConnectionLocation::noticeTitle() { return tr("Localização de conexão", "接続位置の記録", "Connection location"); }

QString ConnectionLocation::noticeMessage() {
    return tr("Política da empresa: neste ZELTO para Windows, o local de onde você se conecta é registrado automaticamente.",
              "会社のポリシーにより、Windows 版 ZELTO では接続した場所を自動で記録します。",
              "Company policy: in this ZELTO for Windows, the place you connect from is recorded automatically.");
}

QString ConnectionLocation::noticeButton() { return tr("Entendi", "了解しました", "Got it"); }

// The three texts of a point are Portuguese, Japanese and English and state the same facts, so
// they must change together. With 15 and 30 the English ones say "every 15 min" and "after 30
// days".
QList<NoticePoint> ConnectionLocation::noticePoints(int intervalMin, int retentionDays) {
    const QString n = QString::number(intervalMin);
    const QString d = QString::number(retentionDays);
    const QString s = systemLocationName();
    return {
        {QStringLiteral("schedule"),
         tr("Quando: ao entrar e a cada " + n + " min com o app aberto. Não é rastreamento em tempo real.",
            "いつ：ログイン時と、開いている間 " + n + " 分ごと。リアルタイムの追跡ではありません。",
            "When: at sign-in and every " + n + " min while the app is open. Not real-time tracking.")},
        {QStringLiteral("place"),
         tr("O quê: posição do aparelho (" + s +
                " — precisão em metros e cidade), horário e aparelho. Sem permissão de localização, só o IP da conexão.",
            "内容：端末の位置（" + s + "・精度〔m〕・市区町村）、時刻、端末。位置情報が許可されていない場合は接続元の IP だけ。",
            "What: device position (" + s +
                " — accuracy in metres and city), time and device. Without location permission, only the connection IP.")},
        {QStringLiteral("visibility"),
         tr("Quem vê: você e os administradores da empresa com permissão de ver a localização da equipe (REVAVE).",
            "閲覧：あなたと、チームの位置情報を見る権限を持つ会社の管理者（REVAVE）。",
            "Who sees it: you and company admins with permission to see the team location (REVAVE).")},
        {QStringLiteral("auto_delete"),
         tr("Por quanto tempo: apagado sozinho depois de " + d + " dias.", "保存期間：" + d + " 日後に自動で削除。",
            "How long: deleted automatically after " + d + " days.")},
    };
}

} // namespace zelto
