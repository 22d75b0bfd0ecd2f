#pragma once
// The rules for downloading media without the user asking: the media kinds
// allowed per network kind and a mode per conversation, as the server's
// "media_autodl_prefs" summary sets them.

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

namespace zelto {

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

    // Once per process: reads the items the user fetched by hand.
    QCoro::Task<void> start();
    // The summary; empty or not a map: ignored.
    void apply(const Json &summary);
    // Default kinds, no per-conversation modes.
    void reset();
    QCoro::Task<void> reload();

    framework::Observable<State> &state() { return state_; }
    const QSet<QString> &manualItems() const { return manual_; }

private:
    MediaAutoDownload() = default;
    framework::Observable<State> state_;
    QSet<QString> manual_;
    bool started_ = false;
};

} // namespace zelto
