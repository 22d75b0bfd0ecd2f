#pragma once
// The on-disk cache "zelto.db": a key-value table of JSON documents and the
// message rows of each conversation, whose outbox flag marks my own messages
// that still have to be sent.
//
// One connection serves the process. It lives on a worker thread of its own,
// so no statement runs on the UI thread; every operation is a task that hops
// to that thread and back. The file is opened on first use; callers that
// arrive while the open is under way share it, and a failed open is tried
// again by the next call.
//
// The outbox rows are the one thing here the servers do not have: they are
// written one by one, synced to disk before the write resumes its caller, and
// survive list rewrites, quitting (close drains the queue) and a damaged file
// (its readable outbox rows move to the fresh file that replaces it). The
// file, its journals and the copies set aside are readable by their owner only.

#include "framework/clock.h"
#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zelto {

using Json = nlohmann::ordered_json;

// A statement or the open of the store failed.
class LocalDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LocalDb {
public:
    static constexpr int kMaxMessagesPerConversation = 250;
    static constexpr int kMaxSnapshots = 100;
    static constexpr int kVersion = 1;
    // How long quitting waits for the store to close.
    static constexpr framework::Duration kShutdownDrainBound{10000};

    // The file name inside the application-support directory.
    static QString fileName();

    static LocalDb &I();

    LocalDb(const LocalDb &) = delete;
    LocalDb &operator=(const LocalDb &) = delete;

    // Opens the file once; shared by callers that arrive while it opens.
    QCoro::Task<void> db();

    // Writes the JSON text of `value` under `key`. Writing a "snapshot:" key
    // keeps only the most recently written snapshot documents.
    QCoro::Task<void> putKv(QString key, Json value);
    // The same with the document's JSON text given as UTF-8 (written as it is).
    QCoro::Task<void> putKvText(QString key, QByteArray utf8Json);
    // Writes several documents' UTF-8 JSON texts in one transaction: all or none.
    QCoro::Task<void> putKvTexts(QList<std::pair<QString, QByteArray>> documents);
    // The decoded document, or none when absent or not valid JSON.
    QCoro::Task<std::optional<Json>> getKv(QString key);
    // The decodable documents among `keys`; an empty list does not open the file.
    QCoro::Task<QMap<QString, Json>> getMany(QStringList keys);
    QCoro::Task<void> deleteKv(QString key);

    // The cached messages of one conversation, oldest first.
    QCoro::Task<QList<Message>> messages(qint64 conversationId);
    // Every message still waiting to be sent, oldest first, all conversations.
    QCoro::Task<QList<Message>> outbox();
    // Replaces the rows of one conversation with the newest rows of `messages`
    // (oldest first), all or nothing: on failure the previous rows stay. Its
    // outbox rows that the list does not hold (by key or client id) stay too.
    QCoro::Task<void> replaceMessages(qint64 conversationId, QList<Message> messages);
    // Writes one waiting message of mine as the outbox row of its client id,
    // in its own transaction, synced to disk; anything else is refused.
    QCoro::Task<void> putOutboxMessage(qint64 conversationId, Message message);
    // Removes the outbox rows with this client id, synced to disk; sent rows are never touched.
    QCoro::Task<void> deleteByClientId(QString clientMsgId);
    // Empties both tables; the file and its schema stay.
    QCoro::Task<void> clearAll();

    // Lets every operation under way finish (each caller resumes), then closes
    // the file on the worker thread; the next operation opens it again.
    // Callers that arrive while a close is under way share it.
    QCoro::Task<void> close();
    // Makes quitting the application close the store first (once per process).
    static void installShutdownDrain();
    // What quitting runs: close() in a nested event loop, given up after
    // `bound`; true when the store closed in time.
    static bool drainForShutdown(framework::Duration bound = kShutdownDrainBound);

    // Tests and benchmarks: lets the operations under way finish, closes the
    // connection and makes the next operation open `filePath`; an empty text
    // restores "zelto.db" in the application-support directory.
    static void setPathForTesting(const QString &filePath);
    // How many opens were started so far.
    int opensStartedForTesting() const;

private:
    LocalDb();
    ~LocalDb();

    struct State;
    struct Pending;
    struct PendingWait;
    struct TurnWait;
    struct IdleWait;
    struct Busy;

    QCoro::Task<void> runOpen(std::shared_ptr<Pending> pending);
    QCoro::Task<void> runClose(std::shared_ptr<Pending> pending);
    QCoro::Task<QList<Message>> readMessages(std::optional<qint64> conversationId);
    // Closes at once, whatever is under way; an open it overtakes fails.
    void shutDown();
    static void shutDownAtExit();

    std::unique_ptr<State> s_;
};

} // namespace zelto
