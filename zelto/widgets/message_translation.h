#pragma once
// The translations shown under messages, for the whole run of the program:
// one state per message and target language (an edited message gets a fresh
// one), started by the user (the message menu's "translate", the link under
// a bubble) or automatically for the messages a room builds while the
// conversation's setting asks for it; the message's own "pretranslation"
// is shown without a request when it fits. Requests go through the shared
// two-at-a-time TranslateQueue.
//
// MessageTranslation says what belongs under a bubble: the panel, the small
// "Translate" link, or nothing; the room paints it and hands taps back here.

#include "zelto/core/models/message.h"
#include "zelto/widgets/message_bubble.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <optional>

namespace zelto {

struct TranslationState {
    bool loading = false;
    bool visible = false;
    bool sameLanguage = false;
    bool automatic = false;  // automatic or from the message's own translation, not from the user
    QString translatedText;
    QString sourceLang;
    QString error;  // empty: no failure
    bool operator==(const TranslationState &) const = default;

    TranslationState copyWith(bool visible, std::optional<bool> automatic = std::nullopt) const;
};

class TranslationStore {
public:
    static TranslationStore &I();

    framework::Observable<QHash<QString, TranslationState>> states;

    static QString key(qint64 conversationId, const Message &m, const QString &target);
    // The state built from the message's own translation, when it fits the body and `target`.
    static std::optional<TranslationState> serverOf(const Message &m, const QString &target);
    // The conversation's target language: its own, else the global one, else the app's.
    static QString targetFor(qint64 conversationId);

    std::optional<TranslationState> stateOf(qint64 conversationId, const Message &m, const QString &target) const;
    // Shows or hides the translation of `m`, translating it when needed;
    // nothing while a request for it runs.
    QCoro::Task<void> toggle(qint64 conversationId, Message m, std::optional<QString> target = std::nullopt);
    // Translates `m` automatically unless its key has a state already.
    QCoro::Task<void> autoRun(qint64 conversationId, Message m, QString target);
    // Hides the translation shown (the panel's "See original").
    void showOriginal(qint64 conversationId, const Message &m, const QString &target, const TranslationState &shown);

    void resetForTesting() { states.set({}); }

private:
    TranslationStore() = default;
    void put(const QString &key, const TranslationState &state);
};

// Whether `m` is translated into `target` without being asked.
bool autoTranslateCandidate(const Message &m, const QString &target);

class MessageTranslation {
public:
    MessageTranslation() = delete;

    // What goes under `m` now: the panel, the link, or none.
    static std::optional<BubbleTranslation> of(qint64 conversationId, const Message &m);
    // For a message the room builds: starts its automatic translation after
    // the current frame when the setting asks for it and it has no state yet.
    static void scheduleAuto(qint64 conversationId, const Message &m);
    // A tap on what `of` shows: the link translates or shows the
    // translation, the panel's footer shows the original or retries.
    static void tap(qint64 conversationId, const Message &m);
};

} // namespace zelto
