#include "zelto/core/db.h"

#include "framework/task.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <coroutine>
#include <functional>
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

// SQLite's primary result codes for a file that is not (or no longer) a database.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

class SqlFailure : public LocalDbError {
public:
    SqlFailure(const QString &what, const QSqlError &error)
        : LocalDbError(QStringLiteral("%1: %2").arg(what, error.text()).toStdString()),
          code_(error.nativeErrorCode().toInt() & 0xff) {}
    bool fileIsCorrupt() const { return code_ == kSqliteCorrupt || code_ == kSqliteNotADb; }

private:
    int code_;
};

Json decodeStrict(const QString &text) {
    return Json::parse(text.toStdString());
}

std::optional<Json> decodeTolerant(const QVariant &value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    Json j = Json::parse(value.toString().toStdString(), nullptr, false);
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
            qCWarning(lcDb) << "local store is unreadable, setting it aside:" << e.what();
            release();
            setAside();
            connect();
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

    void run(const QString &sql, const QVariantList &args, const char *what) {
        QSqlQuery &q = prepared(sql);
        for (int i = 0; i < args.size(); ++i) q.bindValue(i, args[i]);
        exec(q, what);
        q.finish();
    }

private:
    void connect() {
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
        if (fresh) create();
    }

    QVariant pragma(const QString &sql) {
        QSqlQuery q(database());
        if (!q.exec(sql)) throw SqlFailure(sql, q.lastError());
        return q.next() ? q.value(0) : QVariant();
    }

    QStringList tableNames() {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
            throw SqlFailure(QStringLiteral("read schema"), q.lastError());
        QStringList names;
        while (q.next()) names << q.value(0).toString();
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
        for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
            if (QFileInfo::exists(path_ + suffix) && !QFile::rename(path_ + suffix, target + suffix))
                QFile::remove(path_ + suffix);
        }
        qCWarning(lcDb) << "set aside the unreadable local store as" << target << "and started an empty one";
    }

    void release() {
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
};

// One row of the messages table, built from a record.
struct MessageRow {
    qint64 conv = 0;
    QString mkey;
    QString ts;
    int outbox = 0;
    QString clientId;
    QByteArray json; // UTF-8
};

MessageRow rowOf(qint64 conversationId, const Message &m) {
    // Rows are filed under the conversation being replaced, so a later
    // replace always finds them again.
    return MessageRow{conversationId,
                      m.key(),
                      m.createdAt.isEmpty() ? QStringLiteral("9999") : m.createdAt,
                      m.inOutbox() ? 1 : 0,
                      m.clientMsgId,
                      QByteArray::fromStdString(m.encodeUtf8())};
}

// The rows of a list of messages, encoded in chunks. Encoding dominates a
// replace, so up to two pool threads encode chunks ahead while the worker
// inserts the ones already done; a chunk nobody took yet the worker encodes
// itself, so a busy pool only costs the overlap.
class EncodedRows {
public:
    static constexpr qsizetype kChunk = 25;
    static constexpr int kHelpers = 2;

    EncodedRows(qint64 conversationId, const QList<Message> &messages)
        : s_(std::make_shared<Shared>(conversationId, messages)) {
        if (s_->chunks < 2) return;
        for (int h = 0; h < kHelpers; ++h) {
            if (!QThreadPool::globalInstance()->tryStart([s = s_] { s->help(); })) break;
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

private:
    struct Chunk {
        std::atomic<bool> claimed{false};
        QSemaphore done;
        std::exception_ptr error;
        bool ready = false; // read by the worker only
    };
    struct Shared {
        Shared(qint64 conv, const QList<Message> &ms)
            : conversationId(conv), messages(ms), chunks((ms.size() + kChunk - 1) / kChunk),
              rows(size_t(ms.size())), chunk(size_t(chunks)) {}
        bool claim(qsizetype c) { return !chunk[size_t(c)].claimed.exchange(true); }
        void encode(qsizetype c) {
            try {
                const qsizetype end = std::min(messages.size(), (c + 1) * kChunk);
                for (qsizetype i = c * kChunk; i < end; ++i) rows[size_t(i)] = rowOf(conversationId, messages[i]);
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
        std::vector<Chunk> chunk;
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<Shared> s_;
};

// Suspends the calling coroutine, runs `fn` on the worker thread and resumes
// the coroutine on the thread of `home` with the result or the exception.
template <typename R>
class WorkerCall {
public:
    WorkerCall(QObject *worker, QObject *home, std::function<R()> fn)
        : worker_(worker), home_(home), fn_(std::move(fn)) {}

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
                if (home) QMetaObject::invokeMethod(home.data(), [h] { h.resume(); }, Qt::QueuedConnection);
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
    std::optional<R> result_;
    std::exception_ptr error_;
};

struct RawRow {
    qint64 conv = 0;
    Json json;
};

} // namespace

struct LocalDb::PendingOpen {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
};

struct LocalDb::OpenWait {
    PendingOpen *pending; // kept alive by the awaiting frame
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

    bool open = false;
    std::shared_ptr<PendingOpen> pending;
    QString pathOverride;
    int opensStarted = 0;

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
        if constexpr (std::is_void_v<R>) {
            return WorkerCall<std::monostate>(&worker, &home, [this, fn = std::move(fn)]() mutable {
                fn(live());
                return std::monostate{};
            });
        } else {
            return WorkerCall<R>(&worker, &home, [this, fn = std::move(fn)]() mutable { return fn(live()); });
        }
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
};

namespace {
LocalDb *instance = nullptr;

void shutDownAtExit() {
    if (instance) instance->setPathForTesting(QString()); // closes the connection and the thread below
}
} // namespace

QString LocalDb::fileName() { return QStringLiteral("zelto.db"); }

LocalDb &LocalDb::I() {
    if (!instance) {
        instance = new LocalDb(); // lives for the process; the connection closes with the application
        qAddPostRoutine(&shutDownAtExit);
    }
    return *instance;
}

LocalDb::LocalDb() : s_(std::make_unique<State>()) {}

LocalDb::~LocalDb() { shutDown(); }

void LocalDb::shutDown() {
    s_->blocking([this] { s_->connection.reset(); });
    s_->open = false;
    s_->thread.quit();
    s_->thread.wait();
}

void LocalDb::setPathForTesting(const QString &filePath) {
    LocalDb &self = I();
    self.shutDown();
    self.s_->pathOverride = filePath;
}

int LocalDb::opensStartedForTesting() const { return s_->opensStarted; }

QCoro::Task<void> LocalDb::db() {
    if (s_->open) co_return;
    std::shared_ptr<PendingOpen> pending = s_->pending;
    if (!pending) {
        pending = std::make_shared<PendingOpen>();
        s_->pending = pending;
        ++s_->opensStarted;
        framework::detach(runOpen(pending));
    }
    OpenWait wait{pending.get()};
    co_await wait;
}

QCoro::Task<void> LocalDb::runOpen(std::shared_ptr<PendingOpen> pending) {
    try {
        QString path = s_->pathOverride;
        if (path.isEmpty()) path = QDir(platform::AppPaths::applicationSupport()).filePath(fileName());
        s_->ensureRunning();
        WorkerCall<std::monostate> op(&s_->worker, &s_->home, [this, path] {
            if (!s_->connection) s_->connection = std::make_unique<Connection>(path);
            return std::monostate{};
        });
        co_await op;
        s_->open = true;
    } catch (...) {
        pending->error = std::current_exception();
        qCWarning(lcDb) << "cannot open the local store:" << framework::describeError(pending->error);
    }
    pending->done = true;
    if (s_->pending == pending) s_->pending.reset();
    std::vector<std::coroutine_handle<>> waiters = std::move(pending->waiters);
    for (std::coroutine_handle<> h : waiters)
        QMetaObject::invokeMethod(&s_->home, [h] { h.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> LocalDb::putKv(QString key, Json value) {
    const QString text = QString::fromStdString(value.dump());
    co_await db();
    auto op = s_->call([key, text](Connection &c) {
        c.run(QStringLiteral("INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)"), {key, text}, "put");
        if (key.startsWith(kSnapshotPrefix)) {
            c.run(QStringLiteral("DELETE FROM kv WHERE k LIKE 'snapshot:%' AND rowid NOT IN "
                                 "(SELECT rowid FROM kv WHERE k LIKE 'snapshot:%' ORDER BY rowid DESC LIMIT ?)"),
                  {kMaxSnapshots}, "prune snapshots");
        }
    });
    co_await op;
}

QCoro::Task<std::optional<Json>> LocalDb::getKv(QString key) {
    co_await db();
    auto op = s_->call([key](Connection &c) -> std::optional<Json> {
        QSqlQuery &q = c.prepared(QStringLiteral("SELECT v FROM kv WHERE k = ? LIMIT 1"));
        q.bindValue(0, key);
        Connection::exec(q, "get");
        std::optional<Json> value;
        if (q.next()) value = decodeTolerant(q.value(0));
        q.finish();
        return value;
    });
    co_return co_await op;
}

QCoro::Task<QMap<QString, Json>> LocalDb::getMany(QStringList keys) {
    if (keys.isEmpty()) co_return QMap<QString, Json>();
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
        return found;
    });
    co_return co_await op;
}

QCoro::Task<void> LocalDb::deleteKv(QString key) {
    co_await db();
    auto op = s_->call([key](Connection &c) { c.run(QStringLiteral("DELETE FROM kv WHERE k = ?"), {key}, "delete"); });
    co_await op;
}

QCoro::Task<QList<Message>> LocalDb::messages(qint64 conversationId) { return readMessages(conversationId); }

QCoro::Task<QList<Message>> LocalDb::outbox() { return readMessages(std::nullopt); }

QCoro::Task<QList<Message>> LocalDb::readMessages(std::optional<qint64> conversationId) {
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
    if (messages.size() > kMaxMessagesPerConversation)
        messages.remove(0, messages.size() - kMaxMessagesPerConversation);
    co_await db();
    // The records are only read on the worker and its helpers (encoding them
    // is pure), which keeps the bulk of the work off this thread.
    auto op = s_->call([conversationId, messages = std::move(messages)](Connection &c) {
        QSqlDatabase d = c.database();
        if (!d.transaction()) throw SqlFailure(QStringLiteral("begin"), d.lastError());
        try {
            c.run(QStringLiteral("DELETE FROM messages WHERE conv = ?"), {conversationId}, "replace messages");
            // The JSON goes in as its UTF-8 bytes, stored as text without a
            // round trip through UTF-16.
            QSqlQuery &insert = c.prepared(QStringLiteral("INSERT INTO messages (conv, mkey, ts, outbox, client_id, json) "
                                                          "VALUES (?, ?, ?, ?, ?, CAST(? AS TEXT))"));
            EncodedRows rows(conversationId, messages);
            for (qsizetype i = 0; i < messages.size(); ++i) {
                const MessageRow &r = rows.at(i);
                insert.bindValue(0, r.conv);
                insert.bindValue(1, r.mkey);
                insert.bindValue(2, r.ts);
                insert.bindValue(3, r.outbox);
                insert.bindValue(4, r.clientId);
                insert.bindValue(5, r.json);
                Connection::exec(insert, "insert message");
            }
            insert.finish();
            if (!d.commit()) throw SqlFailure(QStringLiteral("commit"), d.lastError());
        } catch (...) {
            d.rollback();
            throw;
        }
    });
    co_await op;
}

QCoro::Task<void> LocalDb::deleteByClientId(QString clientMsgId) {
    co_await db();
    auto op = s_->call([clientMsgId](Connection &c) {
        c.run(QStringLiteral("DELETE FROM messages WHERE client_id = ? AND outbox = 1"), {clientMsgId},
              "delete outbox message");
    });
    co_await op;
}

QCoro::Task<void> LocalDb::clearAll() {
    co_await db();
    auto op = s_->call([](Connection &c) {
        c.run(QStringLiteral("DELETE FROM messages"), {}, "clear messages");
        c.run(QStringLiteral("DELETE FROM kv"), {}, "clear documents");
    });
    co_await op;
}

} // namespace zelto
