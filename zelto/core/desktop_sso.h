#pragma once
// The small HTTP server on the loopback interface to which the browser comes
// back at the end of a sign-in through an outside identity provider. It waits
// for the one callback on "/callback" that carries the expected state, answers
// it with a short page in the current language and hands the callback's query
// parameters to the sign-in flow. Every other request on the port gets 404 and
// changes nothing, so a stray request cannot end the wait.

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zelto {

// Query parameters of the callback, decoded ('+' is a space); the last of a
// repeated name wins.
using SsoParams = QMap<QString, QString>;

// The loopback address could not be bound.
class LoopbackBindError : public std::runtime_error {
public:
    LoopbackBindError(int socketError, const QString &description);
    // The QAbstractSocket::SocketError of the failed bind.
    int socketError() const { return socketError_; }

private:
    int socketError_;
};

class DesktopSsoLoopback {
public:
    static constexpr framework::Duration kExpiry{600000};
    static constexpr framework::Duration kLinger{300};
    // Longest request head (request line and headers) read before answering 404.
    static constexpr qsizetype kMaxRequestHead = 16 * 1024;
    // Longest request body waited for before answering.
    static constexpr qsizetype kMaxRequestBody = 64 * 1024;
    static constexpr int kCodeLength = 43;

    // A new server listening on 127.0.0.1, on a port the system picked.
    // Throws LoopbackBindError when the address cannot be bound.
    static QCoro::Task<std::unique_ptr<DesktopSsoLoopback>> open(QString state);

    // Cancels; the server closes at once unless a wait is lingering, which
    // then closes it.
    ~DesktopSsoLoopback();
    DesktopSsoLoopback(const DesktopSsoLoopback &) = delete;
    DesktopSsoLoopback &operator=(const DesktopSsoLoopback &) = delete;

    // The state value the callback must carry.
    const QString &state() const;
    // "http://127.0.0.1:" + port + "/callback"
    const QString &redirectUri() const;
    quint16 port() const;
    // True until the server closed.
    bool isListening() const;

    // The callback's query parameters, {"social_error": "expired"} after
    // kExpiry, or none after cancel(). Before returning it lingers kLinger so
    // the browser receives the page in full, then closes the server at once,
    // dropping open connections.
    QCoro::Task<std::optional<SsoParams>> wait();
    // Delivers none when nothing was delivered yet.
    void cancel();

    // True when the provider sent no "social_error" and "social_code" has
    // exactly 43 characters of the URL-safe base-64 alphabet.
    static bool isSuccess(const SsoParams &params);
    // The HTML answer page in the current language.
    static QString page(bool success);

    struct Shared;

private:
    explicit DesktopSsoLoopback(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> s_;
};

} // namespace zelto
