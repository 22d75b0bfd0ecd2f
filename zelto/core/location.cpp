/*
 * Builds the chat server's location requests, keeps the shares the app hears of and sends the
 * user's own live positions. Share maps enter through LocationStore::apply, which merges them,
 * publishes the list and passes the result to LiveShareService, where an inactive share ends its
 * run. A started run feeds on one shared position stream and one heartbeat; both lead to send,
 * which limits the rate and writes the server's answer back into the store. Runs are saved to the
 * preferences so that resume can rebuild them after sign-in. The shared state has no lock, so
 * calls belong on one thread, and it can change across each co_await.
 */
#include "zelto/core/location.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/models/json_read.h"
#include "zelto/core/precise_location.h"
#include "zelto/core/session.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include "framework/json_parse.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "platform/preferences.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelto {

namespace {

using json_fields::at;
using json_fields::has;

// The client fields of the connection-location actions.
void addClient(Json &fields) {
    fields["platform"] = "windows";
    fields["precise"] = 1;
}

// A share's time text: ISO 8601, a blank allowed for the T, local time without a zone.
std::optional<QDateTime> shareTime(const Json &v) {
    QString text = asStr(v).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Only index 10, the place right after a ten-character date, is changed: "2031-04-05 10:20:30"
    // becomes "2031-04-05T10:20:30". A bare date is too short to be touched.
    if (text.size() > 10 && text.at(10) == u' ') text[10] = u'T';
    return parseIsoDateTime(text);
}

// Goes through text, so a number sent as a string is read too. Absent keys, unparsable text and
// "nan" or "inf" all give nullopt, so callers never calculate with a non-finite coordinate.
std::optional<double> shareNumber(const Json &m, std::string_view key) {
    if (!has(m, key)) return std::nullopt;
    bool ok = false;
    const double v = asStr(at(m, key)).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Tells a usable share map from null, an array or {}, so that an answer without share data is not
// handed to the store.
bool nonEmptyMap(const Json &v) { return v.is_object() && !v.empty(); }

// Whole seconds from `from` to `to`, rounded down.
qint64 wholeSeconds(const QDateTime &from, const QDateTime &to) {
    const qint64 ms = from.msecsTo(to);
    // Integer division truncates toward zero, so negative spans are rounded by hand: -1500 ms
    // gives -((1500 + 999) / 1000) = -2, where plain division would give -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// UTC times keep their "Z"; any other time is converted to local time and written without a zone,
// the form read back as local time. Milliseconds are kept, so a saved expiry loses nothing above
// that precision.
QString isoText(const QDateTime &t) {
    if (t.timeSpec() == Qt::UTC) return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString stopFailedText() {
    return tr("Não foi possível parar agora. Tente de novo.", "今は停止できませんでした。もう一度お試しください。",
              "Could not stop right now. Try again.");
}

// Sends "location_share_stop" for each id at once and waits for all; failures are ignored.
QCoro::Task<void> stopOnServer(QList<qint64> ids) {
    // A QCoro task starts running when it is created, so filling the vector first puts all
    // requests on their way together. Awaiting each inside the first loop would send them one
    // after another.
    std::vector<QCoro::Task<Json>> calls;
    calls.reserve(static_cast<std::size_t>(ids.size()));
    for (qint64 id : ids) {
        Json params{{"share_id", id}};
        calls.push_back(Api::I().chat(QStringLiteral("location_share_stop"), std::move(params)));
    }
    for (auto &call : calls) {
        // The try sits inside the loop so that one failed stop does not keep the remaining tasks
        // from being awaited.
        try {
            co_await std::move(call);
        } catch (const std::exception &) {
        }
    }
}

} // namespace

QString purposeName(LocationPurpose purpose) {
    switch (purpose) {
    case LocationPurpose::Share: return QStringLiteral("share");
    case LocationPurpose::Live: return QStringLiteral("live");
    case LocationPurpose::Connection: return QStringLiteral("connection");
    }
    // Reached only by a value outside the enumerators, for example one cast from an integer.
    return QString();
}

// ---- LiveShare

qint64 LiveShare::id() const { return asInt(at(map_, "share_id")); }
qint64 LiveShare::conversationId() const { return asInt(at(map_, "conversation_id")); }
qint64 LiveShare::userId() const { return asInt(at(map_, "user_id")); }
QString LiveShare::userName() const { return asStr(at(map_, "user_name")); }
QString LiveShare::userAvatarUrl() const { return asStr(at(map_, "user_avatar_url")); }
QString LiveShare::kind() const { return asStr(at(map_, "kind"), QStringLiteral("live")); }

bool LiveShare::active() const {
    if (!isLive() || !asBool(at(map_, "active"))) return false;
    const auto end = expiresAt();
    // A share without an expiry stays active until the server says otherwise; one whose expiry
    // equals the present moment has already ended.
    return !end || *end > framework::Clock::I().wallNow();
}

std::optional<QDateTime> LiveShare::expiresAt() const { return shareTime(at(map_, "expires_at")); }
std::optional<QDateTime> LiveShare::positionAt() const { return shareTime(at(map_, "position_at")); }
std::optional<double> LiveShare::lat() const { return shareNumber(map_, "lat"); }
std::optional<double> LiveShare::lng() const { return shareNumber(map_, "lng"); }

std::optional<qint64> LiveShare::accuracyM() const {
    if (!has(map_, "accuracy_m")) return std::nullopt;
    return asInt(at(map_, "accuracy_m"));
}

bool LiveShare::isMine() const {
    const qint64 uid = userId();
    // The test for above 0 keeps a share without a user id, which reads as 0, from matching a
    // session whose id is 0 as well.
    return uid > 0 && uid == Session::I().userId();
}

// The merge is shallow: keys missing from the update keep their old value, a null overwrites, and
// a nested object is replaced whole. Merging {"active": false} into a full share therefore keeps
// its last position. An update that is not an object gives an unchanged copy.
LiveShare LiveShare::merge(const Json &update) const {
    Json next = map_;
    if (update.is_object())
        for (const auto &[key, value] : update.items()) next[key] = value;
    return LiveShare(std::move(next));
}

// ---- LocationApi

void LocationApi::addPosition(Json &fields, const Fix &fix) {
    fields["lat"] = fix.lat;
    fields["lng"] = fix.lng;
    fields["accuracy"] = fix.accuracy;
    // A missing, negative or non-finite heading leaves the key out instead of sending 0, which
    // would claim a heading of due north. Speed follows the same rule, where 0 would claim
    // standing still.
    if (fix.heading && std::isfinite(*fix.heading) && *fix.heading >= 0) fields["heading"] = *fix.heading;
    if (fix.speed && std::isfinite(*fix.speed) && *fix.speed >= 0) fields["speed"] = *fix.speed;
}

QString LocationApi::clientMsgId(double lat) {
    // Microseconds are cut to milliseconds: 5000123 µs with latitude 48.1 gives
    // "app-loc:5000:48.10000". Two calls in the same millisecond at the same latitude produce the
    // same id.
    const qint64 ms = framework::Clock::I().wallMicros() / 1000;
    return QStringLiteral("app-loc:%1:%2").arg(ms).arg(QString::number(lat, 'f', 5));
}

Json LocationApi::startFields(qint64 conversationId, const Fix &fix, bool live, int minutes) {
    Json f = Json::object();
    f["conversation_id"] = conversationId;
    f["kind"] = live ? "live" : "static";
    f["duration_min"] = minutes;
    f["platform"] = "windows";
    f["client_msg_id"] = clientMsgId(fix.lat).toStdString();
    f["ui_lang"] = AppLang::apiLang().toStdString();
    addPosition(f, fix);
    return f;
}

Json LocationApi::updateFields(qint64 shareId, const Fix &fix) {
    Json f{{"share_id", shareId}};
    addPosition(f, fix);
    return f;
}

Json LocationApi::pingFields(const std::optional<Fix> &fix, const QString &reason) {
    Json f = Json::object();
    // Without a fix no coordinates are sent at all; "source" is then set to "ip" in their place.
    if (fix) addPosition(f, *fix);
    else f["source"] = "ip";
    f["reason"] = reason.toStdString();
    addClient(f);
    f["device"] = "Windows · ZELTO";
    f["app_version"] = appVersion.toStdString();
    f["ui_lang"] = AppLang::apiLang().toStdString();
    return f;
}

Json LocationApi::historyDaysFields(const QString &app, const std::optional<Json> &continuation, const QString &period,
                                    const QString &platform, std::optional<qint64> userId) {
    Json f = Json::object();
    if (userId) f["user_id"] = *userId;
    f["period"] = period.toStdString();
    if (!platform.isEmpty()) f["platform"] = platform.toStdString();
    if (!app.isEmpty()) f["app"] = app.toStdString();
    // Copied after the filters, so a key in the continuation replaces the same key set above, such
    // as "period". "with_ip" and "ui_lang" are written afterwards and cannot be replaced by it.
    if (continuation && continuation->is_object())
        for (const auto &[key, value] : continuation->items()) f[key] = value;
    f["with_ip"] = 1;
    f["ui_lang"] = AppLang::apiLang().toStdString();
    return f;
}

QCoro::Task<Json> LocationApi::start(qint64 conversationId, Fix fix, bool live, int minutes) {
    return Api::I().chat(QStringLiteral("location_share_start"), startFields(conversationId, fix, live, minutes));
}

QCoro::Task<Json> LocationApi::update(qint64 shareId, Fix fix) {
    return Api::I().chat(QStringLiteral("location_share_update"), updateFields(shareId, fix));
}

QCoro::Task<Json> LocationApi::stop(qint64 shareId) {
    return Api::I().chat(QStringLiteral("location_share_stop"), Json{{"share_id", shareId}});
}

QCoro::Task<Json> LocationApi::conversation(qint64 conversationId) {
    return Api::I().chat(QStringLiteral("location_conversation"), Json{{"conversation_id", conversationId}});
}

QCoro::Task<Json> LocationApi::team() {
    return Api::I().chat(QStringLiteral("location_team"),
                         Json{{"with_ip", 1}, {"ui_lang", AppLang::apiLang().toStdString()}});
}

QCoro::Task<Json> LocationApi::userLast(qint64 userId) {
    return Api::I().chat(QStringLiteral("location_user"),
                         Json{{"user_id", userId}, {"with_ip", 1}, {"ui_lang", AppLang::apiLang().toStdString()}});
}

QCoro::Task<Json> LocationApi::prefs() {
    Json f = Json::object();
    addClient(f);
    f["with_ip"] = 1;
    f["ui_lang"] = AppLang::apiLang().toStdString();
    return Api::I().chat(QStringLiteral("location_prefs"), std::move(f));
}

QCoro::Task<Json> LocationApi::savePrefs(bool enabled) {
    // Turning records on or off always sends "delete_history" as 0; erasing the history is a
    // separate action, sent by deleteHistory.
    Json f{{"enabled", enabled}, {"delete_history", 0}};
    addClient(f);
    f["ui_lang"] = AppLang::apiLang().toStdString();
    return Api::I().chat(QStringLiteral("location_prefs_save"), std::move(f));
}

QCoro::Task<Json> LocationApi::saveAdmin(int intervalMin, int retentionDays) {
    return Api::I().chat(QStringLiteral("location_admin_save"),
                         Json{{"interval_min", intervalMin},
                              {"retention_days", retentionDays},
                              {"ui_lang", AppLang::apiLang().toStdString()}});
}

QCoro::Task<Json> LocationApi::ping(std::optional<Fix> fix, QString reason) {
    return Api::I().chat(QStringLiteral("location_ping"), pingFields(fix, reason));
}

QCoro::Task<Json> LocationApi::ackNotice() {
    Json f = Json::object();
    addClient(f);
    f["ui_lang"] = AppLang::apiLang().toStdString();
    return Api::I().chat(QStringLiteral("location_notice_ack"), std::move(f));
}

QCoro::Task<Json> LocationApi::historyDays(QString app, std::optional<Json> continuation, QString period,
                                           QString platform, std::optional<qint64> userId) {
    return Api::I().chat(QStringLiteral("location_history_days"),
                         historyDaysFields(app, continuation, period, platform, userId));
}

QCoro::Task<Json> LocationApi::deleteHistory() {
    return Api::I().chat(QStringLiteral("location_history_delete"), Json{{"ui_lang", AppLang::apiLang().toStdString()}});
}

// ---- LocationStore

LocationStore &LocationStore::I() {
    static LocationStore *instance = new LocationStore();
    return *instance;
}

void LocationStore::apply(const Json &share) {
    if (!share.is_object()) return;
    const qint64 id = asInt(at(share, "share_id"));
    if (id <= 0) return;
    QList<LiveShare> next = shares_.value();
    qsizetype index = -1;
    for (qsizetype i = 0; i < next.size(); ++i)
        if (next[i].id() == id) index = i;
    if (index >= 0) {
        const auto stored = next[index].positionAt();
        const auto incoming = shareTime(at(share, "position_at"));
        // With a stored position of 10:00:30, an active update from 10:00:10 is dropped, so a late
        // answer cannot move the share backwards. An update with "active" false passes however old
        // its position is, since the end must still be recorded. A missing "active" counts as
        // true, and equal or missing times are merged.
        if (stored && incoming && *incoming < *stored && asBool(at(share, "active"), true)) return;
        next[index] = next[index].merge(share);
    } else {
        index = next.size();
        next.append(LiveShare(share));
    }
    // Copied out before next is moved into the observable. The service is told last, so the store
    // already holds the new state when a run ends because of it.
    const LiveShare stored = next[index];
    shares_.force(std::move(next));
    LiveShareService::I().onStoreUpdate(stored);
}

QList<LiveShare> LocationStore::forConversation(qint64 conversationId) const {
    QList<LiveShare> out;
    for (const LiveShare &s : shares_.value())
        if (s.conversationId() == conversationId) out.append(s);
    return out;
}

std::optional<LiveShare> LocationStore::byId(qint64 shareId) const {
    for (const LiveShare &s : shares_.value())
        if (s.id() == shareId) return s;
    return std::nullopt;
}

void LocationStore::clear() {
    // An already empty store is left alone, so listeners are not told of a change that did not
    // happen.
    if (!shares_.value().isEmpty()) shares_.force({});
}

// ---- LiveShareService

LiveShareService &LiveShareService::I() {
    static LiveShareService *instance = new LiveShareService();
    return *instance;
}

LiveShareService::LiveShareService()
    : heartbeat_([this] { heartbeat(); }), resubscribe_([this] {
          // The last run may have ended while this timer was pending; the stream is reopened only
          // if something still needs it.
          if (!runs_.empty()) ensureStream();
      }) {}

std::shared_ptr<LiveShareService::Run> LiveShareService::runOf(qint64 id) const {
    for (const auto &r : runs_)
        if (r->id == id) return r;
    return nullptr;
}

bool LiveShareService::isRunning(qint64 shareId) const { return runOf(shareId) != nullptr; }

int LiveShareService::inFlight() const {
    return static_cast<int>(std::count_if(runs_.begin(), runs_.end(), [](const auto &r) { return r->sending; }));
}

// A run with the same id is replaced in its place, which keeps ids unique and the order stable.
// The new Run starts with an epoch lastSentAt, so its next fix passes the spacing rules at once. A
// send still holding the old Run sees that runOf no longer returns it and drops its answer.
void LiveShareService::addRun(qint64 id, const QDateTime &expiry) {
    auto run = std::make_shared<Run>();
    run->id = id;
    run->expiry = expiry;
    for (auto &r : runs_)
        if (r->id == id) {
            r = run;
            return;
        }
    runs_.push_back(run);
}

void LiveShareService::notify() {
    QList<qint64> ids;
    for (const auto &r : runs_) ids << r->id;
    running_.set(ids);
}

// Writes the whole list each time, and "[]" when no run is left. Each entry carries the user id so
// that resume can tell whose share it was. A failure is swallowed because it costs only the
// resumption; the running shares go on sending.
void LiveShareService::persist() const {
    try {
        Json list = Json::array();
        const qint64 uid = Session::I().userId();
        for (const auto &r : runs_)
            list.push_back(Json{{"id", r->id}, {"exp", isoText(r->expiry).toStdString()}, {"uid", uid}});
        platform::Preferences::I().setString(kPrefKey, QString::fromStdString(list.dump()));
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> LiveShareService::start(LiveShare share) {
    const qint64 id = share.id();
    if (id <= 0 || !share.active() || runOf(id)) co_return;
    // Without an expiry from the server the run gets one hour, because send and heartbeat rely on
    // each run having an end.
    const QDateTime expiry = share.expiresAt().value_or(framework::Clock::I().wallNow().addSecs(3600));
    addRun(id, expiry);
    persist();
    // The run is added before the stream opens, so the first fix already finds it.
    ensureStream();
    notify();
}

void LiveShareService::ensureStream() {
    // All runs share one stream, so starting a second share opens nothing new.
    if (stream_) return;
    platform::PositionStreamSettings settings;
    settings.accuracy = platform::PositionAccuracy::High;
    settings.distanceFilterM = kDistanceFilterM;
    stream_ = platform::PositionSource::I().listen(
        settings, [this](const platform::PositionFix &fix) { onPosition(fix); },
        [this](const QString &) { onStreamError(); });
    // After a stream error the heartbeat is still active; starting it again would push its next
    // beat back.
    if (!heartbeat_.isActive()) heartbeat_.start(kHeartbeat, true);
}

void LiveShareService::onStreamError() {
    // The failed stream must be dropped, or ensureStream would return early and never open a new
    // one. The runs stay, and the heartbeat goes on repeating the last fix until the stream is
    // back.
    stream_.reset();
    framework::ToastHost::toast(tr("A localização parou de responder. O compartilhamento continua quando o sinal voltar.",
                                   "位置情報が応答しません。電波が戻ると共有を再開します。",
                                   "Location stopped responding. Sharing resumes when the signal is back."));
    resubscribe_.start(kResubscribeAfter);
}

void LiveShareService::maybeStopStream() {
    if (!runs_.empty()) return;
    stream_.reset();
    heartbeat_.stop();
    resubscribe_.stop();
}

void LiveShareService::onPosition(const platform::PositionFix &fix) {
    // A rejected fix does not replace lastFix_ either, so the heartbeat repeats only positions
    // that passed this limit.
    if (fix.accuracy <= 0 || fix.accuracy > kMaxAccuracyM) return;
    lastFix_ = fix;
    // Iterates over a copy because send can reach stop before its first suspension, and stop
    // erases from runs_, which would invalidate the loop.
    const auto runs = runs_;
    for (const auto &run : runs) framework::detach(send(run, fix), QStringLiteral("live location update"));
}

// The run is held by shared pointer, so it stays valid across the awaits even after stop has
// removed it from runs_. With `force` the spacing and distance rules are skipped, but neither the
// expiry nor the limit of one update at a time.
QCoro::Task<void> LiveShareService::send(std::shared_ptr<Run> run, platform::PositionFix fix, bool force) {
    if (run->sending) co_return;
    const QDateTime now = framework::Clock::I().wallNow();
    if (!(now < run->expiry)) {
        auto stopping = stop(run->id, false);
        co_await std::move(stopping);
        co_return;
    }
    if (!force) {
        const qint64 since = wholeSeconds(run->lastSentAt, now);
        if (since < kMinSpacingS) co_return;
        const double moved = run->lastSent
                                 ? platform::distanceMeters(run->lastSent->lat, run->lastSent->lng, fix.lat, fix.lng)
                                 : std::numeric_limits<double>::infinity();
        // Examples: 3 s after the last send nothing goes out; after 12 s a move of 20 m is sent,
        // but one of 8 m waits until 30 s have passed. A run that has sent nothing counts as moved
        // infinitely far, so its first fix goes out.
        if (moved < kMoveM && since < kStillSpacingS) co_return;
    }
    // Set before the first suspension, so a fix arriving during the call finds the run busy. Time
    // and position are recorded before the answer, so a failed update also waits out the normal
    // spacing instead of being repeated at once.
    run->sending = true;
    run->lastSentAt = now;
    run->lastSent = fix;
    bool ended = false;
    try {
        auto call = LocationApi::update(run->id, fix);
        const Json reply = co_await std::move(call);
        // A run stopped meanwhile (the user's Stop, its end) keeps the share as its stop left it: this
        // answer, still saying active, would make the ended share look live again.
        if (runOf(run->id) == run && nonEmptyMap(at(reply, "share"))) LocationStore::I().apply(at(reply, "share"));
    } catch (const ApiException &e) {
        // Any other server error is dropped and the run continues; a later fix or heartbeat tries
        // again.
        const QString code = e.code();
        if (code == u"share_ended" || code == u"share_not_found") {
            if (nonEmptyMap(at(e.body, "share"))) LocationStore::I().apply(at(e.body, "share"));
            ended = true;
        }
    } catch (...) {
        // Without this reset, an exception of another kind would leave the run marked as busy and
        // it would never send again.
        run->sending = false;
        throw;
    }
    // The stop waits until here because C++ does not allow co_await inside a catch handler. If
    // applying the share above has already ended the run, this call finds nothing to remove.
    if (ended) {
        auto stopping = stop(run->id, false);
        co_await std::move(stopping);
    }
    run->sending = false;
}

void LiveShareService::heartbeat() {
    const QDateTime now = framework::Clock::I().wallNow();
    const auto runs = runs_;
    for (const auto &run : runs) {
        if (now < run->expiry) {
            // Covers a device that stands still and gets no new fixes from the distance-filtered
            // stream. With a beat each 15 s and a last send at 0 s, beats at 10 s and 25 s do
            // nothing and the one at 40 s sends the last fix again.
            if (lastFix_ && wholeSeconds(run->lastSentAt, now) >= kStillSpacingS)
                framework::detach(send(run, *lastFix_, true), QStringLiteral("live location heartbeat"));
        } else {
            framework::detach(stop(run->id, false), QStringLiteral("live share expired"));
        }
    }
}

void LiveShareService::onStoreUpdate(const LiveShare &share) {
    // The news came through the store, so only the local run is ended and the server is not
    // called.
    if (isRunning(share.id()) && !share.active())
        framework::detach(stop(share.id(), false), QStringLiteral("live share ended"));
}

QCoro::Task<bool> LiveShareService::stop(qint64 shareId, bool remote) {
    const auto before = runs_.size();
    // The local run goes first, before any await, so no new update starts even if the server call
    // fails; a false result does not bring the run back. Because the run is already gone, applying
    // the answer below cannot trigger a second stop through onStoreUpdate.
    std::erase_if(runs_, [shareId](const auto &r) { return r->id == shareId; });
    if (runs_.size() != before) {
        persist();
        maybeStopStream();
        notify();
    }
    // The server is asked even when no run was found here, so a share that is not being sent from
    // this machine can be stopped too.
    if (!remote) co_return true;
    try {
        auto call = LocationApi::stop(shareId);
        const Json reply = co_await std::move(call);
        // A 2xx answer with "ok" false is a refusal, not a stop.
        if (at(reply, "ok").is_boolean() && !at(reply, "ok").get<bool>()) {
            framework::ToastHost::toast(stopFailedText());
            co_return false;
        }
        if (nonEmptyMap(at(reply, "share"))) LocationStore::I().apply(at(reply, "share"));
        co_return true;
    } catch (const std::exception &) {
        framework::ToastHost::toast(stopFailedText());
        co_return false;
    }
}

QCoro::Task<void> LiveShareService::stopAll() {
    QList<qint64> ids;
    // The ids must be collected before the clear, since the server calls need them afterwards.
    for (const auto &r : runs_) ids << r->id;
    runs_.clear();
    // Forgotten on this device before the server is told: a quit or crash
    // while the stops are out must not resume the shares at the next sign-in.
    persist();
    maybeStopStream();
    notify();
    auto stopping = stopOnServer(ids);
    co_await std::move(stopping);
    // Saves the runs as they stand after the wait, so one begun while the stops were out stays in
    // the list.
    persist();
}

QCoro::Task<void> LiveShareService::resume() {
    if (!Session::I().isLoggedIn()) co_return;
    // Kept to notice a change of session during the access check below; continuing then would
    // start one user's shares under another's sign-in.
    const QString token = Session::I().token();
    try {
        const auto text = platform::Preferences::I().getString(kPrefKey);
        if (!text || text->isEmpty()) co_return;
        const Json list = framework::parseOutsideJson<Json>(text->toStdString());
        if (!list.is_array()) co_return;
        auto asking = LocationAccess::granted();
        const bool granted = co_await std::move(asking);
        if (Session::I().token() != token) co_return;  // signed out (or another user) meanwhile
        const qint64 me = Session::I().userId();
        const QDateTime now = framework::Clock::I().wallNow();
        QList<QPair<qint64, QDateTime>> kept;
        for (const Json &e : list) {
            if (!e.is_object()) continue;
            const qint64 id = asInt(at(e, "id"));
            const auto exp = parseIsoDateTime(asStr(at(e, "exp")));
            if (id < 1 || !exp || !(now < *exp)) continue;
            // Entries of another user are skipped, and they leave the saved list when it is
            // rewritten or removed below.
            if (asInt(at(e, "uid")) != me) continue;
            kept.append({id, *exp});
        }
        if (!granted) {
            // Without access nothing is sent any more: end these shares on the
            // server too, so no one keeps seeing a position that stands still.
            QList<qint64> ids;
            for (const auto &k : kept) ids << k.first;
            auto stopping = stopOnServer(ids);
            co_await std::move(stopping);
            platform::Preferences::I().remove(kPrefKey);
            co_return;
        }
        // Goes through addRun, so a run begun with the same id during the access check is
        // replaced, not doubled.
        for (const auto &[id, exp] : kept) addRun(id, exp);
        persist();
        if (!runs_.empty()) ensureStream();
        notify();
    } catch (const std::exception &) {
    }
}

// Clears the state in memory only: the saved list is not rewritten and the server is not told.
void LiveShareService::resetForTesting() {
    runs_.clear();
    stream_.reset();
    heartbeat_.stop();
    resubscribe_.stop();
    lastFix_.reset();
    running_.force({});
}

} // namespace zelto
