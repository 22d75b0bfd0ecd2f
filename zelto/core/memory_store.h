#pragma once
// The memory vault as far as the chat room needs it: saving a new note into
// the personal vault ("memory_save"), with the reference back to the chat
// message it came from.
//
// Every failure of the store is a MemoryError, whose message is shown to the
// user as it stands.

#include "zelto/core/models/json_read.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <stdexcept>

namespace zelto {

class MemoryError : public std::runtime_error {
public:
    explicit MemoryError(QString code);
    QString code;
    QString message() const;

    // The refusal in a reply (anything but "ok": true), or none.
    static std::optional<MemoryError> fromBody(const Json &reply);
    static MemoryError fromApi(std::exception_ptr failure);
};

struct MemoryNote {
    qint64 id = 0;
    QString title;
    QString body;
    qint64 folderId = 0;
    static MemoryNote fromJson(const Json &m);
    bool operator==(const MemoryNote &) const = default;
};

// The targets of the wiki links ([[Title]], [[Title#Section|label]]) of `text`:
// each once, in the form of its first appearance, compared by title key.
QStringList extractMemoryLinks(const QString &text);
// A title compared with others: trimmed, white space runs as one blank, lower case.
QString memoryKey(const QString &title);

struct MemorySaveRequest {
    QString title;
    QString body;
    qint64 sourceConversationId = 0;
    qint64 sourceMessageId = 0;
};

class MemoryStore {
public:
    static MemoryStore &I();

    // The personal notes saved in this run, newest first.
    framework::Observable<QList<MemoryNote>> personalNotes;

    // Saves a new personal note. A blank title fails with "title_required"
    // before anything is sent.
    QCoro::Task<MemoryNote> save(MemorySaveRequest request);

    void resetForTesting();

private:
    MemoryStore() = default;
    void ensureOwner();
    qint64 owner_ = 0;
};

} // namespace zelto
