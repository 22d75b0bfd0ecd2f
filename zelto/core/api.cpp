/*
 * Builds the requests to the chat server and the back office, sends them and turns their answers
 * into Json or an ApiException. A request runs from its public method through call() and handle()
 * to send(), which attaches the cookie and withholds the token where the host may not have it.
 * Bootstrap requests pass through a BootstrapBackoff as well, and stream() takes its own way for
 * answers that arrive line by line. Much of the state belongs to one session, so code that resumes
 * after an await compares the token or generation before touching it.
 */
#include "zelto/core/api.h"

#include "zelto/core/answer_checks.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"
#include "zelto/core/ios_access_revocation.h"
#include "zelto/core/offline_snapshots.h"
#include "zelto/core/session.h"
#include "zelto/core/api_error_text.h"
#include "zelto/l10n/tr.h"

#include "framework/json_parse.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace zelto {

Q_LOGGING_CATEGORY(lcApi, "zelto-api")

namespace {

const QByteArray kFormType = "application/x-www-form-urlencoded";
const QByteArray kJsonType = "application/json; charset=UTF-8";
// The "=" is part of the constant, so it serves both as the prefix to search for in Set-Cookie and
// as the start of the Cookie header.
const QByteArray kCookieName = "RIVUDAVAZARE=";

QByteArray jsonBytes(const Json &j) {
    const std::string s = j.dump();
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Query string of a map, no "?" for an empty one.
QUrl withQuery(const QString &address, const Json &query) {
    QUrl url(address);
    if (!query.is_object() || query.empty()) return url;
    const auto fields = Api::form(query);
    if (!fields || fields->isEmpty()) return url;
    // A query already in the address is kept in its encoded form and the new fields follow it:
    // "a=1" plus b=2 gives "a=1&b=2".
    QByteArray q = url.query(QUrl::FullyEncoded).toUtf8();
    if (!q.isEmpty()) q.append('&');
    q.append(encodeForm(*fields));
    url.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    return url;
}

// Counts a surrogate pair as one character, so the cut never falls between its halves and leaves
// broken text.
QString cutCodePoints(const QString &s, qsizetype n) {
    qsizetype i = 0, count = 0;
    while (i < s.size() && count < n) {
        i += (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
        ++count;
    }
    return s.left(i);
}

// Accepts whole seconds alone; the date form of the header gives none. "120" gives 120 s, "7200"
// is capped to 3600 s, and "0" counts as no wait at all.
std::optional<std::chrono::seconds> parseRetryAfter(const HeaderList &headers) {
    const auto v = headerValue(headers, "retry-after");
    if (!v) return std::nullopt;
    const QByteArray t = v->trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    bool ok = false;
    const qlonglong secs = t.toLongLong(&ok);
    if (!ok) return std::chrono::seconds(3600);  // too many digits: above any cap
    if (secs < 1) return std::nullopt;
    return std::chrono::seconds(std::min<qlonglong>(secs, 3600));
}

// Matches 0 and 0.0 but not the text "0".
bool isNumberZero(const Json &v) { return v.is_number() && v.get<double>() == 0.0; }

} // namespace

QString jsonText(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get_ref<const std::string &>());
    return QString::fromStdString(v.dump());
}

// ---- ApiException

ApiException::ApiException(int status_, QString message_, Json body_, std::optional<std::chrono::seconds> retryAfter_,
                           bool authFailure_)
    : status(status_), message(std::move(message_)), body(body_.is_object() ? std::move(body_) : Json::object()),
      retryAfter(retryAfter_), authFailure(authFailure_) {}

// Looks at "error" before "reason" and passes over null. A value that is not a string comes back
// as its JSON text.
QString ApiException::code() const {
    for (const char *k : {"error", "reason"}) {
        const auto it = body.find(k);
        if (it != body.end() && !it->is_null()) return jsonText(*it);
    }
    return {};
}

QString ApiException::toString() const {
    return message.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : message;
}

const char *ApiException::what() const noexcept {
    try {
        // The text is kept in a member because the returned pointer must stay valid after the
        // call; another call to what() replaces it. The conversion may throw, which a noexcept
        // function must not let out.
        what_ = toString().toStdString();
    } catch (...) {
        return "ApiException";
    }
    return what_.c_str();
}

// ---- BootstrapBackoff

bool BootstrapBackoff::blocked() const {
    return lastFailure_ && framework::Clock::I().steadyNow() < blockedUntil_;
}

void BootstrapBackoff::reset() {
    lastFailure_ = std::nullopt;
    blockedUntil_ = {};
    level_ = 0;
}

// Runs one bootstrap attempt, or repeats the last failure without sending while the wait lasts. A
// success clears the wait; a refusal over login or rate lengthens it.
QCoro::Task<Json> BootstrapBackoff::run(int generation, Send send) {
    // A new session starts clean, so the waits earned by the previous login do not hold it back.
    if (generation_ != generation) {
        generation_ = generation;
        reset();
    }
    if (blocked()) throw *lastFailure_;
    try {
        Json result = co_await send();
        // Both generations are checked because the session, or a later run for another session,
        // may have changed during the await. An old result must not clear the newer state.
        if (Session::I().generation() == generation && generation_ == generation) reset();
        co_return result;
    } catch (const ApiException &e) {
        // Other failures, such as status 0 or 500, are passed on without starting a wait, so the
        // next attempt may go out at once.
        const bool qualifies = e.status == 401 || e.status == 403 || e.status == 429 || e.authFailure;
        if (qualifies && Session::I().generation() == generation && generation_ == generation) {
            lastFailure_ = e;
            // The shift doubles the wait with the level: 15, 30, 60 and then 120 seconds, where it
            // stays because the level stops at 3. A longer Retry-After wins: 60 seconds asked at
            // level 0 gives 60, not 15.
            const auto delay = std::chrono::duration_cast<framework::Duration>(std::chrono::seconds(15) * (1 << level_));
            const auto retry = std::chrono::duration_cast<framework::Duration>(e.retryAfter.value_or(std::chrono::seconds(0)));
            blockedUntil_ = framework::Clock::I().steadyNow() + std::max(delay, retry);
            if (level_ < 3) ++level_;
        }
        throw;
    }
}

// ---- Api: headers and encoding

Api::Api() = default;

Api &Api::I() {
    static Api *instance = new Api();  // never released
    return *instance;
}

QString Api::userAgent() const {
    return QStringLiteral("OrvaneMessenger/") + appVersion + QStringLiteral(" (Windows) ZELTO-Qt/") + appBuild;
}

// A token passed in takes the place of the session's, so chat() sends the very token it checked
// its cache against. An empty token gives no Authorization header.
HeaderList Api::headers(bool auth, const std::optional<QString> &token) const {
    HeaderList h;
    h.reserve(7);
    h.emplaceBack("Accept", "application/json");
    h.emplaceBack("X-Zelto-Presence", "2");
    h.emplaceBack("X-Zelto-Caps", "self");
    h.emplaceBack("User-Agent", userAgent().toUtf8());
    h.emplaceBack("X-Zelto-Dist", "direct");
    const QString t = token ? *token : Session::I().token();
    if (auth && !t.isEmpty()) h.emplaceBack("Authorization", "Bearer " + t.toUtf8());
    return h;
}

Json Api::langQuery() const { return Json{{"ui_lang", AppLang::apiLang().toStdString()}}; }

// Strings go out without JSON quotes; other values use their JSON text, so true becomes "true" and
// a nested object becomes its serialized form.
QString Api::formText(const Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get_ref<const std::string &>());
    return QString::fromStdString(value.dump());
}

// No map gives none, while an empty map or a value that is not an object gives an empty list. Null
// fields are left out instead of being sent as the text "null".
std::optional<FormFields> Api::form(const std::optional<Json> &map) {
    if (!map || map->is_null()) return std::nullopt;
    FormFields out;
    if (!map->is_object()) return out;
    out.reserve(static_cast<qsizetype>(map->size()));
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (it.value().is_null()) continue;
        out.emplaceBack(QString::fromStdString(it.key()), formText(it.value()));
    }
    return out;
}

// Returns an object whatever the body was, so callers can look up keys without checking the type.
// An empty body gives {}, the array [1,2] gives {"data":[1,2]}, and text that is not JSON is kept
// under "_raw", cut to 300 characters.
Json Api::decodeBody(const QByteArray &body, int status) {
    const QByteArray t = body.trimmed();
    if (t.isEmpty()) return Json::object();
    framework::JsonParseFailure failure = framework::JsonParseFailure::None;
    Json j = framework::parseOutsideJson<Json>(t.constData(), t.constData() + t.size(), &failure);
    if (failure == framework::JsonParseFailure::TooDeep)
        throw ApiException(status, QStringLiteral("answer nested too deeply: more than %1 levels").arg(framework::kMaxJsonDepth));
    if (j.is_discarded()) return Json{{"_raw", cutCodePoints(QString::fromUtf8(t), 300).toStdString()}};
    if (j.is_object()) return j;
    return Json{{"data", std::move(j)}};
}

// ---- Api: transport with interceptors

bool Api::isRevave(const QUrl &url) { return AppConfig::isRevave(url); }

// Both send() and open() come through here, so ordinary and streamed requests follow the same
// rules for the token and the cookie.
void Api::prepareOutgoing(HttpRequest &req) const {
    // The bearer token goes only to the own servers, never elsewhere.
    if (headerValue(req.headers, "Authorization") && !AppConfig::mayCarryToken(req.url)) {
        req.headers.removeIf([](const QPair<QByteArray, QByteArray> &h) {
            return h.first.compare("Authorization", Qt::CaseInsensitive) == 0;
        });
        qCWarning(lcApi) << "token withheld from" << req.url.host();
    }
    // The cookie follows the token's rule: the back-office host and port,
    // over https (or plain http on the loopback interface in tests).
    const auto &cookie = Session::I().revaveCookie();
    // A Cookie header set by the caller is left as it is.
    if (cookie && AppConfig::mayCarryRevaveCookie(req.url) && !headerValue(req.headers, "Cookie"))
        req.headers.emplaceBack("Cookie", kCookieName + cookie->toUtf8());
}

namespace {

// Cuts bytes into lines as they arrive: "\n", "\r\n" and "\r" end a line,
// also when a "\r\n" is split between two arrivals.
class LineSplitter {
public:
    // Hands every complete line to `fn`; false as soon as `fn` says stop.
    template <typename Fn>
    bool feed(const QByteArray &data, Fn &&fn) {
        const char *at = data.constData();
        const char *const end = at + data.size();
        while (at < end) {
            // The "\r" has already ended the line, so a "\n" right after it is swallowed. With
            // "a\r" and then "\nb\n" arriving, the lines are "a" and "b", with no empty line
            // between them. The flag outlives the call for this case.
            if (lastWasCr_ && *at == '\n') {
                lastWasCr_ = false;
                ++at;
                continue;
            }
            lastWasCr_ = false;
            // The text up to the next line end is taken whole.
            const char *stop = at;
            while (stop < end && *stop != '\n' && *stop != '\r') ++stop;
            // Text without a line end stays in pending_ and is continued by the next arrival.
            pending_.append(at, stop - at);
            if (stop == end) break;
            lastWasCr_ = *stop == '\r';
            at = stop + 1;
            // The buffer is emptied before the callback runs. If the callback says stop, the rest
            // of this arrival is dropped.
            const QByteArray line = std::exchange(pending_, {});
            if (!fn(line)) return false;
        }
        return true;
    }
    qsizetype pendingSize() const { return pending_.size(); }
    QByteArray takeRest() { return std::exchange(pending_, {}); }

private:
    QByteArray pending_;
    bool lastWasCr_ = false;
};

} // namespace

QNetworkReply *Api::open(HttpRequest &req) {
    prepareOutgoing(req);
    return http_.start(req);
}

// Hands lines to onLine while the connection is open and returns when the server ends it. A failed
// transfer or an answer outside 2xx comes out as an ApiException, possibly after some lines were
// already delivered.
QCoro::Task<void> Api::stream(QUrl url, LineFn onLine, StreamOptions options) {
    HttpRequest req;
    req.method = "GET";
    req.url = std::move(url);
    req.headers = headers();
    for (const auto &h : options.extraHeaders) setHeader(req.headers, h.first, h.second);
    req.receiveTimeout = options.idleTimeout.value_or(kStreamIdleTimeout);
    req.cancel = options.cancel;
    req.streamed = true;
    req.maxResponseBytes = std::nullopt;  // lines are handed on, not kept

    QNetworkReply *raw = nullptr;
    try {
        raw = open(req);
    } catch (const HttpFailure &f) {
        throw ApiException(f.status(), f.message());
    }
    // deleteLater postpones the deletion to the event loop, because this frame may end while the
    // reply is still emitting a signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) { r->deleteLater(); });

    LineSplitter lines;
    QByteArray refusal;  // the body of an answer outside 2xx, mapped at the end
    // The status is read at each arrival because it is not known yet when the request has just
    // been started.
    const auto streaming = [raw] {
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 200 && status <= 299;
    };
    const auto deliver = [&onLine, raw](const QByteArray &line) {
        onLine(QString::fromUtf8(line));
        return raw->isRunning();  // the caller may have cancelled
    };
    // Declared after the buffers, it is destroyed before them, which disconnects the slot while
    // the locals it refers to still exist.
    QObject watch;  // the connection ends with this frame
    QObject::connect(raw, &QNetworkReply::readyRead, &watch, [&] {
        if (!raw->isRunning()) return;
        const QByteArray data = raw->readAll();
        if (!streaming()) {
            refusal += data;
            // For a refusal the limit covers the whole body, which is collected in memory.
            if (refusal.size() > kMaxJsonAnswerBytes) HttpClient::abortTooLarge(raw, kMaxJsonAnswerBytes);
            return;
        }
        if (!lines.feed(data, deliver)) return;
        // For a stream the limit covers the unfinished line alone, so the stream as a whole may
        // run to any length.
        if (lines.pendingSize() > kMaxJsonAnswerBytes) HttpClient::abortTooLarge(raw, kMaxJsonAnswerBytes);
    });
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // hang.
    if (!raw->isFinished()) co_await qCoro(raw, &QNetworkReply::finished);

    // Checked before the leftovers are delivered, so a broken transfer does not pass off half a
    // line as a complete one.
    if (const auto failure = HttpClient::failureOf(raw, req)) throw ApiException(failure->status(), failure->message());
    if (!streaming()) {
        HttpResponse resp;
        resp.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        resp.headers = HttpClient::responseHeaders(raw);
        resp.body = refusal + raw->readAll();
        resp.url = req.url;
        resp.requestHeaders = req.headers;
        // The collected refusal goes through handle() as if it had just been received, so a
        // streamed 401 reports the expired session and gets its error text like any other call.
        auto mapped = handle([resp]() -> QCoro::Task<HttpResponse> { co_return resp; }, false);
        co_await std::move(mapped);
        co_return;
    }
    // This callback returns true throughout, unlike deliver: the reply is no longer running, so
    // deliver would stop after the first leftover line.
    lines.feed(raw->readAll(), [&onLine](const QByteArray &line) {
        onLine(QString::fromUtf8(line));
        return true;
    });
    // A last line without a line end is delivered too.
    if (lines.pendingSize() > 0) onLine(QString::fromUtf8(lines.takeRest()));
}

QCoro::Task<HttpResponse> Api::send(HttpRequest req) {
    prepareOutgoing(req);
    // Taken before the await, so that the answer can be matched to the session that asked. The
    // host check also comes first, because the request is moved away below.
    const int generation = Session::I().generation();
    const bool revave = AppConfig::mayCarryRevaveCookie(req.url);
    HttpResponse resp = co_await http_.send(std::move(req));
    resp.generation = generation;
    // A reply of an earlier session never changes the current one.
    if (revave && Session::I().generation() == generation) {
        auto capture = captureRevaveCookie(resp.headers);
        co_await std::move(capture);
    }
    co_return resp;
}

// Stores a new back-office cookie from the answer. When several match, the last one counts; an
// empty value or "deleted" is ignored, so such an answer leaves the stored cookie in place.
QCoro::Task<void> Api::captureRevaveCookie(HeaderList responseHeaders) {
    std::optional<QString> candidate;
    for (const auto &h : responseHeaders) {
        if (h.first.compare("set-cookie", Qt::CaseInsensitive) != 0) continue;
        // Qt joins repeated Set-Cookie headers with line breaks, so one value can hold several
        // cookies.
        for (const QByteArray &line : h.second.split('\n')) {
            const QByteArray first = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed();
            if (!first.startsWith(kCookieName)) continue;
            const QString value = QString::fromUtf8(first.mid(kCookieName.size()));
            if (!value.isEmpty() && value != QLatin1String("deleted")) candidate = value;
        }
    }
    Session &s = Session::I();
    // Written when the value differs and somebody is logged in, which avoids a store on each
    // answer and keeps a cookie from appearing after logout.
    if (candidate && candidate != s.revaveCookie() && !s.token().isEmpty()) co_await s.setRevaveCookie(candidate);
}

std::optional<QByteArray> Api::revaveCookieFor(const QString &url) const {
    const auto &cookie = Session::I().revaveCookie();
    if (!cookie) return std::nullopt;
    // Strict parsing makes a malformed address invalid instead of repairing it into some other URL
    // before the host is checked.
    const QUrl u(url, QUrl::StrictMode);
    if (!AppConfig::mayCarryRevaveCookie(u)) return std::nullopt;
    return kCookieName + cookie->toUtf8();
}

void Api::addRevaveCookie(HeaderList &headers, const QString &url) const {
    if (const auto value = revaveCookieFor(url)) setHeader(headers, "Cookie", *value);
}

void Api::addRevaveCookie(QNetworkRequest &request, const QString &url) const {
    if (const auto value = revaveCookieFor(url)) request.setRawHeader("Cookie", *value);
}

// ---- Api: response handler

QCoro::Task<Json> Api::handle(Send send, bool bootstrap) {
    Session &session = Session::I();
    // Remembered before sending; the comparison after the await tells whether the answer still
    // concerns the current session.
    const int generation = session.generation();
    HttpResponse resp;
    std::optional<ApiException> failure;
    try {
        resp = co_await send();
    } catch (const HttpFailure &f) {
        failure.emplace(f.status(), f.message());
    } catch (const std::exception &e) {
        // Status 0 means that there was no HTTP answer; apiErrorText shows it as a missing
        // connection.
        failure.emplace(0, QString::fromUtf8(e.what()));
    } catch (...) {
        failure.emplace(0, QStringLiteral("unknown error"));
    }
    if (failure) throw *failure;

    const int status = resp.status;
    std::optional<QString> tokenUsed;
    // Read from the headers that were really sent, because the token may have been withheld or the
    // session may have another one by now. Seven is the length of "Bearer ".
    if (const auto auth = headerValue(resp.requestHeaders, "Authorization"); auth && auth->startsWith("Bearer "))
        tokenUsed = QString::fromUtf8(auth->mid(7));
    const bool sameSession = session.generation() == generation;
    const auto retryAfter = parseRetryAfter(resp.headers);
    Json body = decodeBody(resp.body, status);

    const auto bodyText = [&body](const char *key) -> std::optional<QString> {
        const auto it = body.find(key);
        if (it == body.end() || it->is_null()) return std::nullopt;
        return jsonText(*it);
    };
    // The report requires that the refused token is still the current one. The 403 then goes on to
    // be thrown like any other.
    if (status == 403 && sameSession && tokenUsed && *tokenUsed == session.token() &&
        bodyText("error") == QStringLiteral("ios_organization_required"))
        IosAccessRevocation::report(*tokenUsed);
    bool authFailure = false;
    // Only a bootstrap treats a 403 as a failed login, and only with one of these markers;
    // elsewhere it means a missing permission and must not end the session.
    if (bootstrap && status == 403) {
        const auto err = bodyText("error");
        authFailure = bodyText("auth_action") == QStringLiteral("login") ||
                      (err && (*err == QLatin1String("invalid_token") || *err == QLatin1String("unauthorized") ||
                               *err == QLatin1String("session_expired")));
    }
    if (status == 401 || authFailure) {
        // A late 401 of an earlier session, or one for a request without a token, still throws but
        // does not report the current session as expired.
        if (sameSession && tokenUsed) SessionExpiryBus::reportUnauthorized(*tokenUsed);
        throw ApiException(status, QStringLiteral("HTTP %1").arg(status), std::move(body), retryAfter, authFailure);
    }
    // A 2xx answer holding "ok": false is returned as it is; checking it is left to the caller.
    if (status >= 200 && status <= 299) co_return body;
    QString message;
    // The first field present wins, even an empty one. An empty message is later shown as the
    // status by toString().
    if (auto m = bodyText("message")) message = *m;
    else if (auto e = bodyText("error")) message = *e;
    else if (auto r = bodyText("_raw")) message = *r;
    else message = QStringLiteral("HTTP %1").arg(status);
    throw ApiException(status, message, std::move(body), retryAfter, false);
}

QCoro::Task<Json> Api::call(HttpRequest req, BootstrapBackoff *backoff) {
    // The request is captured by value and copied again for sending, so the closure does not
    // depend on this function's parameter.
    auto sendOnce = [this, req]() { return send(req); };
    if (!backoff) {
        auto task = handle(sendOnce, false);
        co_return co_await std::move(task);
    }
    // The backoff decides whether the closure runs at all. The true flag makes handle() look for
    // login failures behind a 403, which the backoff then counts.
    auto task = backoff->run(Session::I().generation(), [this, sendOnce]() { return handle(sendOnce, true); });
    co_return co_await std::move(task);
}

// ---- Api: chat server

HttpRequest Api::formRequest(const QString &address, const QString &action, const Json &fields,
                             const QString &token) const {
    HttpRequest req;
    req.method = "POST";
    // The action goes into both the address and the form. A field named "action" would replace it
    // in the form but not in the address.
    req.url = withQuery(address, Json{{"action", action.toStdString()}});
    req.headers = headers(true, token);
    req.headers.emplaceBack("Content-Type", kFormType);
    Json all = Json::object();
    all["action"] = action.toStdString();
    for (auto it = fields.begin(); it != fields.end(); ++it) all[it.key()] = it.value();
    req.body = encodeForm(form(all).value_or(FormFields{}));
    return req;
}

// The pointer leads into the vector, so it must not be used after an entry is added or removed, or
// kept across an await.
Api::ConversationCache *Api::findConversation(qint64 id) {
    for (auto &c : messageCache_)
        if (c.id == id) return &c;
    return nullptr;
}

void Api::dropConversation(qint64 id) {
    std::erase_if(messageCache_, [id](const ConversationCache &c) { return c.id == id; });
}

bool Api::isConversationCached(qint64 conversationId) const {
    return std::any_of(messageCache_.begin(), messageCache_.end(),
                       [conversationId](const ConversationCache &c) { return c.id == conversationId; });
}

std::vector<qint64> Api::cachedConversations() const {
    std::vector<qint64> ids;
    for (const auto &c : messageCache_) ids.push_back(c.id);
    return ids;
}

void Api::resetForTesting() {
    cacheToken_ = std::nullopt;
    messageCache_.clear();
    bootstrapBackoff.reset();
    callsBackoff.reset();
}

// Sends one action to the chat server. For open_conversation it also tells the server which
// message revisions are held, so that the answer may carry changes alone, and mergeMessageCache
// then restores the full list.
QCoro::Task<Json> Api::chat(QString action, Json params, std::optional<Duration> timeout, CancelHandle cancel) {
    if (!params.is_object()) params = Json::object();
    const QString token = Session::I().token();
    // The cache belongs to one token. Another token empties it before anything is looked up, so
    // one account's messages do not reach the next.
    if (!cacheToken_ || *cacheToken_ != token) {
        messageCache_.clear();
        cacheToken_ = token;
    }
    qint64 convId = 0;
    if (const auto it = params.find("conversation_id"); it != params.end()) {
        bool ok = false;
        // The id may come as a number or as text; if it cannot be read it becomes 0, which turns
        // the cache protocol off.
        convId = jsonText(*it).toLongLong(&ok);
        if (!ok) convId = 0;
    }
    const auto mcp = params.find("message_cache_protocol");
    // A numeric 0 from the caller asks for a full answer. The repeated request of
    // mergeMessageCache relies on this.
    const bool protocol = action == QLatin1String("open_conversation") && convId != 0 &&
                          !(mcp != params.end() && isNumberZero(*mcp));

    Json body = Json::object();
    body["client_state"] = clientState ? clientState().toStdString() : std::string("visible");
    // The caller's parameters are copied after the default, so they may replace client_state.
    for (auto it = params.begin(); it != params.end(); ++it) body[it.key()] = it.value();
    if (protocol) {
        body["message_cache_protocol"] = 1;
        const ConversationCache *c = findConversation(convId);
        // The revisions travel as JSON text inside a form field; "{}" says that no message is
        // held.
        body["known_message_revisions"] = c ? c->revisions.dump() : std::string("{}");
    }

    HttpRequest req = formRequest(AppConfig::chat(QStringLiteral("modules/chat/api")), action, body, token);
    req.receiveTimeout = timeout;
    req.cancel = cancel;
    auto task = call(std::move(req), action == QLatin1String("bootstrap") ? &bootstrapBackoff : nullptr);
    Json answer = co_await std::move(task);
    // Login may have changed during the await, and the answer must not enter the cache of another
    // token.
    if (!protocol || Session::I().token() != token || cacheToken_ != token) co_return answer;
    auto merge = mergeMessageCache(action, std::move(params), timeout, convId, std::move(answer));
    co_return co_await std::move(merge);
}

QCoro::Task<Json> Api::mergeMessageCache(QString action, Json params, std::optional<Duration> timeout, qint64 convId,
                                         Json answer) {
    const auto idsIt = answer.find("message_ids");
    // Without a list of ids the answer is not in the cached form and goes back unchanged.
    if (idsIt == answer.end() || !idsIt->is_array()) co_return answer;

    ConversationCache fresh;
    fresh.id = convId;
    ConversationCache *entry = findConversation(convId);
    // Works on a copy, so the stored entry stays whole until the new list is known to be complete.
    std::unordered_map<std::string, Json> merged = entry ? entry->messages : std::unordered_map<std::string, Json>{};
    if (const auto d = answer.find("messages_delta"); d != answer.end() && d->is_array()) {
        for (const Json &m : *d) {
            if (!m.is_object()) continue;
            const auto idIt = m.find("id");
            const std::string id = jsonText(idIt == m.end() ? Json() : *idIt).toStdString();
            // A message in the delta replaces the held one with the same id.
            merged[id] = m;
        }
    }
    Json messages = Json::array();
    std::unordered_map<std::string, Json> kept;
    // The id list decides both order and content. With 1 and 2 held, 3 in the delta and ids [2,3],
    // the result is 2 and 3, and message 1 is forgotten.
    for (const Json &rawId : *idsIt) {
        const std::string id = jsonText(rawId).toStdString();
        const auto found = merged.find(id);
        if (found == merged.end()) {
            // The server counted on a body we do not have: ask again in full.
            dropConversation(convId);
            // Zero switches the protocol off in chat(), so the second answer is not merged and
            // cannot lead back here.
            params["message_cache_protocol"] = 0;
            auto again = chat(action, std::move(params), timeout);
            co_return co_await std::move(again);
        }
        messages.push_back(found->second);
        kept[id] = found->second;
    }
    answer["messages"] = std::move(messages);
    fresh.messages = std::move(kept);
    const auto rev = answer.find("message_revisions");
    // Without revisions the next request claims to hold nothing, and the server can answer in
    // full.
    fresh.revisions = (rev != answer.end() && rev->is_object()) ? *rev : Json::object();
    if (ConversationCache *again = findConversation(convId)) {
        *again = std::move(fresh);
    } else {
        // New entries go to the back and the front is removed first when there are too many.
        // Reopening a conversation replaces its entry in place, so eviction follows the order of
        // first storing, not of last use.
        messageCache_.push_back(std::move(fresh));
    }
    while (messageCache_.size() > kMaxCachedConversations) messageCache_.erase(messageCache_.begin());
    co_return answer;
}

QCoro::Task<std::optional<Json>> Api::chatOfSession(QString action, Json params, std::optional<Duration> timeout) {
    const int session = Session::I().generation();
    auto call = I().chat(std::move(action), std::move(params), timeout);
    Json reply;
    // The failure is held until the session has been compared, so an error of an earlier session
    // is dropped just like its answer and the caller gets none.
    std::exception_ptr failure;
    try {
        reply = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (Session::I().generation() != session) co_return std::nullopt;
    if (failure) std::rethrow_exception(failure);
    if (answerRefused(reply)) throw ApiException(200, asStr(json_fields::at(reply, "message")), reply);
    co_return reply;
}

QCoro::Task<Json> Api::chatMultipart(QString action, MultipartForm data, MultipartOptions options) {
    HttpRequest req;
    req.method = "POST";
    req.url = withQuery(AppConfig::chat(QStringLiteral("modules/chat/api")), Json{{"action", action.toStdString()}});
    req.headers = headers();
    req.multipart = std::move(data);
    req.receiveTimeout = kMultipartReceiveTimeout;
    req.cancel = options.cancelToken;
    req.onSend = options.onSend;
    auto task = call(std::move(req));
    co_return co_await std::move(task);
}

QCoro::Task<Json> Api::chatPublic(QString path, Json body) {
    HttpRequest req;
    req.method = "POST";
    req.url = QUrl(AppConfig::chat(path));
    // Sent without a token, so a 401 here is thrown but does not report the session as expired.
    req.headers = headers(false);
    req.headers.emplaceBack("Content-Type", kJsonType);
    req.body = jsonBytes(body);
    auto task = call(std::move(req));
    co_return co_await std::move(task);
}

QCoro::Task<Json> Api::calls(QString action, Json params) {
    if (!params.is_object()) params = Json::object();
    HttpRequest req = formRequest(AppConfig::chat(QStringLiteral("modules/chat_calls/api")), action, params,
                                  Session::I().token());
    // Calls have a backoff of their own, so a wait after a refused call bootstrap does not hold
    // back the chat bootstrap.
    auto task = call(std::move(req), action == QLatin1String("bootstrap") ? &callsBackoff : nullptr);
    co_return co_await std::move(task);
}

// A read puts all parameters into the query; a write sends them as a JSON body with the action
// alone in the address. In both, a parameter may replace a default of the same name.
QCoro::Task<Json> Api::callHistory(QString action, Json params, bool write) {
    if (!params.is_object()) params = Json::object();
    const QString address = AppConfig::chat(QStringLiteral("modules/chat_calls/history_v1.php"));
    HttpRequest req;
    req.headers = headers();
    if (!write) {
        Json query = Json::object();
        query["action"] = action.toStdString();
        query["ui_lang"] = AppLang::apiLang().toStdString();
        for (auto it = params.begin(); it != params.end(); ++it) query[it.key()] = it.value();
        req.method = "GET";
        req.url = withQuery(address, query);
    } else {
        Json body = Json::object();
        body["action"] = action.toStdString();
        for (auto it = params.begin(); it != params.end(); ++it) body[it.key()] = it.value();
        req.method = "POST";
        req.url = withQuery(address, Json{{"action", action.toStdString()}});
        req.headers.emplaceBack("Content-Type", kJsonType);
        req.body = jsonBytes(body);
    }
    auto task = call(std::move(req));
    co_return co_await std::move(task);
}

QCoro::Task<Json> Api::richBlockData(qint64 messageId, QString blockId) {
    std::optional<Json> result;
    Json params = Json::object();
    params["message_id"] = std::to_string(messageId);
    params["block_id"] = blockId.toStdString();
    try {
        auto task = chat(QStringLiteral("rich_block_data"), std::move(params));
        result = co_await std::move(task);
    } catch (const ApiException &e) {
        // The end of a live block is an expected outcome and becomes an ordinary answer with "ok"
        // false; other errors go on to the caller.
        if (e.code() != QLatin1String("live_ended")) throw;
    }
    if (result) co_return *result;
    Json ended = Json::object();
    ended["ok"] = false;
    ended["error"] = "live_ended";
    co_return ended;
}

// ---- Api: back office and business cards

QCoro::Task<Json> Api::revaveGet(QString path, GetOptions options) {
    HttpRequest req;
    req.method = "GET";
    req.url = withQuery(AppConfig::revave(path), options.query);
    req.headers = headers(true);
    for (const auto &h : options.extraHeaders) setHeader(req.headers, h.first, h.second);
    req.receiveTimeout = options.timeout;
    auto task = call(std::move(req));
    co_return co_await std::move(task);
}

QCoro::Task<Json> Api::revavePost(QString path, PostOptions options) {
    HttpRequest req;
    req.method = "POST";
    req.url = withQuery(AppConfig::revave(path), options.query);
    req.headers = headers(options.auth);
    // JSON wins when both kinds of body are given. With neither, an empty body goes out under the
    // form type.
    if (options.json) {
        req.headers.emplaceBack("Content-Type", kJsonType);
        req.body = jsonBytes(*options.json);
    } else {
        req.headers.emplaceBack("Content-Type", kFormType);
        const auto fields = form(options.form);
        req.body = fields ? encodeForm(*fields) : QByteArray();
    }
    req.receiveTimeout = options.timeout;
    auto task = call(std::move(req));
    co_return co_await std::move(task);
}

QCoro::Task<Json> Api::revaveMultipart(QString path, MultipartForm data) {
    HttpRequest req;
    req.method = "POST";
    req.url = QUrl(AppConfig::revave(path));
    req.headers = headers();
    req.multipart = std::move(data);
    req.receiveTimeout = kRevaveMultipartReceiveTimeout;
    auto task = call(std::move(req));
    co_return co_await std::move(task);
}

QCoro::Task<Json> Api::quendaRequest(QString method, Json query, QuendaOptions options) {
    HttpRequest req;
    req.method = method.toUpper().toLatin1();
    req.url = withQuery(AppConfig::quenda(QStringLiteral("api/mobile.php")), query);
    req.headers = headers();
    // A multipart form takes precedence over JSON here.
    if (options.form) {
        req.multipart = std::move(options.form);
    } else {
        req.headers.emplaceBack("Content-Type", kJsonType);
        if (options.json) req.body = jsonBytes(*options.json);
    }
    req.receiveTimeout = options.timeout;
    auto task = call(std::move(req));
    co_return co_await std::move(task);
}

// Combines a stored copy with a conditional request. The fetch sends the revision of the copy, and
// the server may reply that nothing changed, in which case the copy itself is the result.
// OfflineSnapshots::load receives the fetch together with the onCached callback.
QCoro::Task<Json> Api::revaveGetCached(QString path, std::function<void(const Json &)> onCached, Json query,
                                       std::optional<Duration> timeout) {
    if (!query.is_object()) query = Json::object();
    const QString key = OfflineSnapshots::key(path, query);
    auto fetch = [this, key, path, query, timeout]() -> QCoro::Task<Json> {
        auto reading = OfflineSnapshots::read(key);
        const std::optional<Json> stored = co_await std::move(reading);
        GetOptions opts;
        opts.query = query;
        opts.timeout = timeout;
        opts.extraHeaders.emplaceBack("X-Zelto-Snapshot", "1");
        if (stored) {
            const auto rev = stored->find("_snapshot_revision");
            // A copy without a text revision cannot be compared, so the header is left out.
            if (rev != stored->end() && rev->is_string())
                opts.extraHeaders.emplaceBack("X-Zelto-Snapshot-Revision", QByteArray::fromStdString(rev->get<std::string>()));
        }
        Json answer;
        // C++ does not allow co_await inside a catch block, so the failure is kept and the copy is
        // discarded after it.
        std::exception_ptr failure;
        bool discard = false;
        try {
            auto get = revaveGet(path, opts);
            answer = co_await std::move(get);
        } catch (const ApiException &e) {
            discard = e.status == 401 || e.status == 403 || e.authFailure;
            failure = std::current_exception();
        }
        if (failure) {
            // A copy fetched by a session that lost its rights is not shown again.
            if (discard) {
                auto forget = OfflineSnapshots::discard(key);
                co_await std::move(forget);
            }
            std::rethrow_exception(failure);
        }
        const auto unchanged = answer.find("_snapshot_unchanged");
        // Only a real boolean true counts, not a text or a number.
        if (unchanged != answer.end() && unchanged->is_boolean() && unchanged->get<bool>()) {
            if (stored) co_return *stored;
            // The server said unchanged but there is no copy to return, so the document is
            // requested again without the snapshot headers.
            GetOptions plain;
            plain.query = query;
            plain.timeout = timeout;
            auto get = revaveGet(path, plain);
            co_return co_await std::move(get);
        }
        co_return answer;
    };
    auto task = OfflineSnapshots::load(key, fetch, std::move(onCached));
    co_return co_await std::move(task);
}

QString apiErrorText(const std::exception &error) {
    try {
        const auto *api = dynamic_cast<const ApiException *>(&error);
        if (!api) return QString::fromUtf8(error.what());
        // A 403 that was a login failure skips this text and shows its own message further down.
        if (api->status == 403 && !api->authFailure)
            return tr("Você não tem permissão para ver isto.", "この内容を表示する権限がありません。",
                      "You do not have permission to view this.");
        if (api->status == 404) return tr("Não encontrado.", "見つかりません。", "Not found.");
        if (api->status == 0)
            return tr("Sem conexão com o servidor.", "サーバーに接続できません。", "No connection to the server.");
        // An empty message would make the toast vanish: name the status instead.
        return api->message.isEmpty() ? api->toString() : api->message;
    } catch (...) {
        return QStringLiteral("Error");
    }
}

QString apiErrorText(const std::exception_ptr &error) {
    if (!error) return QStringLiteral("null");
    try {
        // Rethrowing is how the exception inside the pointer is reached; the catch blocks then
        // sort it by type.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return apiErrorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace zelto
