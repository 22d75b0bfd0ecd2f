/*
 * Holds the live channel open and feeds what arrives to one callback. connect stores the settings
 * and opens a socket; when that socket drops, onDrop starts the event stream and a reopen timer,
 * and the stream runs on until markConnected sees a working socket again. Both paths end in
 * handle. Three marks retire stale work: generation_ for sockets and their timers, epoch_ for
 * token renewals, and the sseCancel_ object for stream loops, so code that replaces one of these
 * must change its mark too.
 */
#include "zelto/core/realtime.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"

#include "framework/task.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>

namespace zelto {

Q_LOGGING_CATEGORY(lcRealtime, "zelto-realtime")

namespace {
const QString kIdle = QStringLiteral("idle");
const QString kConnecting = QStringLiteral("connecting");
const QString kConnected = QStringLiteral("connected");
const QString kFallback = QStringLiteral("fallback");

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // No name is resolved here: a host that is neither "localhost" nor a literal address gives a
    // null address and counts as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

Realtime::Realtime(EventFn onEvent) : onEvent_(std::move(onEvent)), tokenTime_(framework::Clock::I().now()) {}

// Coroutines are stopped before the members they use go. The socket is disconnected before its
// deletion, so that no signal of a closing socket reaches a half-destroyed object.
Realtime::~Realtime() {
    life_.stop();
    stopSse();
    if (socket_) {
        socket_->disconnect(this);
        delete socket_;
    }
}

// ---- settings

qint64 Realtime::lifetimeOf(const RealtimeConfig &c) {
    return c.tokenTtlSeconds > 0 ? c.tokenTtlSeconds : RealtimeConfig::kDefaultTokenTtlSeconds;
}

framework::Duration Realtime::renewDelay(qint64 lifetimeSeconds) {
    const qint64 lifetime = lifetimeSeconds > 0 ? lifetimeSeconds : RealtimeConfig::kDefaultTokenTtlSeconds;
    // Examples: 3600 s renews after 3000; 300 s gives -300, raised to 60; 45 s gives 60, cut to
    // the lifetime of 45; 10 s is cut to 10 and then raised to the floor of 30, which is applied
    // last and so may exceed the lifetime.
    qint64 delay = std::max(lifetime - kRenewAheadSeconds, kRenewMinDelaySeconds);
    delay = std::min(delay, lifetime);
    delay = std::max(delay, kRenewFloorSeconds);
    return std::chrono::seconds(delay);
}

QUrl Realtime::socketUrl(const RealtimeConfig &config) {
    const QString address = config.url.trimmed();
    QString url;
    if (address.startsWith(QLatin1String("https://"))) {
        url = QStringLiteral("wss://") + address.mid(8);
    } else if (address.startsWith(QLatin1String("http://"))) {
        url = QStringLiteral("ws://") + address.mid(7);
    } else if (address.startsWith(QLatin1String("ws"))) {
        url = address;
    } else {
        const QUrl base(AppConfig::chatBase());
        const QString scheme = base.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws");
        url = scheme + QStringLiteral("://") + base.host() +
              (address.startsWith(QLatin1Char('/')) ? address : QLatin1Char('/') + address);
    }
    // The token in the query must not travel in clear to another machine.
    if (url.startsWith(QLatin1String("ws://")) && !isLoopbackHost(QUrl(url).host()))
        url = QStringLiteral("wss://") + url.mid(5);
    url += url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    // Encoded because characters such as "&" or "+" would otherwise change the query: "a+b"
    // travels as "a%2Bb".
    url += QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(config.token));
    return QUrl(url);
}

void Realtime::connect(std::optional<RealtimeConfig> config) {
    if (!config) {
        stop();
        return;
    }
    // An unchanged token keeps its age and its running renewal timer, so repeated bootstraps do
    // not make an old token look new.
    const bool tokenChanged = !settings_ || settings_->token != config->token;
    settings_ = std::move(config);
    if (tokenChanged) {
        tokenTime_ = framework::Clock::I().now();
        scheduleRenew();
    }
    if (!socket_) {
        // A connected socket is kept when the token changes; the new token serves the next open. A
        // socket still connecting is replaced, since it was opened with the old token.
        openSocket();
    } else if (tokenChanged && state_.value() != kConnected) {
        openSocket();
    }
}

void Realtime::stop() {
    reopenTimer_.stop();
    renewTimer_.stop();
    stopSse();
    closeSocket();
    // Raised even though no socket follows, so that callbacks still holding the old number do
    // nothing.
    ++generation_;
    settings_.reset();
    failedOpens_ = 0;
    // A renewal may still be waiting for its answer. The new epoch makes it end without effect,
    // and clearing renewing_ lets a later connect start its own.
    ++epoch_;
    renewing_ = false;
    openAfterRenewal_ = false;
    state_.set(kIdle);
}

void Realtime::setClientState(const QString &state) {
    clientState_ = state == QLatin1String("hidden") ? QStringLiteral("hidden") : QStringLiteral("visible");
    if (state_.value() == kConnected) sendPresence();
}

void Realtime::sendPresence() {
    const Json frame{{"type", "presence"}, {"client_state", clientState_.toStdString()}};
    send(QString::fromStdString(frame.dump()));
}

// ---- the socket

void Realtime::openSocket() {
    if (!settings_) return;
    closeSocket();
    // Taken after closeSocket and captured by the callbacks below, which compare it with
    // generation_ before acting.
    const int gen = ++generation_;
    // This socket is the one a reopen waiting for its renewal wanted: the
    // renewal's end must not replace it.
    openAfterRenewal_ = false;
    connected_ = false;
    reopenTimer_.stop();
    state_.set(kConnecting);
    try {
        auto *ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        socket_ = ws;
        QObject::connect(ws, &QWebSocket::connected, this, [this, gen] { markConnected(gen); });
        QObject::connect(ws, &QWebSocket::textMessageReceived, this, [this, gen](const QString &text) {
            if (gen != generation_) return;
            // A frame can only come over an open socket, so it counts as connected even if the
            // connected signal has not been handled yet.
            if (state_.value() != kConnected) markConnected(gen);
            handle(text);
        });
        QObject::connect(ws, &QWebSocket::disconnected, this, [this, gen] { onDrop(gen); });
        QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, gen](QAbstractSocket::SocketError) { onDrop(gen); });
        connectTimer_.setCallback([this, gen] {
            if (gen == generation_ && !connected_) onDrop(gen);
        });
        connectTimer_.start(kConnectTimeout);
        QNetworkRequest request(socketUrl(*settings_));
        request.setRawHeader("User-Agent", Api::I().userAgent().toUtf8());
        ws->open(request);
    } catch (...) {
        // A failure while opening takes the same path as a lost socket: fallback stream now,
        // another attempt later.
        onDrop(gen);
    }
}

void Realtime::closeSocket() {
    livenessTimer_.stop();
    connectTimer_.stop();
    keepAliveTimer_.stop();
    if (QWebSocket *ws = socket_) {
        // Cleared and disconnected before close, so that a deliberate close is not taken for a
        // drop and starts no fallback.
        socket_ = nullptr;
        ws->disconnect(this);
        ws->close(QWebSocketProtocol::CloseCodeNormal);
        ws->deleteLater();
    }
}

void Realtime::markConnected(int gen) {
    // Reached from the connected signal and from the first frame; only the first call for a socket
    // has an effect.
    if (gen != generation_ || connected_) return;
    connected_ = true;
    failedOpens_ = 0;
    connectTimer_.stop();
    keepAliveTimer_.setCallback([this, gen] {
        if (gen == generation_ && socket_) socket_->ping();
    });
    keepAliveTimer_.start(kKeepAliveInterval, true);
    state_.set(kConnected);
    // Announces the window state to the new connection. It must follow the change to "connected",
    // as setClientState sends nothing in any other state.
    setClientState(clientState_);
    stopSse();
}

void Realtime::onDrop(int gen) {
    // One failure can raise an error, a disconnect and the connect timeout; lastDropped_ lets only
    // the first of them count.
    if (gen != generation_ || gen == lastDropped_) return;
    lastDropped_ = gen;
    // Only sockets that never connected count, because losing a working one says nothing against
    // the token.
    if (!connected_) ++failedOpens_;
    connected_ = false;
    connectTimer_.stop();
    keepAliveTimer_.stop();
    livenessTimer_.stop();
    if (QWebSocket *ws = socket_) {
        socket_ = nullptr;
        ws->disconnect(this);
        ws->abort();
        // Deleted later because this may be running inside a signal of that very socket.
        ws->deleteLater();
    }
    if (!settings_) return;
    state_.set(kFallback);
    startSse();
    // generation_ is not raised by a drop, so this callback still matches unless a new open or a
    // stop came in between.
    reopenTimer_.setCallback([this, gen] {
        if (gen == generation_ && !socket_) reopen();
    });
    reopenTimer_.start(kReopenDelay);
}

void Realtime::reopen() {
    if (!settings_) return;
    if ((expiresSoon() || failedOpens_ >= kRenewAfterFailedOpens) && provider_) {
        // Set before startRenewal, which returns at once when a renewal is already running; that
        // renewal then opens the socket when it ends.
        openAfterRenewal_ = true;
        startRenewal();
        return;
    }
    openSocket();
}

bool Realtime::send(const QString &text) {
    // Nothing is queued: text offered while the socket is not open is lost, and the caller learns
    // it from the result.
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return false;
    socket_->sendTextMessage(text);
    return true;
}

void Realtime::ensureConnected() {
    if (!settings_) return;
    if (!socket_) {
        reopen();
        return;
    }
    livenessTimer_.stop();
    // A text ping rather than a protocol ping, because its answer arrives as a payload and handle
    // then stops the liveness timer. With no payload within 4 s the socket is reopened.
    if (!send(QStringLiteral("ping"))) {
        reopen();
        return;
    }
    const int gen = generation_;
    livenessTimer_.setCallback([this, gen] {
        if (gen == generation_ && settings_) reopen();
    });
    livenessTimer_.start(kLivenessWait);
}

void Realtime::reconnectNow() {
    if (settings_) reopen();
}

// ---- payloads

void Realtime::handle(const QString &text) {
    livenessTimer_.stop();  // any payload proves the channel alive
    RealtimePayload payload = readRealtimePayload(text);
    if (payload.kind == RealtimePayload::Kind::Ping) {
        send(QStringLiteral("pong"));
    } else if (payload.kind == RealtimePayload::Kind::Event && onEvent_) {
        // Contained here, as an exception must not pass through the Qt signal that delivered the
        // frame.
        try {
            onEvent_(payload.event);
        } catch (...) {
            qCDebug(lcRealtime) << "event failed:" << framework::describeError(std::current_exception());
        }
    }
}

// ---- the token

bool Realtime::expiresSoon() const {
    if (!settings_) return false;
    // With 3600 s this turns true after 3300 s. A lifetime of 300 s or less makes it true
    // practically from the start, so each reopen with a provider renews first.
    const auto lifetime = std::chrono::seconds(lifetimeOf(*settings_) - kExpiringWithinSeconds);
    return framework::Clock::I().now() > tokenTime_ + lifetime;
}

void Realtime::scheduleRenew() {
    renewTimer_.setCallback([this] {
        if (settings_) startRenewal();
    });
    renewTimer_.start(renewDelay(settings_ ? settings_->tokenTtlSeconds : 0));
}

void Realtime::startRenewal() {
    if (renewing_) return;
    if (!provider_) {
        finishRenewal();
        return;
    }
    renewing_ = true;
    life_.start(renewToken(life_.token(), epoch_), QStringLiteral("realtime token"));
}

QCoro::Task<void> Realtime::renewToken(framework::ScopeToken life, int epoch) {
    // A copy held by the coroutine keeps the provider's captures alive while it waits, even if
    // setTokenProvider replaces the member.
    const TokenProvider provider = provider_;
    std::optional<RealtimeConfig> fresh;
    try {
        auto task = provider();
        fresh = co_await std::move(task);
    } catch (...) {
        qCDebug(lcRealtime) << "token renewal failed:" << framework::describeError(std::current_exception());
    }
    // life is tested first: once it has ended, this object may be gone and epoch_ must not be
    // read.
    if (!life.alive() || epoch != epoch_) co_return;  // gone or stopped meanwhile
    renewing_ = false;
    if (fresh && settings_ && fresh->token != settings_->token) {
        settings_ = std::move(fresh);
        tokenTime_ = framework::Clock::I().now();
        scheduleRenew();
    }
    // Also reached after a failed renewal or an unchanged token, so a waiting reopen still goes
    // ahead with the settings at hand.
    finishRenewal();
}

void Realtime::finishRenewal() {
    if (std::exchange(openAfterRenewal_, false) && settings_) openSocket();
}

// ---- the fallback stream

void Realtime::startSse() {
    // A set sseCancel_ means a loop is running, so repeated drops do not start a second stream.
    if (sseCancel_) return;
    sseCancel_ = std::make_shared<CancelToken>();
    life_.start(sseLoop(life_.token(), sseCancel_), QStringLiteral("realtime stream"));
}

void Realtime::stopSse() {
    // The member is emptied before the cancel, so a later startSse can begin a new loop while the
    // old one winds down.
    if (auto cancel = std::exchange(sseCancel_, nullptr)) cancel->cancel();
}

QCoro::Task<void> Realtime::sseLoop(framework::ScopeToken life, std::shared_ptr<CancelToken> cancel) {
    while (life.alive() && !cancel->isCancelled() && settings_) {
        bool refused = false;
        // New for each attempt, so that lines left from a broken stream do not run into the next
        // one.
        auto framer = std::make_shared<SseFramer>();
        Api::StreamOptions options;
        options.extraHeaders = {{"Accept", "text/event-stream"}, {"Cache-Control", "no-cache"}};
        options.cancel = cancel;
        options.idleTimeout = kStreamIdleTimeout;
        Api::LineFn onLine = [this, life, cancel, framer](const QString &line) {
            if (!life.alive() || cancel->isCancelled()) return;
            framer->feedLine(line, [this, life, cancel](const QString &payload) {
                // Tested again for each payload, because the event callback run by handle may
                // itself stop the channel.
                if (life.alive() && !cancel->isCancelled()) handle(payload);
            });
        };
        try {
            auto stream = Api::I().stream(QUrl(AppConfig::chat(QStringLiteral("modules/chat/stream"))), std::move(onLine),
                                          std::move(options));
            co_await std::move(stream);
        } catch (const ApiException &e) {
            // An error status waits 10 s before the next request; a stream that finished or failed
            // otherwise waits 3 s.
            refused = e.status >= 400;
        } catch (...) {
        }
        if (!life.alive() || cancel->isCancelled()) co_return;
        ++streamAttemptsEnded_;
        const bool slept = co_await life.sleepFor(refused ? kStreamRefusedRetry : kStreamRetry);
        if (!slept || cancel->isCancelled()) co_return;
    }
    // Clears the member only if it is still this loop's own, so that a newer stream keeps its
    // cancel token.
    if (life.alive() && sseCancel_ == cancel) sseCancel_.reset();
}

} // namespace zelto
