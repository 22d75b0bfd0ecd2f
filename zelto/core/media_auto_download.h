#pragma once
// The rules for downloading media without the user asking: the media kinds
// allowed per network kind and a mode per conversation, as the server's
// "media_autodl_prefs" summary sets them, the network the machine is on, and
// the decision whether a message's media may be fetched at once.

#include "framework/observable.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace zelto {

class Message;

class MediaAutoDownload {
public:
    using Json = nlohmann::ordered_json;
    struct State {
        // "mobile", "wifi", "roaming" -> subset of "photo", "audio", "video", "document".
        QMap<QString, QSet<QString>> kinds = defaultKinds();
        // Conversation id -> "on", "off" or "default".
        QMap<qint64, QString> conversations;
        bool operator==(const State &) const = default;
    };

    static MediaAutoDownload &I();
    static QMap<QString, QSet<QString>> defaultKinds();

    // Once per process: reads the items the user fetched by hand, detects the
    // network, then detects it again on every change of the connection kinds
    // and whenever the application becomes active again.
    QCoro::Task<void> start();
    // Whether the message's media may be fetched without the user asking.
    bool allows(const Message &message) const;
    // Remembers the message's media as fetched by hand (kept in the
    // preferences, the last 3000) and tells listeners of state() when new.
    void markDownloaded(const Message &message);
    // Detects the network now; listeners of network() hear only a change.
    QCoro::Task<void> refreshNetwork();
    // The summary; empty or not a map: ignored.
    void apply(const Json &summary);
    // Default kinds, no per-conversation modes.
    void reset();
    QCoro::Task<void> reload();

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
    MediaAutoDownload() = default;
    framework::Observable<State> state_;
    QSet<QString> manual_;
    QStringList manualOrder_;  // marked in this run, oldest first
    framework::Observable<QString> network_{QStringLiteral("wifi")};
    bool started_ = false;
    framework::Subscription netChange_;
    QMetaObject::Connection appState_;
};

} // namespace zelto
