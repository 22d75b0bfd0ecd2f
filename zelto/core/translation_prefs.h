#pragma once
// Whether received messages are translated automatically and into which
// language, globally and per conversation, and whether outgoing texts of a
// conversation are translated before sending. The client of the chat actions
// "translation_prefs" and "translation_prefs_set". Saves show at once and are
// taken back when the server refuses them.

#include "framework/observable.h"
#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace zelto {

// A conversation's settings.
struct ConvTranslation {
    QString autoMode = QStringLiteral("global");  // "always", "never" or "global" (follow the global setting)
    QString targetLang;                            // empty: not set
    bool sendAuto = false;                         // translate outgoing texts
    QString sendLang;
    static ConvTranslation fromJson(const Json &json);
    bool operator==(const ConvTranslation &) const = default;
};

// A conversation's settings with the global ones filled in.
struct EffectiveTranslation {
    bool autoTranslate = false;
    QString targetLang;  // never empty
    bool sendAuto = false;
    QString sendLang;
    bool operator==(const EffectiveTranslation &) const = default;
};

// The settings a save changes; the others are left as they are.
struct GlobalTranslationChange {
    std::optional<bool> autoTranslate = std::nullopt;
    std::optional<QString> targetLang = std::nullopt;
};
struct ConvTranslationChange {
    std::optional<QString> autoMode = std::nullopt;
    std::optional<bool> sendAuto = std::nullopt;
    std::optional<QString> sendLang = std::nullopt;
    std::optional<QString> targetLang = std::nullopt;
};

class TranslationPrefs {
public:
    static TranslationPrefs &I();
    TranslationPrefs(const TranslationPrefs &) = delete;
    TranslationPrefs &operator=(const TranslationPrefs &) = delete;

    // "ja", "en" or "pt": the app's base language.
    static QString uiLang();

    // Tells its listeners after every change.
    framework::Observable<std::uint64_t> &changes() { return changes_; }
    bool globalAuto() const { return globalAuto_; }
    QString globalTargetLang() const { return globalTargetLang_; }
    // Replaced as a whole on every change.
    const QMap<qint64, ConvTranslation> &conversations() const { return conversations_; }

    // The summary of the bootstrap or of a reply; none (or anything but a
    // map) clears everything.
    void apply(const std::optional<Json> &summary);
    // Asks for the summary again; failures are ignored.
    QCoro::Task<void> reload();

    ConvTranslation of(qint64 id) const;
    EffectiveTranslation effective(qint64 id) const;

    // Saves; each gives a text for the user when the server refused.
    QCoro::Task<std::optional<QString>> saveGlobal(GlobalTranslationChange change);
    QCoro::Task<std::optional<QString>> saveConversation(qint64 id, ConvTranslationChange change);

    static QString errorText(std::exception_ptr failure);

private:
    TranslationPrefs() = default;
    void notify() { changes_.set(changes_.value() + 1); }

    bool globalAuto_ = false;
    QString globalTargetLang_;
    QMap<qint64, ConvTranslation> conversations_;
    // Counts the summaries applied: a failed save puts its old values back
    // only while no summary came in after it.
    std::uint64_t summaries_ = 0;
    framework::Observable<std::uint64_t> changes_;
};

} // namespace zelto
