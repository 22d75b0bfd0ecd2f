#pragma once
// The AI assistant's proposed replies to the newest message of the other
// side: the chat action "reply_suggestions" and the bar the composer shows
// above its field in suggestion mode. The bar follows the conversation's
// message list, asks once per message (results are kept for the program run)
// and shows at most three chips; a click hands the text to `onPick` (the
// composer puts it in its field: nothing is sent).
//
// Object names: "reply-suggestions" (the bar), "reply-suggestions-status"
// (the loading, failure or empty text), "reply-suggestion-" + position,
// "reply-suggestions-refresh", "spinner".

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;

namespace zelto {

class Message;
class IconBtn;

class ReplySuggestions {
public:
    static constexpr int kCount = 3;
    static constexpr std::chrono::milliseconds kTimeout{25000};

    // At most three texts for a message; fails with the request's failure.
    static QCoro::Task<QStringList> fetch(qint64 conversationId, qint64 messageId);
    // The texts of a reply's "suggestions": objects give their trimmed "text"
    // (the text "null" counts as none), strings themselves trimmed; empty
    // ones and any other value are skipped; the first three are kept.
    static QStringList read(const Json &reply);
    // The message the bar answers: walking from the newest back, my own
    // message ends the walk (0); unconfirmed (id <= 0), deleted, notification
    // messages, internal notes and automatic lines to the client are passed
    // over; the first other message is it. 0 when there is none.
    static qint64 lastIncoming(const QList<Message> &messages);
};

class ReplySuggestionsBar : public QWidget {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<QStringList>(qint64 conversationId, qint64 messageId)>;
    // Replaceable for tests; ReplySuggestions::fetch by default.
    static Fetch fetch;
    // Conversation id and message id to what was fetched, for the program run.
    static QHash<QString, QStringList> &cache();
    static QString cacheKey(qint64 conversationId, qint64 messageId);

    ReplySuggestionsBar(qint64 conversationId, std::function<void(const QString &)> onPick, QWidget *parent = nullptr);

    qint64 messageId() const { return messageId_; }
    bool loading() const { return loading_; }
    const QString &errorText() const { return error_; }
    const QStringList &suggestions() const { return suggestions_; }

    // The refresh button's action: asks again for the current message.
    void refresh();

signals:
    void suggestionChosen(const QString &text);

private:
    void check();
    void load(qint64 messageId, bool force);
    QCoro::Task<void> run(qint64 messageId, QString key);
    void render();

    qint64 conversationId_;
    std::function<void(const QString &)> onPick_;
    qint64 messageId_ = 0;
    bool loading_ = false;
    QString error_;
    QStringList suggestions_;

    QWidget *row_ = nullptr;
    QHBoxLayout *area_ = nullptr;
    IconBtn *refresh_ = nullptr;
};

} // namespace zelto
