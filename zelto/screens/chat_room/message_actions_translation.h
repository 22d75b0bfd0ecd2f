#pragma once
// The translations shown under messages, for the program run: the message
// menu's "translate" shows the translation of a message under it (asking the
// chat server, "translate_message", when it is not known yet) or hides it
// again. One state per message and target language; an edited message gets a
// fresh one.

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
    bool automatic = false;  // from the message's own translation, not from the user
    QString translatedText;
    QString sourceLang;
    QString error;  // empty: no failure
    bool operator==(const TranslationState &) const = default;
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
    // Shows or hides the translation of `m`, translating it when needed.
    QCoro::Task<void> toggle(qint64 conversationId, Message m, std::optional<QString> target = std::nullopt);

    void resetForTesting() { states.set({}); }

private:
    TranslationStore() = default;
    void put(const QString &key, const TranslationState &state);
};

// What the panel under `m` shows now, or none.
std::optional<BubbleTranslation> translationPanelOf(qint64 conversationId, const Message &m);

} // namespace zelto
