#pragma once
// Per-user chat preferences the bootstrap hands over as summaries: automatic
// translation and the reply mode of website conversations. Both go back to
// their defaults when the engine stops.

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelto {

class TranslationPrefs {
public:
    using Json = nlohmann::ordered_json;
    struct State {
        bool autoTranslate = false;
        QString targetLang;
        QMap<qint64, Json> conversations;  // per-conversation settings as received
        bool operator==(const State &) const = default;
    };

    static TranslationPrefs &I();
    // The "translation_prefs" summary; none or a non-map resets to no translation.
    void apply(const std::optional<Json> &summary);
    // Asks the server for the summary and applies it; failures are ignored.
    QCoro::Task<void> reload();

    framework::Observable<State> &state() { return state_; }

private:
    TranslationPrefs() = default;
    framework::Observable<State> state_;
};

class ReplyModePrefs {
public:
    using Json = nlohmann::ordered_json;
    struct State {
        QString mode = QStringLiteral("manual");  // "manual" or "suggest"
        QMap<qint64, QString> conversations;
        bool operator==(const State &) const = default;
    };

    static ReplyModePrefs &I();
    // The "reply_mode" summary: none resets, an empty map is ignored.
    void apply(const std::optional<Json> &summary);
    QCoro::Task<void> reload();

    framework::Observable<State> &state() { return state_; }
    // "manual" or "suggest"; "agent" and anything unknown count as "manual".
    static QString normalise(const QString &mode);

private:
    ReplyModePrefs() = default;
    framework::Observable<State> state_;
};

} // namespace zelto
