#pragma once
// The live channel from the chat server: a WebSocket to the address the
// bootstrap names (token in its query), and while the socket is down the
// server-sent-event stream "modules/chat/stream". Every JSON object that
// arrives on either path goes to the event callback. The channel answers the
// server's text pings, tells the server whether the window is visible,
// renews its short-lived token before it expires and reconnects by itself.
//
// Each socket belongs to a generation; callbacks of a replaced or closed
// socket (frames, errors, its timers) find another generation and do nothing.
// The token travels only encrypted (wss) or to a loopback address: an
// unencrypted address of another host is used with the secure scheme.

#include "zelto/core/models/realtime_config.h"
#include "zelto/core/realtime_frames.h"

#include "framework/clock.h"
#include "framework/observable.h"
#include "framework/task_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace platform {
class CancelToken;
}

namespace zelto {

using platform::CancelToken;

class Realtime : public QObject {
public:
    using EventFn = std::function<void(const Json &event)>;
    using TokenProvider = std::function<QCoro::Task<std::optional<RealtimeConfig>>()>;

    static constexpr framework::Duration kConnectTimeout{15000};
    static constexpr framework::Duration kKeepAliveInterval{20000};
    static constexpr framework::Duration kReopenDelay{3000};
    static constexpr framework::Duration kLivenessWait{4000};
    static constexpr framework::Duration kStreamIdleTimeout{600000};
    static constexpr framework::Duration kStreamRefusedRetry{10000};
    static constexpr framework::Duration kStreamRetry{3000};
    static constexpr qint64 kExpiringWithinSeconds = 300;
    static constexpr qint64 kRenewAheadSeconds = 600;
    static constexpr qint64 kRenewMinDelaySeconds = 60;
    // A token that lives less than a minute is still renewed at most this
    // often: renewal never runs in a tight loop, whatever the server sets.
    static constexpr qint64 kRenewFloorSeconds = 30;
    static constexpr int kRenewAfterFailedOpens = 2;

    explicit Realtime(EventFn onEvent = {});
    ~Realtime() override;
    Realtime(const Realtime &) = delete;
    Realtime &operator=(const Realtime &) = delete;

    void setEventHandler(EventFn onEvent) { onEvent_ = std::move(onEvent); }
    void setTokenProvider(TokenProvider provider) { provider_ = std::move(provider); }

    // "idle", "connecting", "connected" or "fallback".
    framework::Observable<QString> &state() { return state_; }
    // "visible" or "hidden"; "visible" until told otherwise.
    const QString &clientState() const { return clientState_; }

    // Applies the settings of a bootstrap; none stops the channel.
    void connect(std::optional<RealtimeConfig> config);
    // Closes everything and returns to "idle".
    void stop();
    // "hidden" for "hidden", "visible" for anything else; announced while connected.
    void setClientState(const QString &state);
    // Checks a socket that may have died silently (the window came back).
    void ensureConnected();
    // Reopens at once (the network came back).
    void reconnectNow();

    // The socket address for `config`: scheme from the address or from the
    // chat server's base, then "token=" and the encoded token.
    static QUrl socketUrl(const RealtimeConfig &config);
    // Delay of the renewal timer for a token lifetime (0 or less: 3600 s).
    static framework::Duration renewDelay(qint64 lifetimeSeconds);

    // Inspection for tests.
    int generation() const { return generation_; }
    int failedOpens() const { return failedOpens_; }
    bool hasSocket() const { return socket_ != nullptr; }
    bool fallbackRunning() const { return sseCancel_ != nullptr; }
    const std::optional<RealtimeConfig> &settings() const { return settings_; }
    bool renewalPending() const { return renewing_; }
    // Fallback requests that ended (refused, failed or finished) so far.
    int streamAttemptsEnded() const { return streamAttemptsEnded_; }

private:
    static qint64 lifetimeOf(const RealtimeConfig &c);
    void openSocket();
    void closeSocket();
    void markConnected(int generation);
    void onDrop(int generation);
    void reopen();
    void startSse();
    void stopSse();
    void handle(const QString &text);
    void scheduleRenew();
    void startRenewal();
    void finishRenewal();
    QCoro::Task<void> renewToken(framework::ScopeToken life, int epoch);
    QCoro::Task<void> sseLoop(framework::ScopeToken life, std::shared_ptr<CancelToken> cancel);
    bool expiresSoon() const;
    bool send(const QString &text);
    void sendPresence();

    EventFn onEvent_;
    TokenProvider provider_;
    framework::Observable<QString> state_{QStringLiteral("idle")};
    std::optional<RealtimeConfig> settings_;
    QWebSocket *socket_ = nullptr;  // a child of this object
    std::shared_ptr<CancelToken> sseCancel_;
    framework::Timer reopenTimer_;
    framework::Timer renewTimer_;
    framework::Timer connectTimer_;
    framework::Timer keepAliveTimer_;
    framework::Timer livenessTimer_;
    int generation_ = 0;
    int lastDropped_ = -1;
    bool connected_ = false;
    int failedOpens_ = 0;
    framework::TimePoint tokenTime_;
    bool renewing_ = false;
    bool openAfterRenewal_ = false;
    int epoch_ = 0;
    int streamAttemptsEnded_ = 0;  // raised by stop: a renewal of an earlier run changes nothing
    QString clientState_ = QStringLiteral("visible");
    framework::TaskScope life_;  // last: its coroutines end before the members go
};

} // namespace zelto
