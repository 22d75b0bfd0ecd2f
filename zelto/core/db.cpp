#include "zelto/core/db.h"

#include "framework/clock.h"
#include "framework/json_parse.h"
#include "framework/task.h"
#include "framework/workers.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <sqlite3.h>

#include <atomic>
#include <coroutine>
#include <functional>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

namespace zelto {

namespace {

Q_LOGGING_CATEGORY(lcDb, "zelto-db")

// The schema of a new file, in this order.
const char *const kSchema[] = {
    "CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL)",
    "CREATE TABLE messages (conv INTEGER NOT NULL, mkey TEXT NOT NULL, ts TEXT NOT NULL, "
    "outbox INTEGER NOT NULL DEFAULT 0, client_id TEXT NOT NULL DEFAULT \"\", json TEXT NOT NULL, "
    "PRIMARY KEY (conv, mkey))",
    "CREATE INDEX idx_msg_conv ON messages(conv, ts)",
    "CREATE INDEX idx_msg_outbox ON messages(outbox)",
};

const QString kSnapshotPrefix = QStringLiteral("snapshot:");
constexpr int kBusyTimeoutMs = 5000;
// The log size at which it is copied into the file (SQLite's own default).
constexpr int kCheckpointFrames = 1000;

// SQLite's primary result codes for a file that is not (or no longer) a database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

// The file's own permissions: owner read and write.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString kCompanions[] = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

class SqlFailure : public LocalDbError {
public:
    SqlFailure(const QString &what, const QSqlError &error)
        : LocalDbError(QStringLiteral("%1: %2").arg(what, error.text()).toStdString()),
          corrupt_(isCorruption(error)) {}
    bool fileIsCorrupt() const { return corrupt_; }

private:
    static bool isCorruption(const QSqlError &error) {
        const int code = error.nativeErrorCode().toInt() & 0xff;
        if (code == kSqliteCorrupt || code == kSqliteNotADb) return true;
        const QString text = error.databaseText();
        return text.contains(QLatin1String("database disk image is malformed")) ||
               text.contains(QLatin1String("file is not a database"));
    }
    bool corrupt_;
};

// A readable outbox row of a damaged file, kept to be written to the fresh one.
struct SavedOutboxRow {
    qint64 conv = 0;
    QString mkey;
    QString ts;
    QString clientId;
    QString json;
};

Json decodeStrict(const QString &text) {
    framework::JsonParseFailure failure = framework::JsonParseFailure::None;
    Json j = framework::parseOutsideJson<Json>(text.toStdString(), &failure);
    if (failure == framework::JsonParseFailure::TooDeep) throw std::runtime_error("stored record nested too deeply");
    if (failure != framework::JsonParseFailure::None) throw std::runtime_error("stored record is not JSON");
    return j;
}

std::optional<Json> decodeTolerant(const QVariant &value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    Json j = framework::parseOutsideJson<Json>(value.toString().toStdString());
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// One open database file. Created, used and destroyed on the worker thread
// only, as QtSql requires of a connection.
class Connection {
public:
    explicit Connection(const QString &path) : path_(path) {
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("zelto-db-%1").arg(++counter);
        try {
            connect();
        } catch (const SqlFailure &e) {
            if (!e.fileIsCorrupt()) {
                release();
                throw;
            }
            try {
                recover(e);
            } catch (...) {
                release();
                throw;
            }
        }
    }

    ~Connection() { release(); }

    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

    // A prepared statement kept for the life of the connection.
    QSqlQuery &prepared(const QString &sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return *it->second;
        auto q = std::make_unique<QSqlQuery>(database());
        q->setForwardOnly(true);
        if (!q->prepare(sql)) throw SqlFailure(QStringLiteral("prepare"), q->lastError());
        return *statements_.emplace(sql, std::move(q)).first->second;
    }

    static void exec(QSqlQuery &q, const char *what) {
        if (!q.exec()) {
            QSqlError err = q.lastError();
            q.finish();
            throw SqlFailure(QString::fromLatin1(what), err);
        }
    }

    // A fetch loop ends at the last row or at an error; this tells them apart.
    static void checkFetched(QSqlQuery &q, const char *what) {
        if (!q.lastError().isValid()) return;
        QSqlError err = q.lastError();
        q.finish();
        throw SqlFailure(QString::fromLatin1(what), err);
    }

    void run(const QString &sql, const QVariantList &args, const char *what) {
        QSqlQuery &q = prepared(sql);
        for (int i = 0; i < args.size(); ++i) q.bindValue(i, args[i]);
        exec(q, what);
        q.finish();
    }

    // Runs `fn` in one transaction: committed when it returns, rolled back when it throws.
    template <typename F>
    void transaction(F fn) {
        QSqlDatabase d = database();
        if (!d.transaction()) throw SqlFailure(QStringLiteral("begin"), d.lastError());
        try {
            fn();
            if (!d.commit()) throw SqlFailure(QStringLiteral("commit"), d.lastError());
        } catch (...) {
            d.rollback();
            throw;
        }
    }

    // While it lives, commits wait until the data is on disk: the outbox
    // rows are written this way, the disposable cache is not.
    class SyncedWrites {
    public:
        explicit SyncedWrites(Connection &c) : c_(c) { c_.pragma(QStringLiteral("PRAGMA synchronous=FULL")); }
        ~SyncedWrites() {
            QSqlQuery q(c_.database());
            if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
                qCWarning(lcDb) << "could not return to synchronous=NORMAL:" << q.lastError().text();
        }
        SyncedWrites(const SyncedWrites &) = delete;
        SyncedWrites &operator=(const SyncedWrites &) = delete;

    private:
        Connection &c_;
    };

    // The file turned out damaged (`cause`): keeps its readable outbox rows,
    // sets it aside, starts an empty file and writes the kept rows to it.
    void recover(const SqlFailure &cause) {
        qCWarning(lcDb) << "local store damaged, setting it aside:" << cause.what();
        const std::vector<SavedOutboxRow> saved = salvageOutbox();
        release();
        setAside();
        connect();
        try {
            restore(saved);
        } catch (const std::exception &e) {
            qCCritical(lcDb) << "could not write back" << saved.size()
                             << "outbox messages into the new store (they stay in the copy set aside):"
                             << e.what();
            throw;
        }
        if (!saved.empty()) qCWarning(lcDb) << "wrote back" << saved.size() << "outbox messages";
    }

private:
    void connect() {
        prepareFile();
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
            d.setDatabaseName(path_);
            d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
            if (!d.open()) throw SqlFailure(QStringLiteral("open %1").arg(path_), d.lastError());
        }
        // The first statements read the file header: a file that is not a
        // database fails here, before anything is written to it.
        const int version = pragma(QStringLiteral("PRAGMA user_version")).toInt();
        const QStringList tables = tableNames();
        const bool fresh = version == 0 && tables.isEmpty();
        if (!fresh && (!tables.contains(QStringLiteral("kv")) || !tables.contains(QStringLiteral("messages")))) {
            // Some other file under our name; treat it like a damaged one.
            throw SqlFailure(QStringLiteral("schema"),
                             QSqlError(QStringLiteral("tables missing"), QString(), QSqlError::StatementError,
                                       QString::number(kSqliteCorrupt)));
        }
        pragma(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // SQLite's own checkpoint runs inside the commit that fills the log,
        // so the write that happens to cross the mark waits for it; this one
        // waits for the end of the operation (see checkpointIfDue).
        checkpointDue_ = false;
        sqlite3_wal_hook(handle(), &Connection::onWalCommit, this);
        if (fresh) create();
    }

    static int onWalCommit(void *self, sqlite3 *, const char *, int frames) {
        if (frames >= kCheckpointFrames) static_cast<Connection *>(self)->checkpointDue_ = true;
        return SQLITE_OK;
    }

public:
    // Copies the log into the file once it holds kCheckpointFrames frames,
    // as SQLite would have done at the commit that filled it (a passive
    // checkpoint: committed data is safe either way). The worker runs it
    // after the operation's caller was resumed.
    void checkpointIfDue() {
        if (!checkpointDue_ || !native_) return;
        checkpointDue_ = false;
        const int rc = sqlite3_wal_checkpoint_v2(native_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            qCWarning(lcDb) << "checkpoint of the local store failed:" << sqlite3_errmsg(native_);
    }

private:

    QVariant pragma(const QString &sql) {
        QSqlQuery q(database());
        if (!q.exec(sql)) throw SqlFailure(sql, q.lastError());
        return q.next() ? q.value(0) : QVariant();
    }

    // A new file is created empty and owner-only before SQLite opens it (its
    // journals take the file's mode); an existing one and its journals are
    // narrowed to owner-only. A missing folder is left to the open to report.
    void prepareFile() {
        if (!QFileInfo::exists(path_)) {
            QFile f(path_);
            if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) f.close();
            return;
        }
        ownerOnly(path_);
        for (const QString &suffix : kCompanions) {
            if (QFileInfo::exists(path_ + suffix)) ownerOnly(path_ + suffix);
        }
    }

    static void ownerOnly(const QString &file) {
        if (QFile::permissions(file) != kOwnerOnly && !QFile::setPermissions(file, kOwnerOnly))
            qCWarning(lcDb) << "could not restrict the permissions of" << file;
    }

    // Every outbox row that can still be read: through the outbox index,
    // then scanning the table from both ends, so rows before and after a
    // damaged stretch are found; a scan stops at the first unreadable page.
    // Never throws: a damaged file gives what it gives.
    std::vector<SavedOutboxRow> salvageOutbox() {
        std::map<std::pair<qint64, QString>, SavedOutboxRow> found;
        const char *const scans[] = {
            "SELECT conv, mkey, ts, client_id, json FROM messages WHERE outbox = 1",
            "SELECT conv, mkey, ts, client_id, json FROM messages NOT INDEXED WHERE outbox = 1 ORDER BY rowid ASC",
            "SELECT conv, mkey, ts, client_id, json FROM messages NOT INDEXED WHERE outbox = 1 ORDER BY rowid DESC",
        };
        try {
            for (const char *sql : scans) {
                QSqlQuery q(database());
                q.setForwardOnly(true);
                if (!q.exec(QString::fromLatin1(sql))) continue;
                while (q.next()) {
                    const QVariant conv = q.value(0), mkey = q.value(1), ts = q.value(2), client = q.value(3),
                                   json = q.value(4);
                    if (conv.typeId() != QMetaType::LongLong || mkey.typeId() != QMetaType::QString ||
                        json.typeId() != QMetaType::QString)
                        continue;
                    const std::optional<Json> decoded = decodeTolerant(json);
                    if (!decoded || !decoded->is_object()) continue;
                    SavedOutboxRow row{conv.toLongLong(), mkey.toString(),
                                       ts.typeId() == QMetaType::QString ? ts.toString() : QStringLiteral("9999"),
                                       client.typeId() == QMetaType::QString ? client.toString() : QString(),
                                       json.toString()};
                    found.try_emplace({row.conv, row.mkey}, std::move(row));
                }
            }
        } catch (const std::exception &e) {
            qCWarning(lcDb) << "reading the damaged outbox stopped:" << e.what();
        }
        std::vector<SavedOutboxRow> rows;
        rows.reserve(found.size());
        for (auto &entry : found) rows.push_back(std::move(entry.second));
        return rows;
    }

    void restore(const std::vector<SavedOutboxRow> &rows) {
        if (rows.empty()) return;
        SyncedWrites synced(*this);
        transaction([&] {
            for (const SavedOutboxRow &r : rows) {
                run(QStringLiteral("INSERT OR REPLACE INTO messages (conv, mkey, ts, outbox, client_id, json) "
                                   "VALUES (?, ?, ?, 1, COALESCE(?, ''), ?)"),
                    {r.conv, r.mkey, r.ts, r.clientId, r.json}, "restore outbox");
            }
        });
    }

    QStringList tableNames() {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            throw SqlFailure(QStringLiteral("read schema"), q.lastError());
        QStringList names;
        while (q.next()) names << q.value(0).toString();
        checkFetched(q, "read schema");
        return names;
    }

    void create() {
        QSqlDatabase d = database();
        if (!d.transaction()) throw SqlFailure(QStringLiteral("begin"), d.lastError());
        QSqlQuery q(d);
        for (const char *statement : kSchema) {
            if (!q.exec(QString::fromLatin1(statement))) {
                QSqlError err = q.lastError();
                q.finish();
                d.rollback();
                throw SqlFailure(QStringLiteral("create"), err);
            }
        }
        if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(LocalDb::kVersion))) {
            QSqlError err = q.lastError();
            d.rollback();
            throw SqlFailure(QStringLiteral("create"), err);
        }
        if (!d.commit()) {
            QSqlError err = d.lastError();
            d.rollback();
            throw SqlFailure(QStringLiteral("create"), err);
        }
    }

    // Moves the file and its journal files to the first free name
    // "<file>.corrupt", "<file>.corrupt.2", ... so a fresh file can start.
    void setAside() {
        QString target = path_ + QStringLiteral(".corrupt");
        for (int n = 2; QFileInfo::exists(target) || QFileInfo::exists(target + QStringLiteral("-wal")); ++n)
            target = path_ + QStringLiteral(".corrupt.%1").arg(n);
        if (!QFile::rename(path_, target))
            throw LocalDbError(QStringLiteral("cannot set aside %1").arg(path_).toStdString());
        ownerOnly(target);
        for (const QString &suffix : kCompanions) {
            if (!QFileInfo::exists(path_ + suffix)) continue;
            if (QFile::rename(path_ + suffix, target + suffix)) ownerOnly(target + suffix);
            else QFile::remove(path_ + suffix);
        }
        qCWarning(lcDb) << "unreadable local store set aside as" << target << "; starting an empty one";
    }

    void release() {
        rowInsert_.reset();
        native_ = nullptr;
        statements_.clear();
        if (QSqlDatabase::contains(name_)) {
            {
                QSqlDatabase d = QSqlDatabase::database(name_, false);
                d.close();
            }
            QSqlDatabase::removeDatabase(name_);
        }
    }

    QString path_;
    QString name_;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>> statements_;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> rowInsert_{nullptr, &sqlite3_finalize};
    sqlite3 *native_ = nullptr; // the driver's, while open
    bool checkpointDue_ = false;

public:
    // The insert of a list's rows, the bulk of a replace: prepared once on
    // the driver's own SQLite handle (same connection, same transaction),
    // bound with the rows' UTF-8 texts as they are, without QtSql's conversions.
    void insertRow(qint64 conv, const QByteArray &mkey, const QByteArray &ts, int outbox, const QByteArray &clientId,
                   const QByteArray &json) {
        sqlite3 *db = handle();
        if (!rowInsert_) {
            sqlite3_stmt *stmt = nullptr;
            const int rc = sqlite3_prepare_v3(db,
                                              "INSERT INTO messages (conv, mkey, ts, outbox, client_id, json) "
                                              "VALUES (?, ?, ?, ?, ?, ?)",
                                              -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
            if (rc != SQLITE_OK) throw nativeFailure("prepare", db);
            rowInsert_.reset(stmt);
        }
        sqlite3_stmt *q = rowInsert_.get();
        // An empty text is bound as "", never as NULL.
        const auto text = [q](int column, const QByteArray &utf8) {
            sqlite3_bind_text(q, column, utf8.constData() ? utf8.constData() : "", int(utf8.size()), SQLITE_STATIC);
        };
        sqlite3_bind_int64(q, 1, conv);
        text(2, mkey);
        text(3, ts);
        sqlite3_bind_int(q, 4, outbox);
        text(5, clientId); // a message without a client id has "" in the column
        text(6, json);
        const int rc = sqlite3_step(q);
        sqlite3_reset(q);
        sqlite3_clear_bindings(q);
        if (rc != SQLITE_DONE) throw nativeFailure("insert message", db);
    }

private:
    sqlite3 *handle() {
        if (native_) return native_;
        const QVariant v = database().driver()->handle();
        if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
            throw LocalDbError("the SQLite driver gives no handle");
        native_ = *static_cast<sqlite3 *const *>(v.constData());
        if (!native_) throw LocalDbError("the SQLite connection is not open");
        return native_;
    }

    static SqlFailure nativeFailure(const char *what, sqlite3 *db) {
        return SqlFailure(QString::fromLatin1(what),
                          QSqlError(QStringLiteral("sqlite"), QString::fromUtf8(sqlite3_errmsg(db)),
                                    QSqlError::StatementError, QString::number(sqlite3_extended_errcode(db))));
    }
};

// One row of the messages table, built from a record; its texts are UTF-8,
// as they are bound.
struct MessageRow {
    qint64 conv = 0;
    QByteArray mkey;
    QByteArray ts;
    int outbox = 0;
    QByteArray clientId;
    QByteArray json;
};

MessageRow rowOf(qint64 conversationId, const Message &m) {
    // Rows are filed under the conversation being replaced, so a later
    // replace always finds them again.
    return MessageRow{conversationId,
                      m.key().toUtf8(),
                      m.createdAt.isEmpty() ? QByteArrayLiteral("9999") : m.createdAt.toUtf8(),
                      m.inOutbox() ? 1 : 0,
                      m.clientMsgId.toUtf8(),
                      QByteArray::fromStdString(m.encodeUtf8())};
}

// The rows of a list of messages, encoded in chunks. Encoding dominates a
// replace, so up to two pool threads encode chunks ahead while the worker
// inserts the ones already done; a chunk nobody took yet the worker encodes
// itself, so a busy pool only costs the overlap. Rows given in `known` are
// taken as they are.
class EncodedRows {
public:
    static constexpr qsizetype kChunk = 25;
    static constexpr int kHelpers = 2;

    EncodedRows(qint64 conversationId, const QList<Message> &messages, std::vector<std::optional<MessageRow>> known)
        : s_(std::make_shared<Shared>(conversationId, messages, std::move(known))) {
        if (s_->toEncode < 2 * kChunk) return;
        for (int h = 0; h < kHelpers; ++h) {
            if (!framework::workers()->tryStart([s = s_] { s->help(); })) break;
        }
    }
    ~EncodedRows() { s_->cancelled = true; }

    const MessageRow &at(qsizetype i) {
        const qsizetype c = i / kChunk;
        Chunk &chunk = s_->chunk[size_t(c)];
        if (!chunk.ready) {
            if (s_->claim(c)) s_->encode(c);
            else chunk.done.acquire();
            chunk.ready = true;
        }
        if (chunk.error) std::rethrow_exception(chunk.error);
        return s_->rows[size_t(i)];
    }
    // Every row, once each was reached through at().
    std::vector<MessageRow> take() { return std::move(s_->rows); }

private:
    struct Chunk {
        std::atomic<bool> claimed{false};
        QSemaphore done;
        std::exception_ptr error;
        bool ready = false; // read by the worker only
    };
    struct Shared {
        Shared(qint64 conv, const QList<Message> &ms, std::vector<std::optional<MessageRow>> known)
            : conversationId(conv), messages(ms), chunks((ms.size() + kChunk - 1) / kChunk),
              rows(size_t(ms.size())), encoded(size_t(ms.size()), true), chunk(size_t(chunks)) {
            for (size_t i = 0; i < known.size() && i < rows.size(); ++i) {
                if (!known[i]) continue;
                rows[i] = std::move(*known[i]);
                encoded[i] = false;
            }
            toEncode = std::count(encoded.begin(), encoded.end(), true);
        }
        bool claim(qsizetype c) { return !chunk[size_t(c)].claimed.exchange(true); }
        void encode(qsizetype c) {
            try {
                const qsizetype end = std::min(messages.size(), (c + 1) * kChunk);
                for (qsizetype i = c * kChunk; i < end; ++i)
                    if (encoded[size_t(i)]) rows[size_t(i)] = rowOf(conversationId, messages[i]);
            } catch (...) {
                chunk[size_t(c)].error = std::current_exception();
            }
        }
        void help() {
            for (qsizetype c = 0; c < chunks && !cancelled; ++c) {
                if (!claim(c)) continue;
                encode(c);
                chunk[size_t(c)].done.release();
            }
        }
        const qint64 conversationId;
        const QList<Message> messages;
        const qsizetype chunks;
        std::vector<MessageRow> rows;
        std::vector<bool> encoded; // false: the row was given
        qsizetype toEncode = 0;
        std::vector<Chunk> chunk;
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<Shared> s_;
};

// The rows last written for a few conversations, with the records they were
// encoded from. A row is the same text for the same record, so a replace
// that writes mostly the records of the previous one (the usual case: a list
// that gained or changed a few messages) encodes only the others. Lives on
// the worker thread.
class WrittenRows {
public:
    static constexpr size_t kConversations = 4;
    // A list let go with at least this many rows is freed on the pool: each
    // record has JSON values of its own, and freeing a whole list costs about
    // what writing its rows does.
    static constexpr qsizetype kReleaseAside = 64;

    // The known rows of `messages`, by position: those of records equal to
    // the ones written last time for this conversation.
    std::vector<std::optional<MessageRow>> known(qint64 conversationId, const QList<Message> &messages) {
        std::vector<std::optional<MessageRow>> out(size_t(messages.size()));
        const auto it = std::find_if(lists_.begin(), lists_.end(), [&](const List &l) { return l.conv == conversationId; });
        if (it == lists_.end()) return out;
        List &last = *it;
        // Read only: the list is usually shared with its caller's.
        const QList<Message> &lastMessages = last.messages;
        const qsizetype lastSize = lastMessages.size();
        // The very list written last time: every row is known.
        if (lastMessages.constData() == messages.constData() && lastSize == messages.size()) {
            for (qsizetype i = 0; i < messages.size(); ++i) out[size_t(i)] = last.rows[size_t(i)];
            return out;
        }
        // A record is looked for where the previous one was found, shifted
        // alike (a list that gained messages at one end and lost some at the
        // other keeps its order), then by key.
        qsizetype shift = 0;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const Message &m = messages[i];
            const qsizetype at = i + shift;
            if (at >= 0 && at < lastSize) {
                const Message &there = lastMessages.at(at);
                if (there == m) {
                    out[size_t(i)] = last.rows[size_t(at)];
                    continue;
                }
                // The same key (it is made of these two): the record there
                // changed, and no other written row has its key.
                if (there.id == m.id && there.clientMsgId == m.clientMsgId) continue;
            }
            const QHash<QString, qsizetype> &byKey = last.index();
            const auto found = byKey.find(m.key());
            if (found != byKey.end() && lastMessages.at(*found) == m) {
                out[size_t(i)] = last.rows[size_t(*found)];
                shift = *found - i;
            }
        }
        return out;
    }

    // Keeps what a committed replace wrote.
    void remember(qint64 conversationId, QList<Message> messages, std::vector<MessageRow> rows) {
        const auto it = std::find_if(lists_.begin(), lists_.end(), [&](const List &l) { return l.conv == conversationId; });
        if (it != lists_.end()) {
            release(std::move(*it));
            lists_.erase(it);
        }
        lists_.insert(lists_.begin(), List{conversationId, std::move(messages), std::move(rows), {}});
        if (lists_.size() > kConversations) {
            release(std::move(lists_.back()));
            lists_.pop_back();
        }
    }

    void clear() { lists_.clear(); }

private:
    struct List {
        qint64 conv;
        QList<Message> messages;
        std::vector<MessageRow> rows; // keys unique: the table's key holds them
        std::optional<QHash<QString, qsizetype>> byKey; // made when first needed

        const QHash<QString, qsizetype> &index() {
            if (!byKey) {
                byKey.emplace();
                byKey->reserve(messages.size());
                for (qsizetype i = 0; i < messages.size(); ++i) byKey->insert(messages.at(i).key(), i);
            }
            return *byKey;
        }
    };

    // A long list let go is freed on the pool. Its records and rows are
    // shared with other threads' copies at most, through atomic counts, and
    // their JSON values are their own.
    static void release(List list) {
        if (qsizetype(list.rows.size()) < kReleaseAside) return;
        framework::workers()->start([drop = std::move(list)]() mutable { drop = List{}; });
    }

    std::vector<List> lists_; // the most recent first
};

// Suspends the calling coroutine, runs `fn` on the worker thread and resumes
// the coroutine on the thread of `home` with the result or the exception.
template <typename R>
class WorkerCall {
public:
    // `after` runs on the worker once the result is on its way back.
    WorkerCall(QObject *worker, QObject *home, std::function<R()> fn, std::function<void()> after = {})
        : worker_(worker), home_(home), fn_(std::move(fn)), after_(std::move(after)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> h) {
        QPointer<QObject> home = home_;
        QMetaObject::invokeMethod(
            worker_,
            [this, h, home] {
                try {
                    result_.emplace(fn_());
                } catch (...) {
                    error_ = std::current_exception();
                }
                // The frame that owns this awaiter may go once resumed.
                std::function<void()> after = std::move(after_);
                if (home) QMetaObject::invokeMethod(home.data(), [h] { h.resume(); }, Qt::QueuedConnection);
                if (after) after();
            },
            Qt::QueuedConnection);
    }

    R await_resume() {
        if (error_) std::rethrow_exception(error_);
        return std::move(*result_);
    }

private:
    QObject *worker_;
    QObject *home_;
    std::function<R()> fn_;
    std::function<void()> after_;
    std::optional<R> result_;
    std::exception_ptr error_;
};

// Writes one document's UTF-8 JSON text (as text, without a round trip
// through UTF-16); a snapshot prunes the oldest ones past kMaxSnapshots.
void writeDocument(Connection &c, const QString &key, const QByteArray &text) {
    c.run(QStringLiteral("INSERT OR REPLACE INTO kv (k, v) VALUES (?, CAST(? AS TEXT))"), {key, text}, "put");
    if (key.startsWith(kSnapshotPrefix)) {
        c.run(QStringLiteral("DELETE FROM kv WHERE k LIKE 'snapshot:%' AND rowid NOT IN "
                             "(SELECT rowid FROM kv WHERE k LIKE 'snapshot:%' ORDER BY rowid DESC LIMIT ?)"),
              {LocalDb::kMaxSnapshots}, "prune snapshots");
    }
}

// Resumes `h` on the thread of `home` on a later turn of its event loop.
void resumeLater(QObject *home, std::coroutine_handle<> h) {
    QMetaObject::invokeMethod(home, [h] { h.resume(); }, Qt::QueuedConnection);
}

} // namespace

// An open or a close under way, shared by every caller that arrives meanwhile.
struct LocalDb::Pending {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

struct LocalDb::PendingWait {
    Pending *pending; // kept alive by the awaiting frame
    bool await_ready() const noexcept { return pending->done; }
    void await_suspend(std::coroutine_handle<> h) { pending->waiters.push_back(h); }
    void await_resume() const {
        if (pending->error) std::rethrow_exception(pending->error);
    }
};

struct LocalDb::State {
    QThread thread;
    QObject worker; // lives on `thread`; the target of every statement
    QObject home;   // lives on the thread that uses the store
    std::unique_ptr<Connection> connection; // touched on `thread` only
    WrittenRows written;                    // touched on `thread` only
    // Set on the worker when a damaged file could not be replaced and the
    // connection is gone; the next operation opens again.
    std::atomic<bool> lost{false};

    bool open = false;
    std::shared_ptr<Pending> pending;
    std::shared_ptr<Pending> closing;
    QString pathOverride;
    int opensStarted = 0;
    int shutDowns = 0;
    // Operations started and not finished, and the closes waiting for none.
    int busy = 0;
    std::vector<std::coroutine_handle<>> idleWaiters;

    State() {
        thread.setObjectName(QStringLiteral("zelto-db"));
        worker.moveToThread(&thread);
    }

    void ensureRunning() {
        if (!thread.isRunning()) thread.start();
    }

    // Runs `fn(connection)` on the worker thread and awaits its result.
    template <typename F>
    auto call(F fn) {
        using R = std::invoke_result_t<F, Connection &>;
        ensureRunning();
        const auto maintain = [this] {
            if (connection) connection->checkpointIfDue();
        };
        if constexpr (std::is_void_v<R>) {
            return WorkerCall<std::monostate>(
                &worker, &home,
                [this, fn = std::move(fn)]() mutable {
                    onLiveConnection(fn);
                    return std::monostate{};
                },
                maintain);
        } else {
            return WorkerCall<R>(
                &worker, &home, [this, fn = std::move(fn)]() mutable { return onLiveConnection(fn); }, maintain);
        }
    }

    // On the worker: runs `fn`; when a statement finds the file damaged, the
    // file is replaced (keeping its readable outbox rows) and `fn` runs once
    // more on the fresh file.
    template <typename F>
    auto onLiveConnection(F &fn) {
        Connection &c = live();
        try {
            return fn(c);
        } catch (const SqlFailure &e) {
            if (!e.fileIsCorrupt()) throw;
            try {
                c.recover(e);
            } catch (...) {
                connection.reset();
                lost = true;
                throw;
            }
        }
        return fn(c);
    }

    // Blocks until `fn` ran on the worker thread (tests and shutdown only).
    void blocking(const std::function<void()> &fn) {
        if (!thread.isRunning()) {
            fn();
            return;
        }
        QMetaObject::invokeMethod(&worker, fn, Qt::BlockingQueuedConnection);
    }

    Connection &live() {
        if (!connection) throw LocalDbError("local store is closed");
        return *connection;
    }

    void finish(const std::shared_ptr<Pending> &p) {
        p->done = true;
        std::vector<std::coroutine_handle<>> waiters = std::move(p->waiters);
        for (std::coroutine_handle<> h : waiters) resumeInTurn(h);
    }
    // Resumes `h` on a later turn, after every frame resumed this way before
    // it; `inTurn` counts those not resumed yet.
    void resumeInTurn(std::coroutine_handle<> h) {
        ++inTurn;
        QMetaObject::invokeMethod(&home, [this, h] {
            --inTurn;
            h.resume();
        }, Qt::QueuedConnection);
    }
    int inTurn = 0;
};

// Waits behind the operations an open has released and that have not run yet,
// so a later operation never reaches the worker before them.
struct LocalDb::TurnWait {
    State *s;
    bool await_ready() const noexcept { return s->inTurn == 0; }
    void await_suspend(std::coroutine_handle<> h) { s->resumeInTurn(h); }
    void await_resume() const noexcept {}
};

// Counts an operation as under way for as long as its frame lives.
struct LocalDb::Busy {
    explicit Busy(State &s) : s_(s) { ++s_.busy; }
    ~Busy() {
        if (--s_.busy > 0) return;
        std::vector<std::coroutine_handle<>> waiters = std::move(s_.idleWaiters);
        for (std::coroutine_handle<> h : waiters) resumeLater(&s_.home, h);
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    State &s_;
};

// Resumes when no operation is under way (checked again on resumption).
struct LocalDb::IdleWait {
    State *s;
    bool await_ready() const noexcept { return s->busy == 0; }
    void await_suspend(std::coroutine_handle<> h) { s->idleWaiters.push_back(h); }
    void await_resume() const noexcept {}
};

namespace {
LocalDb *instance = nullptr;

QCoro::Task<void> closeForShutdown(std::shared_ptr<bool> done, QPointer<QEventLoop> loop) {
    try {
        auto close = LocalDb::I().close();
        co_await std::move(close);
    } catch (...) {
        qCWarning(lcDb) << "closing the local store failed:" << framework::describeError(std::current_exception());
    }
    *done = true;
    if (loop) loop->quit();
}
} // namespace

QString LocalDb::fileName() { return QStringLiteral("zelto.db"); }

LocalDb &LocalDb::I() {
    if (!instance) {
        instance = new LocalDb(); // lives for the process
        qAddPostRoutine(&shutDownAtExit);
    }
    return *instance;
}

LocalDb::LocalDb() : s_(std::make_unique<State>()) {}

LocalDb::~LocalDb() { shutDown(); }

// The last resort when the application is gone without the quit drain: the
// event loop no longer runs, so nothing can be awaited any more.
void LocalDb::shutDownAtExit() {
    if (instance) instance->shutDown();
}

void LocalDb::shutDown() {
    s_->blocking([this] { s_->connection.reset(); });
    s_->open = false;
    s_->lost = false;
    ++s_->shutDowns;
    s_->thread.quit();
    s_->thread.wait();
}

void LocalDb::setPathForTesting(const QString &filePath) {
    LocalDb &self = I();
    // Work a previous test left running ends against its own file.
    if (QCoreApplication::instance()) drainForShutdown();
    self.shutDown();
    self.s_->pathOverride = filePath;
}

int LocalDb::opensStartedForTesting() const { return s_->opensStarted; }

QCoro::Task<void> LocalDb::db() {
    Busy busy(*s_);
    if (s_->open && s_->lost) {
        s_->open = false;
        s_->lost = false;
    }
    if (s_->open) {
        TurnWait turn{s_.get()};
        co_await turn;
        co_return;
    }
    std::shared_ptr<Pending> pending = s_->pending;
    if (!pending) {
        pending = std::make_shared<Pending>();
        s_->pending = pending;
        ++s_->opensStarted;
        framework::detach(runOpen(pending));
    }
    PendingWait wait{pending.get()};
    co_await wait;
}

QCoro::Task<void> LocalDb::runOpen(std::shared_ptr<Pending> pending) {
    Busy busy(*s_);
    const int shutDowns = s_->shutDowns;
    try {
        QString path = s_->pathOverride;
        if (path.isEmpty()) path = QDir(platform::AppPaths::applicationSupport()).filePath(fileName());
        s_->ensureRunning();
        WorkerCall<std::monostate> op(&s_->worker, &s_->home, [this, path] {
            if (!s_->connection) s_->connection = std::make_unique<Connection>(path);
            return std::monostate{};
        });
        co_await op;
        // A shutdown overtook the open and closed what it opened.
        if (s_->shutDowns != shutDowns) throw LocalDbError("local store closed while opening");
        s_->open = true;
    } catch (...) {
        pending->error = std::current_exception();
        qCWarning(lcDb) << "could not open the local store:" << framework::describeError(pending->error);
    }
    if (s_->pending == pending) s_->pending.reset();
    s_->finish(pending);
}

QCoro::Task<void> LocalDb::close() {
    std::shared_ptr<Pending> pending = s_->closing;
    if (!pending) {
        pending = std::make_shared<Pending>();
        s_->closing = pending;
        framework::detach(runClose(pending));
    }
    PendingWait wait{pending.get()};
    co_await wait;
}

QCoro::Task<void> LocalDb::runClose(std::shared_ptr<Pending> pending) {
    try {
        while (s_->busy > 0) {
            IdleWait idle{s_.get()};
            co_await idle;
        }
        // From here on a new operation opens again; its open reaches the
        // worker after the connection below is gone.
        s_->open = false;
        if (s_->thread.isRunning()) {
            WorkerCall<std::monostate> op(&s_->worker, &s_->home, [this] {
                s_->connection.reset();
                s_->written.clear();
                s_->lost = false;
                return std::monostate{};
            });
            co_await op;
        }
    } catch (...) {
        pending->error = std::current_exception();
        qCWarning(lcDb) << "could not close the local store:" << framework::describeError(pending->error);
    }
    if (s_->closing == pending) s_->closing.reset();
    s_->finish(pending);
}

void LocalDb::installShutdownDrain() {
    static bool installed = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (installed || !app) return;
    installed = true;
    // aboutToQuit comes while exec() still runs, so the operations under way
    // can still hop to the worker and back.
    QObject::connect(app, &QCoreApplication::aboutToQuit, &I().s_->home, [] { drainForShutdown(); });
}

bool LocalDb::drainForShutdown(framework::Duration bound) {
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    framework::detach(closeForShutdown(done, QPointer<QEventLoop>(&loop)));
    if (!*done) {
        framework::Timer limit([&loop] { loop.quit(); });
        limit.start(bound);
        loop.exec();
    }
    if (!*done)
        qCCritical(lcDb) << "the local store did not close within" << bound.count()
                         << "ms; quitting with operations unfinished";
    return *done;
}

QCoro::Task<void> LocalDb::putKv(QString key, Json value) {
    return putKvText(std::move(key), QByteArray::fromStdString(value.dump()));
}

QCoro::Task<void> LocalDb::putKvText(QString key, QByteArray utf8Json) {
    Busy busy(*s_);
    co_await db();
    // The UTF-8 bytes go in as text, without a round trip through UTF-16.
    auto op = s_->call([key, text = std::move(utf8Json)](Connection &c) { writeDocument(c, key, text); });
    co_await op;
}

QCoro::Task<void> LocalDb::putKvTexts(QList<std::pair<QString, QByteArray>> documents) {
    if (documents.isEmpty()) co_return;
    Busy busy(*s_);
    co_await db();
    auto op = s_->call([documents = std::move(documents)](Connection &c) {
        c.transaction([&] {
            for (const auto &[key, text] : documents) writeDocument(c, key, text);
        });
    });
    co_await op;
}

QCoro::Task<std::optional<Json>> LocalDb::getKv(QString key) {
    Busy busy(*s_);
    co_await db();
    auto op = s_->call([key](Connection &c) -> std::optional<Json> {
        QSqlQuery &q = c.prepared(QStringLiteral("SELECT v FROM kv WHERE k = ? LIMIT 1"));
        q.bindValue(0, key);
        Connection::exec(q, "get");
        std::optional<Json> value;
        if (q.next()) value = decodeTolerant(q.value(0));
        else Connection::checkFetched(q, "get");
        q.finish();
        return value;
    });
    co_return co_await op;
}

QCoro::Task<QMap<QString, Json>> LocalDb::getMany(QStringList keys) {
    if (keys.isEmpty()) co_return QMap<QString, Json>();
    Busy busy(*s_);
    co_await db();
    auto op = s_->call([keys](Connection &c) {
        QStringList marks;
        for (qsizetype i = 0; i < keys.size(); ++i) marks << QStringLiteral("?");
        QSqlQuery q(c.database());
        q.setForwardOnly(true);
        if (!q.prepare(QStringLiteral("SELECT k, v FROM kv WHERE k IN (%1)").arg(marks.join(QLatin1Char(',')))))
            throw SqlFailure(QStringLiteral("prepare"), q.lastError());
        for (qsizetype i = 0; i < keys.size(); ++i) q.bindValue(int(i), keys[i]);
        Connection::exec(q, "get many");
        QMap<QString, Json> found;
        while (q.next()) {
            const QVariant k = q.value(0);
            if (k.typeId() != QMetaType::QString) continue;
            if (std::optional<Json> v = decodeTolerant(q.value(1))) found.insert(k.toString(), std::move(*v));
        }
        Connection::checkFetched(q, "get many");
        return found;
    });
    co_return co_await op;
}

QCoro::Task<void> LocalDb::deleteKv(QString key) {
    Busy busy(*s_);
    co_await db();
    auto op = s_->call([key](Connection &c) { c.run(QStringLiteral("DELETE FROM kv WHERE k = ?"), {key}, "delete"); });
    co_await op;
}

QCoro::Task<QList<Message>> LocalDb::messages(qint64 conversationId) { return readMessages(conversationId); }

QCoro::Task<QList<Message>> LocalDb::outbox() { return readMessages(std::nullopt); }

QCoro::Task<QList<Message>> LocalDb::readMessages(std::optional<qint64> conversationId) {
    Busy busy(*s_);
    co_await db();
    // The text is decoded on the worker; the records are built here, on the
    // thread that owns them.
    auto op = s_->call([conversationId](Connection &c) {
        QSqlQuery &q =
            conversationId ? c.prepared(QStringLiteral("SELECT json FROM messages WHERE conv = ? ORDER BY ts ASC, rowid ASC"))
                           : c.prepared(QStringLiteral("SELECT json FROM messages WHERE outbox = 1 ORDER BY ts ASC, rowid ASC"));
        if (conversationId) q.bindValue(0, *conversationId);
        Connection::exec(q, "read messages");
        std::vector<Json> out;
        try {
            while (q.next()) out.push_back(decodeStrict(q.value(0).toString()));
        } catch (...) {
            q.finish();
            throw;
        }
        Connection::checkFetched(q, "read messages");
        q.finish();
        return out;
    });
    std::vector<Json> rows = co_await op;
    QList<Message> out;
    out.reserve(qsizetype(rows.size()));
    for (const Json &j : rows) out.push_back(Message::fromJson(j, conversationId.value_or(0)));
    co_return out;
}

QCoro::Task<void> LocalDb::replaceMessages(qint64 conversationId, QList<Message> messages) {
    Busy busy(*s_);
    if (messages.size() > kMaxMessagesPerConversation)
        messages.remove(0, messages.size() - kMaxMessagesPerConversation);
    co_await db();
    // The records are only read on the worker and its helpers (encoding them
    // is pure), which keeps the bulk of the work off this thread.
    auto op = s_->call([conversationId, messages = std::move(messages), &written = s_->written](Connection &c) {
        std::vector<MessageRow> done;
        c.transaction([&] {
            // The outbox writes its rows one by one, ahead of any list: a row
            // the list holds (same key, or same client id under a new key) is
            // replaced by the list's copy, the others stay.
            QSqlQuery &waiting = c.prepared(QStringLiteral("SELECT mkey, client_id FROM messages WHERE conv = ? AND outbox = 1"));
            waiting.bindValue(0, conversationId);
            Connection::exec(waiting, "read outbox rows");
            QList<std::pair<QString, QString>> outboxRows;
            while (waiting.next()) outboxRows.append({waiting.value(0).toString(), waiting.value(1).toString()});
            Connection::checkFetched(waiting, "read outbox rows");
            waiting.finish();
            // The rows last written for these records, by position.
            std::vector<std::optional<MessageRow>> known = written.known(conversationId, messages);
            if (!outboxRows.isEmpty()) {
                // Few rows wait at a time: the list's records are looked up among them.
                QSet<QByteArray> waitingKeys, heldKeys;
                QSet<QString> waitingClientIds, heldClientIds;
                for (const auto &[mkey, clientId] : outboxRows) {
                    waitingKeys.insert(mkey.toUtf8());
                    if (!clientId.isEmpty()) waitingClientIds.insert(clientId);
                }
                for (qsizetype i = 0; i < messages.size(); ++i) {
                    const Message &m = messages[i];
                    const QByteArray key = known[size_t(i)] ? known[size_t(i)]->mkey : m.key().toUtf8();
                    if (waitingKeys.contains(key)) heldKeys.insert(key);
                    if (!m.clientMsgId.isEmpty() && waitingClientIds.contains(m.clientMsgId)) heldClientIds.insert(m.clientMsgId);
                }
                for (const auto &[mkey, clientId] : outboxRows) {
                    if (heldKeys.contains(mkey.toUtf8()) || (!clientId.isEmpty() && heldClientIds.contains(clientId)))
                        c.run(QStringLiteral("DELETE FROM messages WHERE conv = ? AND mkey = ?"), {conversationId, mkey},
                              "replace outbox row");
                }
            }
            // "+outbox" keeps the outbox index out of it: that index holds
            // every conversation's rows, the conversation index only these.
            c.run(QStringLiteral("DELETE FROM messages WHERE conv = ? AND +outbox = 0"), {conversationId}, "replace messages");
            // The JSON goes in as its UTF-8 bytes, stored as text without a
            // round trip through UTF-16.
            EncodedRows rows(conversationId, messages, std::move(known));
            for (qsizetype i = 0; i < messages.size(); ++i) {
                const MessageRow &r = rows.at(i);
                c.insertRow(r.conv, r.mkey, r.ts, r.outbox, r.clientId, r.json);
            }
            done = rows.take();
        });
        written.remember(conversationId, messages, std::move(done));
    });
    co_await op;
}

QCoro::Task<void> LocalDb::putOutboxMessage(qint64 conversationId, Message message) {
    Busy busy(*s_);
    if (!message.inOutbox() || message.clientMsgId.isEmpty())
        throw LocalDbError("only a pending or failed message of mine with a client id goes to the outbox");
    MessageRow row = rowOf(conversationId, message);
    co_await db();
    auto op = s_->call([row = std::move(row)](Connection &c) {
        Connection::SyncedWrites synced(c);
        c.transaction([&] {
            // One row per client id, even when its key changed.
            c.run(QStringLiteral("DELETE FROM messages WHERE client_id = ? AND outbox = 1"), {QString::fromUtf8(row.clientId)},
                  "replace outbox message");
            c.run(QStringLiteral("INSERT OR REPLACE INTO messages (conv, mkey, ts, outbox, client_id, json) "
                                 "VALUES (?, ?, ?, 1, ?, CAST(? AS TEXT))"),
                  {row.conv, QString::fromUtf8(row.mkey), QString::fromUtf8(row.ts), QString::fromUtf8(row.clientId), row.json},
                  "put outbox message");
        });
    });
    co_await op;
}

QCoro::Task<void> LocalDb::deleteByClientId(QString clientMsgId) {
    Busy busy(*s_);
    co_await db();
    auto op = s_->call([clientMsgId](Connection &c) {
        Connection::SyncedWrites synced(c);
        c.run(QStringLiteral("DELETE FROM messages WHERE client_id = ? AND outbox = 1"), {clientMsgId},
              "delete outbox message");
    });
    co_await op;
}

QCoro::Task<void> LocalDb::clearAll() {
    Busy busy(*s_);
    co_await db();
    auto op = s_->call([](Connection &c) {
        c.run(QStringLiteral("DELETE FROM messages"), {}, "clear messages");
        c.run(QStringLiteral("DELETE FROM kv"), {}, "clear documents");
    });
    co_await op;
}

} // namespace zelto
