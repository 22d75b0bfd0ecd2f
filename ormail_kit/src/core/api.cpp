/*
 * Builds each request to the mail service from the present session state, sends it and turns the
 * answer into JSON, bytes, a file or an event stream. JSON calls pass through _send(), which calls
 * a request builder, reads the body, maps failures to ApiError and may repeat once after a new
 * ticket sign-in. File and byte requests share fetch(), which hands a 401 to the session and does
 * not repeat. AppState owns the token, the host and the cache scope; they can change during any
 * co_await, so values needed afterwards are taken from the request sent or captured beforehand.
 */
#include "ormail_kit/src/core/api.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/json_read.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QNetworkReply>
#include <QLoggingCategory>
#include <QSet>

#include <utility>

namespace ormail_kit {

namespace {

Q_LOGGING_CATEGORY(lcNet, "ORMAIL-NET")

bool isLoopback(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// The reference of a failure without a reply.
QString netKind(platform::HttpFailure::Kind kind) {
    using Kind = platform::HttpFailure::Kind;
    // The switch has no default label, so a compiler can warn when a new kind is left without a
    // reference; a value outside the list falls through to "unknown".
    switch (kind) {
    case Kind::ConnectTimeout: return QStringLiteral("connectionTimeout");
    case Kind::SendTimeout: return QStringLiteral("sendTimeout");
    case Kind::ReceiveTimeout: return QStringLiteral("receiveTimeout");
    case Kind::Cancelled: return QStringLiteral("cancel");
    case Kind::Connection: return QStringLiteral("connectionError");
    case Kind::TooLarge: return QStringLiteral("badResponse");
    }
    return QStringLiteral("unknown");
}

// Every value of a header, joined by ",".
QString headerText(const platform::HeaderList &headers, const QByteArray &name) {
    // A header may occur several times: values "a" and "b" give "a,b". An absent header gives an
    // empty text, which _send() takes as "not there".
    QStringList values;
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) values << QString::fromUtf8(h.second);
    return values.join(QLatin1Char(','));
}

// The reply's "message", else its "error", else empty.
QString replyMessage(const Json &map) {
    const QString message = _s(member(map, "message"));
    return message.isEmpty() ? _s(member(map, "error")) : message;
}

QString httpCode(int status) { return QStringLiteral("http_") + QString::number(status); }

// Parameters keep the order they were inserted in, because Json is an ordered map: q=a then box=b
// gives "q=a&box=b". The same text goes into the cache key, so another order is another key.
QByteArray encodedQuery(const Api::Query &query) {
    QByteArray out;
    if (!query.is_object()) return out;
    for (const auto &[key, value] : query.items()) {
        if (!out.isEmpty()) out.append('&');
        platform::appendFormEncoded(out, QString::fromStdString(key));
        out.append('=');
        platform::appendFormEncoded(out, _s(value));
    }
    return out;
}

} // namespace

Api::Api(AppState &state) : state_(state) {}
Api::~Api() = default;

platform::HttpClient &Api::http() {
    // Made on first use and then kept, so the requests of this Api share one client.
    if (!http_) http_ = std::make_unique<platform::HttpClient>();
    return *http_;
}

QString kitServiceBase(const char *envVariable, const char *builtIn) {
    QString base = qEnvironmentVariable(envVariable).trimmed();
    if (!base.isEmpty()) {
        // The token must not travel in clear: an override is https, or http on this machine.
        const QUrl u(base);
        // User info in the address is refused along with a foreign scheme. The loopback test looks
        // at the host alone, so a development server may use any port.
        const bool safe = u.isValid() && u.userInfo().isEmpty() &&
                          (u.scheme() == QLatin1String("https") || (u.scheme() == QLatin1String("http") && isLoopback(u.host())));
        if (!safe) {
            // The base is worked out anew for each address, so the warning is limited to one per
            // variable name for the life of the process.
            static QSet<QString> told;
            const QString name = QString::fromLatin1(envVariable);
            if (!told.contains(name)) {
                told.insert(name);
                qCWarning(lcNet).noquote() << "ORMAIL-NET" << name << "ignored: neither https nor loopback";
            }
            base.clear();
        }
    }
    // An unset, blank or refused variable ends up here. Trailing slashes are cut because
    // kApiPrefix begins with its own.
    if (base.isEmpty()) base = QString::fromLatin1(builtIn);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QString Api::baseUrl() { return kitServiceBase("ZELTO_MAIL_BASE", kBaseUrl); }

QString Api::baseHost() { return QUrl(baseUrl()).host(); }

QUrl Api::url(const QString &path) {
    // The prefix ends in a slash, so leading ones are dropped: "me" and "/me" both become
    // "/api/mobile/v1/me".
    QStringView rest(path);
    while (rest.startsWith(QLatin1Char('/'))) rest = rest.mid(1);
    return QUrl(baseUrl() + kApiPrefix + rest.toString());
}

platform::HeaderList Api::headers(bool auth) const {
    platform::HeaderList out;
    out.emplaceBack("Accept", "application/json");
    // With a host the agent reads like "OrMailKit/2.1 (<platform>; embedded)", using the host's
    // version; without one like "OrMailApp/2.1+7 (<platform>)", using the app's version and build.
    const QString agent = state_.host()
        ? QStringLiteral("OrMailKit/") + state_.host()->hostVersion() + QStringLiteral(" (") + AppState::kPlatform +
              QStringLiteral("; embedded)")
        : QStringLiteral("OrMailApp/") + state_.appVersion() + QLatin1Char('+') + state_.buildNumber() +
              QStringLiteral(" (") + AppState::kPlatform + QLatin1Char(')');
    out.emplaceBack("User-Agent", agent.toUtf8());
    // Every address of this client is on baseUrl(), which is https or loopback.
    if (auth && state_.token()) out.emplaceBack("Authorization", "Bearer " + state_.token()->toUtf8());
    return out;
}

Api::Query Api::_clean(const Query &query) {
    if (query.is_null()) return query;
    Query out = Json::object();
    if (!query.is_object()) return out;
    for (const auto &[key, value] : query.items()) {
        // Just null and the empty text are dropped; 0 and false are real values and stay.
        if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) continue;
        out[key] = value;
    }
    return out;
}

QString Api::cacheKey(const QString &path, const Query &query) {
    // Cleaning here makes a request with q="" share the key of one without q. Cleaning an already
    // cleaned query changes nothing, so getCached() may pass its own.
    return path + QLatin1Char('?') + QString::fromLatin1(encodedQuery(_clean(query)));
}

platform::HttpRequest Api::request(const QByteArray &method, const QString &path, const Query &query, bool auth,
                                   std::optional<Duration> timeout) const {
    platform::HttpRequest req;
    req.method = method;
    req.url = url(path);
    const QByteArray encoded = encodedQuery(query);
    // The text is already form-encoded, so it is set in strict mode and not corrected again. An
    // empty query leaves the address without a "?".
    if (!encoded.isEmpty()) req.url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    req.headers = headers(auth);
    req.connectTimeout = kConnectTimeout;
    req.sendTimeout = kSendTimeout;
    req.receiveTimeout = timeout.value_or(kReceiveTimeout);
    return req;
}

QCoro::Task<Api::Sent> Api::sendOnce(platform::HttpRequest req, QByteArray method, QString path,
                                     std::function<void()> beforeSend) {
    // Runs outside the try block below, so what it throws reaches the caller as it is and not as a
    // SendFailure.
    if (beforeSend) beforeSend();
    Sent sent;
    sent.method = method;
    sent.path = path;
    // The token is read back from the request, since the session may hold another one by the time
    // the answer arrives. _send() compares the two on a 401. "Bearer " is 7 characters long, hence
    // mid(7).
    if (const auto auth = platform::headerValue(req.headers, "Authorization")) {
        sent.carriedToken = true;
        sent.token = QString::fromUtf8(auth->mid(7));
    }
    try {
        auto sending = http().send(std::move(req));
        sent.response = co_await std::move(sending);
    } catch (const platform::HttpFailure &f) {
        // SendFailure is still an HttpFailure, so _send() catches both alike and finds the method
        // and path for its log line in this one.
        throw SendFailure(f, sent.method, sent.path);
    }
    co_return sent;
}

QCoro::Task<Json> Api::get(QString path, GetOptions options) {
    const Query query = _clean(options.query);
    // The builder captures its arguments by value and makes a new request per call, so a repeat
    // carries the token held at that moment. It also captures `this`, so the Api must outlive the
    // call.
    RequestFn fn = [this, path, query, auth = options.auth, timeout = options.timeout] {
        return sendOnce(request("GET", path, query, auth, timeout), "GET", path, {});
    };
    auto sending = _send(fn);
    co_return co_await std::move(sending);
}

QCoro::Task<Json> Api::post(QString path, PostOptions options) {
    RequestFn fn = [this, path, options] {
        platform::HttpRequest req = request("POST", path, Json(), options.auth, options.timeout);
        if (options.form) {
            // A form takes precedence over `json`. It is copied, not moved, because the builder
            // may run a second time for the repeat.
            req.multipart = *options.form;
        } else {
            req.body = QByteArray::fromStdString(options.json ? options.json->dump() : std::string("{}"));
            platform::setHeader(req.headers, "Content-Type", "application/json");
        }
        req.onSend = options.onSend;
        return sendOnce(std::move(req), "POST", path, options.beforeSend);
    };
    auto sending = _send(fn);
    co_return co_await std::move(sending);
}

// Four stages in order: send, read the body as JSON, deal with a 401, then map the remaining
// statuses. `retried` is true on the repeat and stops a second repair.
QCoro::Task<Json> Api::_send(RequestFn request, bool retried) {
    Sent sent;
    try {
        auto sending = request();
        sent = co_await std::move(sending);
    } catch (const platform::HttpFailure &f) {
        const QString ref = QStringLiteral("NET-") + netKind(f.kind());
        const auto *where = dynamic_cast<const SendFailure *>(&f);
        qCWarning(lcNet).noquote() << QStringLiteral("ORMAIL-NET %1 %2 %3 %4")
                                          .arg(ref, where ? QString::fromLatin1(where->method) : QString(),
                                               where ? where->path : QString(), f.message().section(QLatin1Char('\n'), 0, 0));
        // Status 0 marks "no reply"; getCached() relies on it to decide whether a cached copy may
        // stand in.
        throw ApiError(0, QStringLiteral("network"), f.message().isEmpty() ? QStringLiteral("network") : f.message(),
                       Json{{"_ref", ref.toStdString()}});
    }
    const platform::HttpResponse &resp = sent.response;
    const int status = resp.status;

    // Callers get an object whatever came: an empty body or a bare number gives {}, and an array
    // [1,2] becomes {"list":[1,2]}.
    Json map = Json::object();
    bool readable = true;
    if (!resp.body.isEmpty()) {
        const std::string text = QString::fromUtf8(resp.body).toStdString();
        // With exceptions turned off, a parse error gives a discarded value instead of a throw.
        Json parsed = Json::parse(text, nullptr, false);
        if (parsed.is_discarded()) readable = false;
        else if (parsed.is_object()) map = std::move(parsed);
        else if (parsed.is_array()) map = Json{{"list", std::move(parsed)}};
    }
    if (!readable) {
        const QString ray = headerText(resp.headers, "cf-ray");
        const QString mitigated = headerText(resp.headers, "cf-mitigated");
        qCWarning(lcNet).noquote() << QStringLiteral("ORMAIL-NET non-json %1 %2 status=%3 ct=%4 server=%5 cf-ray=%6 cf-mitigated=%7 bytes=%8")
                                          .arg(QString::fromLatin1(sent.method), sent.path, QString::number(status),
                                               headerText(resp.headers, "content-type"), headerText(resp.headers, "server"),
                                               ray, mitigated, QString::number(resp.body.size()));
        // An unreadable 401 goes on to the sign-in handling below with an empty map. Other
        // statuses end here: an HTML page with 502 gives "bad_response" and the reference "HTTP
        // 502", while 403 or a cf-mitigated header gives "blocked".
        if (status != 401) {
            const QString code = (!mitigated.isEmpty() || status == 403) ? QStringLiteral("blocked") : QStringLiteral("bad_response");
            QString ref = QStringLiteral("HTTP ") + QString::number(status);
            if (!ray.isEmpty()) ref += QStringLiteral(" · cf-ray ") + ray;
            throw ApiError(status, code, QString(), Json{{"_ref", ref.toStdString()}});
        }
    }

    if (status == 401) {
        // A repair needs a host to mint a ticket, a first attempt and a request that carried a
        // token. embedSignIn() hands out the run in progress, so a request made within that run
        // must not wait for it; signingIn() rules that out.
        if (state_.host() && !retried && !state_.signingIn() && sent.carriedToken) {
            if (state_.token() && *state_.token() != sent.token) {
                // Sent with a token that a new sign-in has replaced meanwhile: once more with the new one.
                auto again = _send(request, true);
                co_return co_await std::move(again);
            }
            // Dropping the refused token first also raises the send generation, so a profile load
            // begun with it is discarded when it answers late.
            state_.setTokenValue(std::nullopt);
            const bool signedIn = co_await state_.embedSignIn();
            if (signedIn) {
                auto again = _send(request, true);
                co_return co_await std::move(again);
            }
        }
        const QString error = _s(member(map, "error"));
        // These two codes leave the session alone. After a failed repair there is normally no
        // token left, and onUnauthorized() then returns at once.
        if (error != QLatin1String("login_failed") && error != QLatin1String("not_linked")) state_.onUnauthorized();
        throw ApiError(401, error.isEmpty() ? QStringLiteral("unauthorized") : error, replyMessage(map), map);
    }
    const Json &ok = member(map, "ok");
    // A 2xx answer fails only on an explicit boolean "ok": false; a missing "ok" counts as
    // success. So 200 with {"ok":false,"error":"x"} throws ApiError 200 "x", and a 404 without
    // "error" gives "http_404".
    if (status >= 200 && status <= 299 && !(ok.is_boolean() && !ok.get<bool>())) co_return map;
    const Json &error = member(map, "error");
    throw ApiError(status, error.is_null() ? httpCode(status) : _s(error), replyMessage(map), map);
}

QCoro::Task<CachedResult> Api::getCached(QString path, Query query) {
    const Query cleaned = _clean(query);
    const QString key = cacheKey(path, cleaned);
    // The answer belongs to the mailbox it was asked for: a switch, sign-out or wipe
    // meanwhile must not file it under the next one.
    const QString scope = state_.cacheScope();
    // The scope alone is not enough: signing out and back in to the same mailbox restores the same
    // scope, but the clear in between raises this counter.
    const quint64 clears = state_.cache().clears();
    try {
        GetOptions options;
        options.query = cleaned;
        auto asking = get(path, options);
        Json data = co_await std::move(asking);
        if (state_.cacheScope() == scope && state_.cache().clears() == clears) state_.cache().write(key, scope, data);
        co_return CachedResult{std::move(data), false};
    } catch (const ApiError &e) {
        // Only a missing reply falls back to the cache. A status from the service, such as 403 or
        // 500, is an answer and passes on.
        if (e.status != 0) throw;
        if (auto copy = state_.cache().read(key, state_.cacheScope())) co_return CachedResult{std::move(*copy), true};
        throw;
    }
}

QCoro::Task<platform::HttpResponse> Api::fetch(QString path, Query query, std::optional<QString> localPath,
                                               platform::ProgressFn onProgress, platform::CancelHandle cancel) {
    platform::HttpRequest req = request("GET", path, _clean(query), true, std::nullopt);
    req.cancel = std::move(cancel);
    platform::HttpResponse resp;
    try {
        if (localPath) {
            auto loading = http().download(std::move(req), *localPath, onProgress);
            resp = co_await std::move(loading);
        } else {
            auto loading = http().send(std::move(req));
            resp = co_await std::move(loading);
        }
    } catch (const platform::HttpFailure &f) {
        throw ApiError(0, QStringLiteral("network"), f.message());
    }
    // No new sign-in and no repeat here.
    if (resp.status == 401) {
        state_.onUnauthorized();
        throw ApiError(401, QStringLiteral("unauthorized"));
    }
    co_return resp;
}

QCoro::Task<void> Api::download(QString path, QString localPath, Query query, platform::ProgressFn onProgress,
                                platform::CancelHandle cancel) {
    const platform::HttpResponse resp = co_await fetch(path, query, localPath, onProgress, std::move(cancel));
    if (resp.status >= 400) throw ApiError(resp.status, httpCode(resp.status));
}

QCoro::Task<QByteArray> Api::bytes(QString path, Query query) {
    const std::optional<QString> inMemory;
    const platform::ProgressFn noProgress;
    platform::HttpResponse resp = co_await fetch(path, query, inMemory, noProgress);
    if (resp.status < 400) co_return resp.body;
    // Unlike download(), the error body is in memory here, so its message can be passed on; a body
    // that is no JSON object leaves the message empty.
    const Json parsed = resp.body.isEmpty() ? Json() : Json::parse(resp.body.toStdString(), nullptr, false);
    throw ApiError(resp.status, httpCode(resp.status), parsed.is_object() ? replyMessage(parsed) : QString());
}

QCoro::Task<std::shared_ptr<MailStream>> Api::stream(std::function<void()> onFailure, MailStream::EventFn onEvent) {
    platform::HttpRequest req = request("GET", QStringLiteral("stream"), Json(), true, kStreamIdleLimit);
    platform::setHeader(req.headers, "Accept", "text/event-stream");
    // An event stream has no expected end, so the response size limit is unset and the receive
    // time-out is kStreamIdleLimit.
    req.streamed = true;
    req.maxResponseBytes = std::nullopt;
    QNetworkReply *reply = nullptr;
    try {
        reply = http().start(req);
    } catch (const platform::HttpFailure &f) {
        throw ApiError(0, QStringLiteral("network"), f.message());
    }
    auto subscription = std::make_shared<MailStream>(reply, std::move(onEvent), std::move(onFailure));
    // The wait below may outlast the session state, so from there on the code uses this guarded
    // pointer and the local subscription, not state_.
    QPointer<AppState> state(&state_);
    // The head may have arrived already; waiting then for a signal that has passed could hang.
    if (!subscription->answered()) co_await qCoro(subscription.get(), &MailStream::answeredChanged);
    const int status = subscription->status();
    if (status == 0) {
        // The error text is taken before cancel(), while the reply can still be asked for it.
        const QString why = subscription->reply() ? subscription->reply()->errorString() : QStringLiteral("closed");
        subscription->cancel();
        throw ApiError(0, QStringLiteral("network"), why);
    }
    if (status == 401) {
        subscription->cancel();
        if (state) state->onUnauthorized();
        throw ApiError(401, QStringLiteral("unauthorized"));
    }
    co_return subscription;
}

} // namespace ormail_kit
