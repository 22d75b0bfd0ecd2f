#pragma once
// The kit's one way to the mail service: addresses and headers, JSON,
// multipart, download and byte requests, one failure value (ApiError) for
// every remote failure, and one silent repair of an expired token through a
// new ticket sign-in with the host. The bearer token goes only to the mail
// service's own origin, over https (or plain http on the loopback interface,
// where the development servers listen).

#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/event_stream.h"

#include "platform/api_transport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace ormail_kit {

class AppState;

using Duration = framework::Duration;

// The mail service's origin; ZELTO_MAIL_BASE replaces it for development and tests.
inline constexpr const char *kBaseUrl = "https://mail.orvane.jp";

// The origin in the environment variable `envVariable` when it is https, or
// http on this machine (a token must not travel in clear), else `builtIn`;
// without a trailing slash.
QString kitServiceBase(const char *envVariable, const char *builtIn);

// A GET answer and whether it came from the disk cache (the service could not be reached).
struct CachedResult {
    Json data = Json::object();
    bool fromCache = false;
};

// A request that got no reply, with what it was (for the log line).
class SendFailure : public platform::HttpFailure {
public:
    SendFailure(const platform::HttpFailure &failure, QByteArray method, QString path)
        : platform::HttpFailure(failure), method(std::move(method)), path(std::move(path)) {}
    QByteArray method;
    QString path;
};

struct GetOptions {
    bool auth = true;  // false: without the Authorization header
    Json query;        // parameters in order; none and empty texts are left out
    std::optional<Duration> timeout;  // receive time-out instead of 120 s
};
struct PostOptions {
    bool auth = true;
    // Runs right before each send (also the repeat after a new sign-in);
    // when it throws, nothing is sent and its failure passes on unchanged.
    std::function<void()> beforeSend;
    std::optional<platform::MultipartForm> form;  // sent instead of JSON
    std::optional<Json> json;                     // the body; {} when neither is given
    platform::ProgressFn onSend;
    std::optional<Duration> timeout;
};

class Api {
public:
    static constexpr Duration kConnectTimeout{15000};
    static constexpr Duration kSendTimeout{120000};
    static constexpr Duration kReceiveTimeout{120000};
    // The event stream waits this long for a byte (the longest a timer takes: no limit in practice).
    static constexpr Duration kStreamIdleLimit{std::chrono::hours(24 * 24)};
    static inline const QString kApiPrefix = QStringLiteral("/api/mobile/v1/");

    // Query parameters in order; none and empty texts are left out.
    using Query = Json;

    using GetOptions = ormail_kit::GetOptions;
    using PostOptions = ormail_kit::PostOptions;

    // What one send of a request gave: the answer and what was sent.
    struct Sent {
        platform::HttpResponse response;
        QByteArray method;
        QString path;
        bool carriedToken = false;
        QString token;  // the token it carried
    };
    // Builds a request from scratch (fresh headers, present token) and sends it.
    using RequestFn = std::function<QCoro::Task<Sent>()>;

    explicit Api(AppState &state);
    ~Api();

    // The service's origin without a trailing slash.
    static QString baseUrl();
    // The service's host name (the JSON cache's scope).
    static QString baseHost();
    // The absolute address of `path` on the service.
    static QUrl url(const QString &path);
    // "Accept", "User-Agent", then "Authorization" when `auth` and a token is held.
    platform::HeaderList headers(bool auth = true) const;
    // A copy without none and empty-text values; none for none.
    static Query _clean(const Query &query);

    QCoro::Task<Json> get(QString path, GetOptions options = {});
    QCoro::Task<Json> post(QString path, PostOptions options = {});
    // GET, network first; the cached copy of the same request when the service cannot be reached.
    QCoro::Task<CachedResult> getCached(QString path, Query query = {});
    // GET written to the file `localPath`, with receive progress; `cancel` stops it.
    QCoro::Task<void> download(QString path, QString localPath, Query query = {}, platform::ProgressFn onProgress = {},
                               platform::CancelHandle cancel = {});
    // GET of the answer's bytes.
    QCoro::Task<QByteArray> bytes(QString path, Query query = {});
    // The service's event stream, open once its answer's head arrived (its
    // body is then read as it comes, without a receive time-out). A 401 runs
    // the session's unauthorised handling and fails with ApiError 401
    // "unauthorized"; no reply fails with ApiError 0 "network". Any other
    // status is read like a stream.
    QCoro::Task<std::shared_ptr<MailStream>> stream(std::function<void()> onFailure, MailStream::EventFn onEvent);

    // Sends through `request` and maps the answer; repairs one 401.
    QCoro::Task<Json> _send(RequestFn request, bool retried = false);

    // The cache key of a GET: path, "?", and the form-encoded cleaned query.
    static QString cacheKey(const QString &path, const Query &query);

private:
    QCoro::Task<Sent> sendOnce(platform::HttpRequest req, QByteArray method, QString path,
                               std::function<void()> beforeSend);
    platform::HttpRequest request(const QByteArray &method, const QString &path, const Query &query, bool auth,
                                  std::optional<Duration> timeout) const;
    platform::HttpClient &http();
    // GET of `path` into memory, or to the file `localPath`; maps no reply and 401.
    QCoro::Task<platform::HttpResponse> fetch(QString path, Query query, std::optional<QString> localPath,
                                              platform::ProgressFn onProgress, platform::CancelHandle cancel = {});

    AppState &state_;
    std::unique_ptr<platform::HttpClient> http_;
};

} // namespace ormail_kit
