#pragma once
// The rules for downloading media without the user asking: the media kinds
// allowed per network kind and a mode per conversation, as the server's
// "media_autodl_prefs" summary sets them, the network the machine is on, the
// items the user fetched by hand, and the decision whether a message's media
// may be fetched at once. The settings screens change the rules through the
// saves, which apply at once and are taken back when the server refuses.

#include "framework/observable.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <optional>

namespace zelto {

class Message;

class MediaAutoDownload {
public:
    using Json = nlohmann::ordered_json;
    struct State {
        // "mobile", "wifi", "roaming" -> subset of "photo", "audio", "video", "document".
        QMap<QString, QSet<QString>> kinds = defaultKinds();
        // Conversation id -> "on" or "off"; a conversation without an entry is "default".
        QMap<qint64, QString> conversations;
        bool operator==(const State &) const = default;
    };

    static constexpr int kKeptListLimit = 3000;  // entries written to the preferences
    static inline const QString kKeptListKey = QStringLiteral("zelto_media_manual_v1");

    static MediaAutoDownload &I();
    static QMap<QString, QSet<QString>> defaultKinds();
    // "photo", "audio", "video", "document": the order kinds are listed and sent in.
    static const QStringList &kindOrder();

    // Once per process: reads the items the user fetched by hand, detects the
    // network, then detects it again on every change of the connection kinds
    // and whenever the application becomes active again.
    QCoro::Task<void> start();
    // Whether the message's media may be fetched without the user asking.
    // In-memory lookups only.
    bool allows(const Message &message) const;
    // Remembers the message's media as fetched by hand (the newest 3000 are
    // kept in the preferences) and tells listeners of state() when new.
    void markDownloaded(const Message &message);
    // Detects the network now; listeners of network() hear only a change.
    QCoro::Task<void> refreshNetwork();
    // "mobile" or "wifi": the platform's connection kinds, or Net's last ones
    // when asking fails.
    QCoro::Task<QString> _detect();
    // Replaces kinds and modes from a server summary; empty or not a map: ignored.
    void apply(const Json &summary);
    // Default kinds, no per-conversation modes (sign-out).
    void reset();
    // Fetches the summary again; failures are ignored.
    QCoro::Task<void> reload();

    // "on", "off" or "default".
    QString conversationMode(qint64 conversationId) const;
    // Whether `network` lets `kind` through by itself (false for an unknown network).
    bool globalAllows(const QString &network, const QString &kind) const;
    // "No media", "All media", or the allowed kinds' labels joined by ", ".
    QString summaryOf(const QString &network) const;
    static QString networkLabel(const QString &network);
    static QString kindLabel(const QString &kind);

    // The saves: the change shows at once and is sent to the server; on a
    // failure or a refusal the entry goes back (while it still holds what this
    // save set) and the text to show is answered; none on success.
    QCoro::Task<std::optional<QString>> saveNetwork(QString network, QSet<QString> kinds);
    QCoro::Task<std::optional<QString>> saveConversation(qint64 conversationId, QString mode);
    QCoro::Task<std::optional<QString>> resetDefaults();
    // The text of a failed save: the server's "message", else "Could not save".
    static QString _err(const std::exception_ptr &error);

    // Where the connection kinds come from: the platform's connectivity
    // service unless replaced (tests); a failure falls back to Net's last kinds.
    std::function<QCoro::Task<QStringList>()> connectionKinds;

    // Stops following the network and the application state.
    void dispose();

    framework::Observable<State> &state() { return state_; }
    const QSet<QString> &manualItems() const { return manual_; }
    // "mobile" or "wifi" ("wifi" until the first detection).
    framework::Observable<QString> &network() { return network_; }

    // "photo", "video", "audio", "document", or empty for a message without
    // media to gate (no attachment, a sticker, GIF or emoji, a location).
    static QString kindOf(const Message &message);
    static bool isVoiceNote(const Message &message);
    // "m" + server id, or "u" + a hash of the attachment address that is the
    // same in every run.
    static QString manualKey(const Message &message);
    // "mobile" or "wifi" for a list of connection kinds.
    static QString networkFor(const QStringList &kinds);

    // Tests: back to the state before start.
    void resetForTesting();

private:
    MediaAutoDownload();
    // Sends one save; throws on a failure or an "ok": false answer; applies a returned summary.
    QCoro::Task<void> send(Json fields);
    void writeKeptList();
    // Adds a key to the kept list (and to the lookups allows() uses).
    void keep(const QString &key);
    bool kept(const Message &m) const;
    // The kinds the current network lets through, as bits (see the .cpp),
    // kept in step with state_ and network_ for allows().
    void updateNetworkKinds();

    framework::Observable<State> state_;
    QSet<QString> manual_;
    QStringList manualOrder_;  // the kept keys, oldest first
    QSet<qint64> manualIds_;   // the "m" keys as ids
    QSet<qint32> manualHashes_;  // the "u" keys as address hashes
    framework::Observable<QString> network_{QStringLiteral("wifi")};
    quint8 networkKinds_ = 0;
    framework::Subscription stateWatch_, networkWatch_;
    bool started_ = false;
    framework::Subscription netChange_;
    QMetaObject::Connection appState_;
};

} // namespace zelto
