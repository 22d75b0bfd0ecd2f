#pragma once
// The application's one HTTP client for its own servers (chat, back office,
// business cards): common headers, chat actions with the message-cache
// protocol, multipart and unauthenticated calls, back-office requests with the
// "RIVUDAVAZARE" session cookie, streamed GETs (server-sent events), the
// response mapping into a JSON map or an ApiException, and the bootstrap
// backoff.

#include "zelto/core/api_transport.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelto {

// The failure value of every request of Api.
class ApiException : public std::exception {
public:
    ApiException(int status, QString message, Json body = Json::object(),
                 std::optional<std::chrono::seconds> retryAfter = std::nullopt, bool authFailure = false);

    int status;                                     // 0 when no response was received
    QString message;
    Json body;                                      // always a JSON object
    std::optional<std::chrono::seconds> retryAfter; // 1 s to 3600 s
    bool authFailure;

    // The body's "error", else its "reason", as text; empty when neither.
    QString code() const;
    // The message, or "HTTP " and the status when it is empty.
    QString toString() const;
    const char *what() const noexcept override;

private:
    mutable std::string what_;
};

// Makes bootstrap calls fail fast for a while after the server refused the
// session (401, 403, auth failure) or asked the client to slow down (429).
class BootstrapBackoff {
public:
    using Send = std::function<QCoro::Task<Json>()>;

    QCoro::Task<Json> run(int generation, Send send);
    void reset();

    int level() const { return level_; }
    bool blocked() const;

private:
    std::optional<int> generation_;
    std::optional<ApiException> lastFailure_;
    framework::TimePoint blockedUntil_{};
    int level_ = 0;
};

struct ApiGetOptions {
    Json query = Json::object();
    std::optional<Duration> timeout;
    HeaderList extraHeaders;
};

struct ApiPostOptions {
    bool auth = true;
    std::optional<Json> form;
    std::optional<Json> json;
    Json query = Json::object();
    std::optional<Duration> timeout;
};

struct ApiQuendaOptions {
    std::optional<MultipartForm> form;
    std::optional<Json> json;
    std::optional<Duration> timeout;
};

struct ApiMultipartOptions {
    CancelHandle cancelToken;
    ProgressFn onSend;
};

struct ApiStreamOptions {
    HeaderList extraHeaders;              // set over the common headers
    CancelHandle cancel;
    std::optional<Duration> idleTimeout;  // Api::kStreamIdleTimeout when not given
};

class Api {
public:
    static constexpr std::size_t kMaxCachedConversations = 20;
    static constexpr Duration kMultipartReceiveTimeout{90000};
    static constexpr Duration kRevaveMultipartReceiveTimeout{120000};
    // A stream (server-sent events) ends when no byte came for this long.
    static constexpr Duration kStreamIdleTimeout{600000};

    static Api &I();

    Api(const Api &) = delete;
    Api &operator=(const Api &) = delete;

    // Common headers: Accept, X-Zelto-Presence, X-Zelto-Caps, User-Agent,
    // X-Zelto-Dist and, with `auth` and a non-empty token, Authorization.
    // `token` defaults to the session's token.
    HeaderList headers(bool auth = true, const std::optional<QString> &token = std::nullopt) const;
    QString userAgent() const;
    // {"ui_lang": the server form of the interface language}
    Json langQuery() const;
    // Form fields of a map: none for none; entries without a value left out,
    // texts unchanged, maps and lists as JSON text, other values as text.
    static std::optional<FormFields> form(const std::optional<Json> &map);
    // Text form of one value as the form encoding writes it.
    static QString formText(const Json &value);

    // The client visibility state sent as "client_state" with every chat
    // action; the conversation engine installs its own source.
    std::function<QString()> clientState = [] { return QStringLiteral("visible"); };

    // ---- chat server
    QCoro::Task<Json> chat(QString action, Json params = Json::object(), std::optional<Duration> timeout = std::nullopt,
                           CancelHandle cancel = {});
    // chat() for a store of the signed-in user: a 2xx answer holding "ok":
    // false throws as ApiException; none when the session that asked ended
    // before the answer came (sign-out, another sign-in), whatever it was.
    static QCoro::Task<std::optional<Json>> chatOfSession(QString action, Json params,
                                                          std::optional<Duration> timeout = std::nullopt);
    using MultipartOptions = ApiMultipartOptions;
    QCoro::Task<Json> chatMultipart(QString action, MultipartForm data, MultipartOptions options = {});
    QCoro::Task<Json> chatPublic(QString path, Json body);

    // Call signalling, call history and live rich-block data.
    QCoro::Task<Json> calls(QString action, Json params = Json::object());
    QCoro::Task<Json> callHistory(QString action, Json params, bool write = false);
    QCoro::Task<Json> richBlockData(qint64 messageId, QString blockId);

    // ---- back office and business cards
    using GetOptions = ApiGetOptions;
    QCoro::Task<Json> revaveGet(QString path, GetOptions options = {});
    using PostOptions = ApiPostOptions;
    QCoro::Task<Json> revavePost(QString path, PostOptions options = {});
    QCoro::Task<Json> revaveMultipart(QString path, MultipartForm data);
    // GET through the offline snapshots: the stored copy of the signed-in
    // user goes to `onCached` while the request runs; the server is asked
    // whether that copy is still current.
    QCoro::Task<Json> revaveGetCached(QString path, std::function<void(const Json &)> onCached, Json query,
                                      std::optional<Duration> timeout = std::nullopt);
    using QuendaOptions = ApiQuendaOptions;
    QCoro::Task<Json> quendaRequest(QString method, Json query, QuendaOptions options = {});

    // ---- back-office session cookie
    // For requests made with other clients: sets "Cookie" when the session
    // holds a cookie and the address is on the back-office host.
    void addRevaveCookie(HeaderList &headers, const QString &url) const;
    void addRevaveCookie(QNetworkRequest &request, const QString &url) const;
    static bool isRevave(const QUrl &url);
    // Stores a new "RIVUDAVAZARE" value of these response headers in the session.
    QCoro::Task<void> captureRevaveCookie(HeaderList responseHeaders);

    // ---- response mapping and transport
    using Send = std::function<QCoro::Task<HttpResponse>()>;
    // Turns a response into its JSON map, or throws ApiException.
    QCoro::Task<Json> handle(Send send, bool bootstrap = false);
    // Sends one request with the interceptors (cookie both ways, bearer
    // token only to the own servers); every status is a response.
    QCoro::Task<HttpResponse> send(HttpRequest req);
    // Opens a GET stream (server-sent events) on `url` with the common
    // headers and hands each line of the answer to `onLine` as it arrives
    // (any line ending counts; a last line without one comes at the end).
    // Returns when the server ends the stream. No receive limit applies, only
    // the idle limit. Throws ApiException: the mapped answer for a status
    // outside 200 to 299; status 0 for no byte within the idle limit,
    // cancellation or a connection failure; the status when one line passes
    // kMaxJsonAnswerBytes.
    using StreamOptions = ApiStreamOptions;
    // Starts a request with the outgoing interceptor applied; the caller
    // reads and deletes the reply (stream() is the usual way to read one).
    QNetworkReply *open(HttpRequest &req);
    using LineFn = std::function<void(const QString &)>;
    QCoro::Task<void> stream(QUrl url, LineFn onLine, StreamOptions options = {});
    HttpClient &http() { return http_; }

    // Decodes a response body: empty gives {}, an object itself, any other
    // JSON value {"data": v}, anything else {"_raw": first 300 characters}.
    // JSON nested deeper than framework::kMaxJsonDepth is refused with an
    // ApiException of `status`.
    static Json decodeBody(const QByteArray &body, int status = 0);

    BootstrapBackoff bootstrapBackoff;
    BootstrapBackoff callsBackoff;

    // Inspection and reset for tests.
    bool isConversationCached(qint64 conversationId) const;
    std::vector<qint64> cachedConversations() const;
    void resetForTesting();

private:
    Api();

    struct ConversationCache {
        qint64 id = 0;
        std::unordered_map<std::string, Json> messages;
        Json revisions = Json::object();
    };

    // Sends one request and maps its answer; a bootstrap runs inside `backoff`.
    QCoro::Task<Json> call(HttpRequest req, BootstrapBackoff *backoff = nullptr);
    std::optional<QByteArray> revaveCookieFor(const QString &url) const;
    HttpRequest formRequest(const QString &url, const QString &action, const Json &fields, const QString &token) const;
    QCoro::Task<Json> mergeMessageCache(QString action, Json params, std::optional<Duration> timeout, qint64 convId,
                                        Json answer);
    ConversationCache *findConversation(qint64 id);
    void dropConversation(qint64 id);
    void prepareOutgoing(HttpRequest &req) const;

    HttpClient http_;
    std::optional<QString> cacheToken_;
    std::vector<ConversationCache> messageCache_;  // in the order conversations entered
};

// The text form of a JSON value as the records read it: a text unchanged,
// null as "null", anything else its compact JSON.
QString jsonText(const Json &v);

} // namespace zelto
