#pragma once
// Location sharing with the chat server: the location actions (LocationApi),
// the share record (LiveShare), the store of every share the app has heard
// of (LocationStore), the sending of the user's own live shares
// (LiveShareService) and the company's connection-location pings
// (ConnectionLocation). The conversation engine feeds the store with the
// realtime "location_update" events, starts the pings and resumes the live
// shares after sign-in, and stops all of them at sign-out.

#include "zelto/core/api_transport.h"
#include "zelto/core/notice_point.h"

#include "framework/clock.h"
#include "framework/observable.h"
#include "framework/subscription.h"
#include "platform/position_source.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

class QWidget;

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelto {

// Why location access is asked; the name is part of the explanation flag's key.
enum class LocationPurpose { Share, Live, Connection };
// "share", "live", "connection".
QString purposeName(LocationPurpose purpose);

// One location share as the server describes it: the server's map, unchanged,
// read through tolerant getters.
class LiveShare {
public:
    LiveShare() = default;
    explicit LiveShare(Json map) : map_(map.is_object() ? std::move(map) : Json::object()) {}

    const Json &raw() const { return map_; }
    qint64 id() const;               // "share_id"; 0 when absent or unreadable
    qint64 conversationId() const;
    qint64 userId() const;
    QString userName() const;
    QString userAvatarUrl() const;
    QString kind() const;            // "live" when absent
    bool isLive() const { return kind() == u"live"; }
    // Live, "active" true, and no expiry or one after now.
    bool active() const;
    std::optional<QDateTime> expiresAt() const;
    std::optional<QDateTime> positionAt() const;
    std::optional<double> lat() const;
    std::optional<double> lng() const;
    bool hasPosition() const { return lat() && lng(); }
    std::optional<qint64> accuracyM() const;  // whole metres
    // The signed-in user's own share.
    bool isMine() const;

    // A copy with every key of `update` written over this share's map.
    LiveShare merge(const Json &update) const;

    bool operator==(const LiveShare &o) const { return map_ == o.map_; }

private:
    Json map_ = Json::object();
};

// The location actions of the chat server. Each builds the fields of one
// action, sends it with Api::chat and gives back the reply unchanged.
class LocationApi {
public:
    using Fix = platform::PositionFix;
    static QCoro::Task<Json> start(qint64 conversationId, Fix fix, bool live, int minutes);
    static QCoro::Task<Json> update(qint64 shareId, Fix fix);
    static QCoro::Task<Json> stop(qint64 shareId);
    static QCoro::Task<Json> conversation(qint64 conversationId);
    static QCoro::Task<Json> team();
    static QCoro::Task<Json> userLast(qint64 userId);
    static QCoro::Task<Json> prefs();
    static QCoro::Task<Json> savePrefs(bool enabled);
    static QCoro::Task<Json> saveAdmin(int intervalMin, int retentionDays);
    static QCoro::Task<Json> ping(std::optional<Fix> fix, QString reason);
    static QCoro::Task<Json> ackNotice();
    static QCoro::Task<Json> historyDays(QString app, std::optional<Json> continuation, QString period,
                                         QString platform, std::optional<qint64> userId = std::nullopt);
    static QCoro::Task<Json> deleteHistory();

    // The fields of each action, in the order they are sent (also what the calls above send).
    static Json startFields(qint64 conversationId, const Fix &fix, bool live, int minutes);
    static Json updateFields(qint64 shareId, const Fix &fix);
    static Json pingFields(const std::optional<Fix> &fix, const QString &reason);
    static Json historyDaysFields(const QString &app, const std::optional<Json> &continuation, const QString &period,
                                  const QString &platform, std::optional<qint64> userId);
    // "lat", "lng", "accuracy", then "heading" and "speed" when they are 0 or more.
    static void addPosition(Json &fields, const Fix &fix);
    // "app-loc:" + now in epoch milliseconds + ":" + the latitude with five decimals.
    static QString clientMsgId(double lat);
};

// Every location share the app has heard of, by share id in the order first
// heard. Entries are added and merged, never removed one by one; the whole
// store is emptied at sign-out.
class LocationStore {
public:
    static LocationStore &I();

    // Merges one share map: a share id of 0 or less is ignored; for a known
    // share an active update older than the stored position is ignored;
    // otherwise the map creates the share or is merged into it, listeners are
    // told, and a run of a share that is no longer active stops.
    void apply(const Json &share);
    // The shares of a conversation, in the store's order.
    QList<LiveShare> forConversation(qint64 conversationId) const;
    std::optional<LiveShare> byId(qint64 shareId) const;
    // All shares, in the store's order; replaced on every change.
    framework::Observable<QList<LiveShare>> &shares() { return shares_; }
    // Forgets every share (sign-out: the next user sees none of them).
    void clear();
    void resetForTesting() { shares_.force({}); }

private:
    LocationStore() = default;
    framework::Observable<QList<LiveShare>> shares_;
};

// Sends the signed-in user's position for each of the user's live shares that
// runs on this machine: on movement from one position stream and by a
// heartbeat, at most one update per share on its way. Remembers the runs in
// "zelto_live_shares_v1" and resumes them after sign-in.
class LiveShareService {
public:
    static constexpr framework::Duration kHeartbeat{15000};
    static constexpr framework::Duration kResubscribeAfter{20000};
    static constexpr double kDistanceFilterM = 10;
    static constexpr double kMaxAccuracyM = 2000;
    static constexpr int kMinSpacingS = 5;     // no two sends of a share closer than this
    static constexpr double kMoveM = 15;       // a move this far is sent ...
    static constexpr int kStillSpacingS = 30;  // ... a smaller one only after this long
    static inline const QString kPrefKey = QStringLiteral("zelto_live_shares_v1");

    static LiveShareService &I();

    // Begins sending for an own live share the server has just created (an
    // active share with an id above 0 and no run yet); else does nothing.
    QCoro::Task<void> start(LiveShare share);
    // Stops sending for the share; with `remote` also tells the server. False
    // when the server could not be told (a toast says so).
    QCoro::Task<bool> stop(qint64 shareId, bool remote = true);
    // Stops every run and tells the server about each (sign-out).
    QCoro::Task<void> stopAll();
    // Restores the signed-in user's unexpired runs after sign-in.
    QCoro::Task<void> resume();
    bool isRunning(qint64 shareId) const;
    // The ids of the runs, in order; replaced on every change.
    framework::Observable<QList<qint64>> &running() { return running_; }

    // A store update for a share: a run whose share is no longer active stops.
    void onStoreUpdate(const LiveShare &share);

    // For tests: whether the stream and the heartbeat exist.
    bool streaming() const { return stream_ != nullptr; }
    bool heartbeatActive() const { return heartbeat_.isActive(); }
    // Updates on their way now (one at most per run).
    int inFlight() const;
    void resetForTesting();

private:
    struct Run {
        qint64 id = 0;
        QDateTime expiry;
        QDateTime lastSentAt = QDateTime::fromMSecsSinceEpoch(0);
        std::optional<platform::PositionFix> lastSent;
        bool sending = false;
    };
    LiveShareService();

    std::shared_ptr<Run> runOf(qint64 id) const;
    void addRun(qint64 id, const QDateTime &expiry);
    void notify();
    void persist() const;
    void ensureStream();
    void maybeStopStream();
    void onStreamError();
    void onPosition(const platform::PositionFix &fix);
    void heartbeat();
    QCoro::Task<void> send(std::shared_ptr<Run> run, platform::PositionFix fix, bool force = false);

    std::vector<std::shared_ptr<Run>> runs_;
    std::unique_ptr<platform::PositionStream> stream_;
    framework::Timer heartbeat_;
    framework::Timer resubscribe_;
    std::optional<platform::PositionFix> lastFix_;
    framework::Observable<QList<qint64>> running_;
};

// Where the user connects from, recorded at the server's interval: loads the
// server's policy, shows the company notice once, and sends one record at a
// time (the device position when there is one, else only the connection's IP).
// Under the personal policy it records only while the app is in the
// foreground; under the company policy also in the background.
class ConnectionLocation {
public:
    static constexpr framework::Duration kInterval{60000};
    static constexpr framework::Duration kRetryAfter{300000};
    static constexpr framework::Duration kNoticeRetry{3000};
    static constexpr framework::Duration kCompanyFixLimit{45000};
    // Shows the notice over a screen; the app installs the widget that does it.
    using NoticeShower = std::function<QCoro::Task<void>(QWidget *context, int intervalMin, int retentionDays)>;
    // The screen the notice goes over; none while there is no window.
    using ContextFinder = std::function<QWidget *()>;

    static ConnectionLocation &I();
    static void setNoticeShower(NoticeShower shower);
    static void setContextFinder(ContextFinder finder);

    // Once until stopped: the 60 s timer, the lifecycle observer and a first refresh.
    void start();
    void stop();
    // Reloads the policy; may show the notice or take a record.
    QCoro::Task<void> refresh(bool opening = false);
    // Takes and sends a record when one is due.
    QCoro::Task<void> tick(QString reason = QStringLiteral("interval"));
    // Records on or off, as the server just accepted; on makes a record due at once.
    void setEnabledLocally(bool enabled);
    void didChangeAppLifecycleState(bool resumed);

    bool started() const { return started_; }
    bool enabled() const { return enabled_; }
    bool busy() const { return busy_; }
    bool companyPolicy() const { return company_; }
    bool acknowledged() const { return acknowledged_; }
    bool noticeShowing() const { return noticeShowing_; }
    bool loaded() const { return loaded_; }
    int intervalMin() const { return intervalMin_; }
    int retentionDays() const { return retentionDays_; }
    const QDateTime &nextRecordAt() const { return nextAt_; }
    // A call to the server is under way.
    bool calling() const { return calls_ > 0; }
    void resetForTesting();

    // "Windows location" in the current language.
    static QString systemLocationName();
    // The notice's title, message, button and four points.
    static QString noticeTitle();
    static QString noticeMessage();
    static QString noticeButton();
    static QList<NoticePoint> noticePoints(int intervalMin, int retentionDays);

private:
    ConnectionLocation();
    static QCoro::Task<std::optional<platform::PositionFix>> companyPosition();
    static QCoro::Task<std::optional<platform::PositionFix>> companyPositionInner();
    QCoro::Task<void> showNotice();
    void applyPrefs(const Json &reply);

    framework::Timer timer_;
    framework::Timer noticeRetry_;
    framework::Subscription lifecycle_;
    bool started_ = false;
    bool enabled_ = false;
    bool foreground_ = true;
    bool busy_ = false;
    bool company_ = false;
    bool acknowledged_ = true;
    bool noticeShowing_ = false;
    bool loaded_ = false;
    bool refreshing_ = false;
    int intervalMin_ = 15;
    int retentionDays_ = 30;
    int calls_ = 0;
    quint64 run_ = 0;  // a stop begins a new run: replies of an earlier one change nothing
    QDateTime nextAt_ = QDateTime::fromMSecsSinceEpoch(0);
};

} // namespace zelto
