/*
 * Runs the local store of key-value documents and messages against real SQLite files, checking
 * both what callers get back and what lands on disk. The fixture points the process-wide store at
 * a database in a new temporary directory, and tests drive its coroutines to their end with await.
 * Where the store's own calls show too little, a second raw connection reads or plants rows, or
 * the file's bytes are written directly. Repointing the store, even at the same path, drops its
 * connection, which is how tests imitate a restart; the next call opens the file again.
 */
#include "zelto/core/db.h"

#include "framework/clock.h"
#include "framework/task.h"
#include "testing/fixtures.h"
#include "testing/test_child.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using testing_support::await;
using zelto::Json;
using zelto::LocalDb;
using zelto::LocalDbError;
using zelto::Message;

namespace {

// A second, independent connection to the same file, to look at what the
// store wrote and to plant rows it would never write itself.
class RawDb {
public:
    // Qt keeps connections in a global table by name, and adding one under a name in use replaces
    // the older connection. The counter gives each RawDb its own name, so several can exist in one
    // process.
    explicit RawDb(const QString &path) {
        static std::atomic<int> n{0};
        name_ = QStringLiteral("local-db-test-%1").arg(++n);
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        d.setDatabaseName(path);
        EXPECT_TRUE(d.open()) << d.lastError().text().toStdString();
    }
    // Qt wants no QSqlDatabase copy left when a connection is removed, hence the inner block: the
    // handle is destroyed at its closing brace, before removeDatabase runs.
    ~RawDb() {
        {
            QSqlDatabase d = QSqlDatabase::database(name_, false);
            d.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

    // The first column of every row.
    QVariantList column(const QString &sql, const QVariantList &args = {}) {
        QSqlQuery q(QSqlDatabase::database(name_, false));
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (int i = 0; i < args.size(); ++i) q.bindValue(i, args[i]);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        // A statement that returns no rows leaves the list empty, which lets exec reuse this
        // method for inserts and transaction commands.
        QVariantList out;
        while (q.next()) out << q.value(0);
        return out;
    }
    void exec(const QString &sql, const QVariantList &args = {}) { column(sql, args); }

private:
    QString name_;
};

// Builds a message from JSON; the defaults give a sent message by someone else in conversation 7.
// An id of 0 stands for a message without a server id, whose key is made from the client id, as in
// c:abc-1, whereas msg(5, ...) has the key m:5. When storing into another conversation, pass conv
// too, so that the record and its row agree.
Message msg(qint64 id, const QString &createdAt, const QString &clientId = QString(), bool mine = false,
            const QString &state = QStringLiteral("sent"), qint64 conv = 7) {
    return Message::fromJson(Json{{"id", id},
                                  {"conversation_id", conv},
                                  {"body", QStringLiteral("body %1").arg(id).toStdString()},
                                  {"created_at", createdAt.toStdString()},
                                  {"is_mine", mine},
                                  {"client_msg_id", clientId.toStdString()},
                                  {"_send_state", state.toStdString()}});
}

// The exception a task ends with, or none. (QCoro::waitFor never returns when
// the awaited task throws, so the task is wrapped in one that catches.)
template <typename T>
QCoro::Task<void> catching(QCoro::Task<T> task, std::exception_ptr *error) {
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
}

// Sets `*resumed` once the task finished and its awaiting coroutine ran on.
template <typename T>
QCoro::Task<void> resumedInto(QCoro::Task<T> task, bool *resumed) {
    // If the task throws, the assignment is skipped, so a true flag also means success.
    co_await task;
    *resumed = true;
}

// Runs the task to its end and returns what it threw, or a null pointer on success. The local can
// be handed out by address because await returns after the wrapper has finished with it.
template <typename T>
std::exception_ptr errorOf(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    await(catching(std::move(task), &error));
    return error;
}

// Matches the stored exception by rethrowing it, so a class derived from E counts as well. A null
// pointer and an exception of another type both give false.
template <typename E>
bool isA(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
    }
    return false;
}

QStringList keysOf(const QList<Message> &messages) {
    QStringList keys;
    for (const Message &m : messages) keys << m.key();
    return keys;
}

QByteArray contentsOf(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts i seconds from 10:00:00: stamp(300) has 300 / 60 = 5 minutes and 0 seconds, giving
// 2026-01-15 10:05:00. The zero padding makes text order equal time order, which the expected read
// orders depend on; keep i below 3600 so the minutes stay valid.
QString stamp(int i) { return QStringLiteral("2026-01-15 10:%1:%2").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')); }

// Gives each test an empty directory. The store is one object for the whole process, so tests
// compare its open counter with a value taken at their start and not with a fixed number.
class LocalDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("zelto.db"));
        LocalDb::setPathForTesting(path);
    }
    // Runs before the fixture's members are destroyed, so the store has let go of the file when
    // QTemporaryDir deletes the directory.
    void TearDown() override { LocalDb::setPathForTesting(QString()); }

    LocalDb &store() { return LocalDb::I(); }

    QTemporaryDir dir;
    QString path;
};

// ---------------------------------------------------------------- schema

TEST_F(LocalDbTest, NewFileHasExactlyTheSchemaStatementsInOrder) {
    await(store().db());
    RawDb raw(path);
    // SQLite keeps the text of each CREATE statement here, so even changed spacing in the store's
    // schema fails the comparison. The indexes SQLite makes itself for the two primary keys have a
    // NULL sql and are filtered out; rowid gives the order of creation.
    const QVariantList sql = raw.column(QStringLiteral("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid"));
    const QVariantList expected = {
        QStringLiteral("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE messages (conv INTEGER NOT NULL, mkey TEXT NOT NULL, ts TEXT NOT NULL, outbox "
                       "INTEGER NOT NULL DEFAULT 0, client_id TEXT NOT NULL DEFAULT \"\", json TEXT NOT NULL, PRIMARY "
                       "KEY (conv, mkey))"),
        QStringLiteral("CREATE INDEX idx_msg_conv ON messages(conv, ts)"),
        QStringLiteral("CREATE INDEX idx_msg_outbox ON messages(outbox)"),
    };
    EXPECT_EQ(sql, expected);
    EXPECT_EQ(raw.column(QStringLiteral("PRAGMA user_version")), QVariantList{1});
    // WAL mode is recorded in the file itself, so a second connection can see it.
    EXPECT_EQ(raw.column(QStringLiteral("PRAGMA journal_mode")), QVariantList{QStringLiteral("wal")});
}

// ---------------------------------------------------------------- key-value documents

TEST_F(LocalDbTest, DocumentsRoundTripWithKeyOrderAndNumberKinds) {
    const Json doc = Json::parse(R"({"z":1,"a":2.0,"list":[true,null,"\u65e5\u672c"],"m":{"y":0,"b":-1}})");
    await(store().putKv(QStringLiteral("workspace_payload"), doc));
    await(store().putKv(QStringLiteral("tasks"), Json::array({1, 2})));
    await(store().putKv(QStringLiteral("tasks"), Json::array({3}))); // replaces

    std::optional<Json> back = await(store().getKv(QStringLiteral("workspace_payload")));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->dump(), doc.dump()); // "2.0" stays a real, keys keep their order
    EXPECT_EQ(await(store().getKv(QStringLiteral("tasks"))), Json::array({3}));
    EXPECT_FALSE(await(store().getKv(QStringLiteral("absent"))).has_value());

    // An absent key is left out of the result instead of being mapped to a null. QMap sorts its
    // keys, so the expected order is alphabetical and not that of the request.
    QMap<QString, Json> many = await(store().getMany({QStringLiteral("tasks"), QStringLiteral("absent"),
                                                      QStringLiteral("workspace_payload")}));
    EXPECT_EQ(many.keys(), (QStringList{QStringLiteral("tasks"), QStringLiteral("workspace_payload")}));

    await(store().deleteKv(QStringLiteral("tasks")));
    await(store().deleteKv(QStringLiteral("tasks"))); // absent: no error
    EXPECT_FALSE(await(store().getKv(QStringLiteral("tasks"))).has_value());
}

// Spliced into SQL text, the first key would end the string and drop the table, and the key given
// to deleteKv would make the condition true for all rows. Both documents are still found
// afterwards, so keys were treated as plain values.
TEST_F(LocalDbTest, KeysAreDataNotSql) {
    const QString nasty = QStringLiteral("x') OR 1=1; DROP TABLE kv; --");
    await(store().putKv(QStringLiteral("keep"), Json(1)));
    await(store().putKv(nasty, Json(2)));
    await(store().deleteKv(QStringLiteral("' OR '1'='1")));
    EXPECT_EQ(await(store().getKv(nasty)), Json(2));
    EXPECT_EQ(await(store().getMany({nasty, QStringLiteral("keep")})).size(), 2);
}

TEST_F(LocalDbTest, UndecodableDocumentsReadAsAbsent) {
    await(store().putKv(QStringLiteral("good"), Json{{"a", 1}}));
    {
        RawDb raw(path);
        raw.exec(QStringLiteral("INSERT INTO kv (k, v) VALUES (?, ?)"), {QStringLiteral("broken"), QStringLiteral("{not json")});
        // The bytes are valid JSON, but Qt binds a QByteArray as a BLOB and a TEXT column leaves
        // BLOBs unconverted, so this row tests the stored type and not the syntax.
        raw.exec(QStringLiteral("INSERT INTO kv (k, v) VALUES (?, ?)"), {QStringLiteral("blob"), QByteArray("[1]")});
    }
    EXPECT_FALSE(await(store().getKv(QStringLiteral("broken"))).has_value());
    QMap<QString, Json> many =
        await(store().getMany({QStringLiteral("good"), QStringLiteral("broken"), QStringLiteral("blob")}));
    EXPECT_EQ(many.keys(), QStringList{QStringLiteral("good")});
}

// The file is created by the first open, so its absence at the end confirms that the empty request
// was answered without the database.
TEST_F(LocalDbTest, GetManyWithNoKeysDoesNotOpenTheFile) {
    const int opens = store().opensStartedForTesting();
    EXPECT_TRUE(await(store().getMany({})).isEmpty());
    EXPECT_EQ(store().opensStartedForTesting(), opens);
    EXPECT_FALSE(QFile::exists(path));
}

// Documents under the snapshot: prefix are capped at 100 by time of last write. After 0 to 99 the
// prefix is full; rewriting snapshot:0 makes it the newest without adding a row, so snapshot:100
// pushes out snapshot:1. The document outside the prefix is older than all of them and stays.
TEST_F(LocalDbTest, KeepsTheHundredMostRecentlyWrittenSnapshots) {
    await(store().putKv(QStringLiteral("conversations"), Json::array()));
    for (int i = 0; i < 100; ++i) await(store().putKv(QStringLiteral("snapshot:%1").arg(i), Json(i)));
    await(store().putKv(QStringLiteral("snapshot:0"), Json("again"))); // rewritten: now the newest
    await(store().putKv(QStringLiteral("snapshot:100"), Json(100)));   // the 101st document

    RawDb raw(path);
    EXPECT_EQ(raw.column(QStringLiteral("SELECT count(*) FROM kv WHERE k LIKE 'snapshot:%'")), QVariantList{100});
    EXPECT_EQ(await(store().getKv(QStringLiteral("snapshot:0"))), Json("again"));
    EXPECT_FALSE(await(store().getKv(QStringLiteral("snapshot:1"))).has_value());
    EXPECT_EQ(await(store().getKv(QStringLiteral("snapshot:2"))), Json(2));
    EXPECT_EQ(await(store().getKv(QStringLiteral("conversations"))), Json::array());
}

// ---------------------------------------------------------------- messages

TEST_F(LocalDbTest, ReplaceKeepsTheNewestTwoHundredFiftyInOrder) {
    // Of the 300 messages the first 50 are dropped, leaving ids 51 to 300, so the message at index
    // 10 has id 61.
    QList<Message> list;
    for (int i = 1; i <= 300; ++i) list << msg(i, stamp(i));
    await(store().replaceMessages(7, list));
    await(store().replaceMessages(8, {msg(1, stamp(1), {}, false, QStringLiteral("sent"), 8)}));

    QList<Message> back = await(store().messages(7));
    ASSERT_EQ(back.size(), 250);
    EXPECT_EQ(back.first().key(), QStringLiteral("m:51"));
    EXPECT_EQ(back.last().key(), QStringLiteral("m:300"));
    EXPECT_EQ(back[10].body, QStringLiteral("body 61"));

    await(store().replaceMessages(7, {}));
    EXPECT_TRUE(await(store().messages(7)).isEmpty());
    EXPECT_EQ(await(store().messages(8)).size(), 1); // other conversations untouched
}

// The list goes in as undated, 5, 4 and comes back as 4, 5, undated, so reading sorts by ts and
// not by insertion. As text, 9999 is greater than a date starting with 2026, which puts the
// undated message at the end.
TEST_F(LocalDbTest, UndatedMessagesAreStoredAsNineNineNineNineAndReadLast) {
    await(store().replaceMessages(
        7, {msg(0, QString(), QStringLiteral("abc-1"), true, QStringLiteral("pending")), msg(5, stamp(9)), msg(4, stamp(1))}));
    EXPECT_EQ(keysOf(await(store().messages(7))), (QStringList{"m:4", "m:5", "c:abc-1"}));
    RawDb raw(path);
    EXPECT_EQ(raw.column(QStringLiteral("SELECT ts FROM messages WHERE mkey = ?"), {QStringLiteral("c:abc-1")}),
              QVariantList{QStringLiteral("9999")});
    EXPECT_EQ(raw.column(QStringLiteral("SELECT DISTINCT typeof(json) || typeof(ts) || typeof(conv) FROM messages")),
              QVariantList{QStringLiteral("texttextinteger")});
}

// The schema declares client_id NOT NULL. A missing id bound as SQL NULL would fail the insert,
// and with it the whole list, so it has to be written as an empty string. The conversation comes
// from the second argument of fromJson because this record has no conversation_id.
TEST_F(LocalDbTest, MessagesWithoutAClientIdAreStoredWithAnEmptyOne) {
    // Others' messages from the server carry no client id at all.
    await(store().replaceMessages(7, {Message::fromJson(Json{{"id", 3}, {"body", "hi"}, {"created_at", stamp(3).toStdString()}}, 7)}));
    EXPECT_EQ(keysOf(await(store().messages(7))), QStringList{"m:3"});
    RawDb raw(path);
    EXPECT_EQ(raw.column(QStringLiteral("SELECT client_id FROM messages")), QVariantList{QString(QLatin1String(""))});
}

TEST_F(LocalDbTest, FailedReplaceLeavesThePreviousRows) {
    await(store().replaceMessages(7, {msg(1, stamp(1)), msg(2, stamp(2))}));
    // The third message repeats the key m:3, which the primary key refuses. The write fails as a
    // whole, so the old rows are still there and neither new message is.
    EXPECT_TRUE(isA<LocalDbError>(errorOf(store().replaceMessages(7, {msg(3, stamp(3)), msg(4, stamp(4)), msg(3, stamp(5))}))));
    EXPECT_EQ(keysOf(await(store().messages(7))), (QStringList{"m:1", "m:2"}));
    // The connection is usable after the rollback.
    await(store().replaceMessages(7, {msg(3, stamp(3))}));
    EXPECT_EQ(keysOf(await(store().messages(7))), QStringList{"m:3"});
}

// Messages are stricter than documents: a row that does not parse makes the whole read fail
// instead of being left out. The planted row omits outbox and client_id, which take their defaults
// from the schema.
TEST_F(LocalDbTest, AnUndecodableMessageRowFailsTheRead) {
    await(store().replaceMessages(7, {msg(1, stamp(1))}));
    {
        RawDb raw(path);
        raw.exec(QStringLiteral("INSERT INTO messages (conv, mkey, ts, json) VALUES (7, 'm:2', 'x', '{broken')"));
    }
    EXPECT_TRUE(isA<std::exception>(errorOf(store().messages(7))));
}

// A message is in the outbox if it is mine and its state is pending or failed. abc-6 fails the
// first condition, abc-3 the second and m:1 both. The remaining two come out by date across
// conversations: abc-2 from conversation 9 at second 2, then abc-5 from conversation 7 at second
// 5.
TEST_F(LocalDbTest, OutboxHoldsMyPendingAndFailedMessagesOfAllConversations) {
    await(store().replaceMessages(7, {msg(1, stamp(1)),
                                      msg(0, stamp(5), QStringLiteral("abc-5"), true, QStringLiteral("pending")),
                                      msg(0, stamp(6), QStringLiteral("abc-6"), false, QStringLiteral("failed"))}));
    await(store().replaceMessages(9, {msg(0, stamp(2), QStringLiteral("abc-2"), true, QStringLiteral("failed"), 9),
                                      msg(12, stamp(3), QStringLiteral("abc-3"), true, QStringLiteral("sent"), 9)}));
    QList<Message> out = await(store().outbox());
    EXPECT_EQ(keysOf(out), (QStringList{"c:abc-2", "c:abc-5"}));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].conversationId, 9);
}

// Deletion goes by client id across conversations but is limited to outbox rows. Without that
// limit, clearing a waiting message would also remove the copy the server accepted, here m:40.
TEST_F(LocalDbTest, DeleteByClientIdNeverTouchesSentRows) {
    // The same client id on a pending row and on the server's copy of it.
    await(store().replaceMessages(7, {msg(0, stamp(1), QStringLiteral("abc-1"), true, QStringLiteral("pending"))}));
    await(store().replaceMessages(8, {msg(40, stamp(1), QStringLiteral("abc-1"), true, QStringLiteral("sent"), 8)}));
    await(store().deleteByClientId(QStringLiteral("abc-1")));
    await(store().deleteByClientId(QStringLiteral("nobody"))); // absent: no error
    EXPECT_TRUE(await(store().messages(7)).isEmpty());
    EXPECT_EQ(keysOf(await(store().messages(8))), QStringList{"m:40"});
    EXPECT_TRUE(await(store().outbox()).isEmpty());
}

TEST_F(LocalDbTest, ClearAllEmptiesBothTablesAndKeepsTheSchema) {
    await(store().putKv(QStringLiteral("contacts"), Json::array({1})));
    await(store().replaceMessages(7, {msg(0, stamp(1), QStringLiteral("abc-1"), true, QStringLiteral("pending"))}));
    await(store().clearAll());
    EXPECT_FALSE(await(store().getKv(QStringLiteral("contacts"))).has_value());
    EXPECT_TRUE(await(store().outbox()).isEmpty());
    await(store().putKv(QStringLiteral("contacts"), Json::array({2})));
    RawDb raw(path);
    EXPECT_EQ(raw.column(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE sql IS NOT NULL")), QVariantList{4});
}

// ---------------------------------------------------------------- opening

TEST_F(LocalDbTest, CallersArrivingDuringTheFirstOpenShareIt) {
    const int opens = store().opensStartedForTesting();
    // Both start before either is awaited: the second finds the open under way.
    QCoro::Task<void> put = store().putKv(QStringLiteral("a"), Json(1));
    // QCoro tasks begin running when called, not when awaited, so by now the put has started the
    // open that this read and the db() call after it join.
    QCoro::Task<std::optional<Json>> get = store().getKv(QStringLiteral("b"));
    QCoro::Task<void> open = store().db();
    await(std::move(put));
    EXPECT_FALSE(await(std::move(get)).has_value());
    await(std::move(open));
    EXPECT_EQ(store().opensStartedForTesting(), opens + 1);
    await(store().db());
    EXPECT_EQ(store().opensStartedForTesting(), opens + 1);
}

// SQLite creates a missing file but not a missing directory, so the first write fails. The failure
// must not be remembered: the counter rises by 2, one for the failed open and one for the
// successful one, which the read shares.
TEST_F(LocalDbTest, AFailedOpenIsTriedAgainByTheNextCall) {
    const QString sub = dir.filePath(QStringLiteral("later"));
    LocalDb::setPathForTesting(QDir(sub).filePath(QStringLiteral("zelto.db")));
    const int opens = store().opensStartedForTesting();
    EXPECT_TRUE(isA<LocalDbError>(errorOf(store().putKv(QStringLiteral("a"), Json(1)))));
    ASSERT_TRUE(QDir().mkpath(sub));
    await(store().putKv(QStringLiteral("a"), Json(1)));
    EXPECT_EQ(await(store().getKv(QStringLiteral("a"))), Json(1));
    EXPECT_EQ(store().opensStartedForTesting(), opens + 2);
}

TEST_F(LocalDbTest, ReopeningTheFileFindsEverythingWritten) {
    await(store().putKv(QStringLiteral("events"), Json{{"n", 3}}));
    await(store().replaceMessages(7, {msg(0, stamp(1), QStringLiteral("abc-1"), true, QStringLiteral("failed")),
                                      msg(2, stamp(2))}));
    LocalDb::setPathForTesting(path); // the connection is gone; the next call opens the file again
    EXPECT_EQ(await(store().getKv(QStringLiteral("events"))), Json({{"n", 3}}));
    EXPECT_EQ(keysOf(await(store().messages(7))), (QStringList{"c:abc-1", "m:2"}));
    // The outbox mark has to survive too; without it the message would still be listed but no
    // longer count as waiting.
    EXPECT_EQ(keysOf(await(store().outbox())), QStringList{"c:abc-1"});
}

TEST_F(LocalDbTest, AnUnreadableFileIsSetAsideAndAFreshOneStarts) {
    struct Case {
        const char *name;
        std::function<void(const QString &)> plant;
    };
    const Case cases[] = {
        {"not a database",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, 'x'));
         }},
        {"another program's database",
         [](const QString &p) {
             RawDb raw(p);
             // A valid database, which SQLite opens without complaint, so the store has to look at
             // what it contains to tell that it is not its own.
             raw.exec(QStringLiteral("CREATE TABLE other (a)"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        const QString p = d.filePath(QStringLiteral("zelto.db"));
        c.plant(p);
        // Read before the store sees the file, since the copy set aside is compared with these
        // bytes.
        const QByteArray planted = [&] {
            QFile f(p);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        LocalDb::setPathForTesting(p);
        await(store().putKv(QStringLiteral("a"), Json(1)));
        EXPECT_EQ(await(store().getKv(QStringLiteral("a"))), Json(1));
        QFile aside(p + QStringLiteral(".corrupt"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), planted);
        // Points the store away before d goes out of scope and deletes the directory under it.
        LocalDb::setPathForTesting(path);
    }
}

// ---------------------------------------------------------------- single outbox rows

QList<Message> bulk(qint64 conv, int n = LocalDb::kMaxMessagesPerConversation) {
    // Builds a full list by default. Ids start at conv * 1000, so conversation 8 gets 8000 to 8249
    // and the lists of different conversations share no id; the long bodies make the list heavy to
    // write and spread it over many pages.
    QList<Message> list;
    for (int i = 0; i < n; ++i) {
        list << Message::fromJson(Json{{"id", conv * 1000 + i},
                                       {"conversation_id", conv},
                                       {"body", QString(400, QLatin1Char('x')).append(QString::number(i)).toStdString()},
                                       {"created_at", stamp(i).toStdString()}});
    }
    return list;
}

TEST_F(LocalDbTest, AnOutboxWriteQueuedBehindALargeListWriteCompletesAndIsOnDisk) {
    struct Case {
        const char *name;
        bool listWriteFails;
    };
    for (const Case c : {Case{"the list write succeeds", false}, Case{"the list write fails", true}}) {
        SCOPED_TRACE(c.name);
        await(store().clearAll());
        QList<Message> list = bulk(8);
        // Indexes 100 and 249 now both have the key m:8100, which the primary key refuses within
        // one conversation.
        if (c.listWriteFails) list[249] = list[100]; // a repeated key rolls the whole list back
        std::exception_ptr listError;
        // Started without being awaited, so that the outbox write has something to queue behind.
        QCoro::Task<void> listWrite = catching(store().replaceMessages(8, list), &listError);
        bool written = false;
        QCoro::Task<void> outboxWrite =
            resumedInto(store().putOutboxMessage(7, msg(0, stamp(5), QStringLiteral("abc-1"), true, QStringLiteral("pending"))),
                        &written);
        // Awaited before the list write on purpose: it has to complete by itself, whether the
        // write ahead of it commits or rolls back.
        await(std::move(outboxWrite));
        EXPECT_TRUE(written);
        await(std::move(listWrite));
        EXPECT_EQ(bool(listError), c.listWriteFails);

        await(store().close());
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal"))); // closed: everything is in the file itself
        // Created after the check above, since reading a WAL database through a new connection can
        // bring the -wal file back.
        RawDb raw(path);
        EXPECT_EQ(raw.column(QStringLiteral("SELECT mkey || ' ' || outbox || ' ' || client_id FROM messages WHERE conv = 7")),
                  QVariantList{QStringLiteral("c:abc-1 1 abc-1")});
        EXPECT_EQ(raw.column(QStringLiteral("SELECT count(*) FROM messages WHERE conv = 8")),
                  QVariantList{c.listWriteFails ? 0 : 250});
    }
}

// A list write replaces the sent rows of its conversation, but an outbox row gives way only to a
// message in the list with the same client id. A message queued while an older list was on its way
// is therefore not lost.
TEST_F(LocalDbTest, ListWritesKeepTheOutboxRowsTheyDoNotHold) {
    await(store().putOutboxMessage(7, msg(0, stamp(5), QStringLiteral("abc-1"), true, QStringLiteral("pending"))));
    await(store().putOutboxMessage(7, msg(0, stamp(6), QStringLiteral("abc-2"), true, QStringLiteral("pending"))));
    await(store().putOutboxMessage(9, msg(0, stamp(7), QStringLiteral("abc-9"), true, QStringLiteral("failed"), 9)));

    // A list written before the outbox rows were: they stay.
    await(store().replaceMessages(7, {msg(1, stamp(1)), msg(2, stamp(2))}));
    EXPECT_EQ(keysOf(await(store().messages(7))), (QStringList{"m:1", "m:2", "c:abc-1", "c:abc-2"}));

    // A list holding them: abc-1 accepted under its server id, abc-2 failed.
    await(store().replaceMessages(7, {msg(1, stamp(1)), msg(40, stamp(5), QStringLiteral("abc-1"), true),
                                      msg(0, stamp(6), QStringLiteral("abc-2"), true, QStringLiteral("failed"))}));
    QList<Message> rows = await(store().messages(7));
    // m:40 replaced the row c:abc-1 although the keys differ; matching by key alone would have
    // left both.
    EXPECT_EQ(keysOf(rows), (QStringList{"m:1", "m:40", "c:abc-2"}));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[2].isFailed());
    EXPECT_EQ(keysOf(await(store().outbox())), (QStringList{"c:abc-2", "c:abc-9"}));

    // Emptying the list drops what was sent and keeps what still waits.
    await(store().replaceMessages(7, {}));
    EXPECT_EQ(keysOf(await(store().messages(7))), QStringList{"c:abc-2"});
    // A list holding it as sent, still without a server id, takes it out of the outbox.
    await(store().replaceMessages(7, {msg(0, stamp(6), QStringLiteral("abc-2"), true, QStringLiteral("sent"))}));
    // The key is the same as before, but the state sent clears the outbox flag. abc-9 belongs to
    // conversation 9, which these list writes do not touch.
    EXPECT_EQ(keysOf(await(store().outbox())), QStringList{"c:abc-9"});
    EXPECT_EQ(keysOf(await(store().messages(7))), QStringList{"c:abc-2"});
}

TEST_F(LocalDbTest, TheOutboxKeepsOneRowPerClientIdAndOnlyMyWaitingMessages) {
    await(store().putOutboxMessage(7, msg(0, stamp(5), QStringLiteral("abc-1"), true, QStringLiteral("pending"))));
    // The same message again, now failed, then under a server id: still one row, the latest copy.
    await(store().putOutboxMessage(7, msg(0, stamp(5), QStringLiteral("abc-1"), true, QStringLiteral("failed"))));
    // The id gives the message a new key, m:55 in place of c:abc-1, so the primary key does not
    // catch the repeat; the old row has to be found by its client id.
    await(store().putOutboxMessage(7, msg(55, stamp(5), QStringLiteral("abc-1"), true, QStringLiteral("failed"))));
    QList<Message> out = await(store().outbox());
    EXPECT_EQ(keysOf(out), QStringList{"m:55"});
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].isFailed());

    struct Case {
        const char *name;
        Message message;
    };
    // Each message breaks one condition for an outbox row and meets the others: it must be
    // waiting, be mine and have a client id, by which it is later replaced or deleted.
    const Case refused[] = {
        {"already sent", msg(0, stamp(6), QStringLiteral("abc-2"), true, QStringLiteral("sent"))},
        {"someone else's", msg(0, stamp(6), QStringLiteral("abc-3"), false, QStringLiteral("pending"))},
        {"without a client id", msg(0, stamp(6), QString(), true, QStringLiteral("pending"))},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(isA<LocalDbError>(errorOf(store().putOutboxMessage(7, c.message))));
    }
    EXPECT_EQ(keysOf(await(store().outbox())), QStringList{"m:55"});
    await(store().deleteByClientId(QStringLiteral("abc-1")));
    EXPECT_TRUE(await(store().outbox()).isEmpty());
}

// ---------------------------------------------------------------- rewriting a list

// Every row of one conversation in the order it was inserted, all columns.
QVariantList tableRows(const QString &file, qint64 conv) {
    // The columns are joined because RawDb returns a single one. typeof(json) is included since a
    // BLOB and a TEXT with the same bytes would look alike once joined. Sorting by rowid makes the
    // order of insertion part of the comparison.
    RawDb raw(file);
    return raw.column(QStringLiteral("SELECT mkey || '|' || ts || '|' || outbox || '|' || client_id || '|' || typeof(json) || "
                                     "'|' || json FROM messages WHERE conv = ? ORDER BY rowid"),
                      {conv});
}

// Each case performs its writes in one file, then writes the last list alone into another, and the
// two tables are compared as text. Any shortcut replaceMessages takes for unchanged rows must
// therefore end in the same rows, in the same insertion order, as a plain write into an empty
// table.
TEST_F(LocalDbTest, ARewrittenListLeavesTheRowsOfWritingItAfresh) {
    // A conversation with sent rows, my waiting ones (one under a client id
    // with non-ASCII text) and an undated one: long enough for the lists
    // let go to be freed aside.
    constexpr int kSent = 80;
    // Indexes 0 to 79 hold the sent messages 1 to 80, index 80 the pending one and index 81 the
    // undated failed one; the edits below rely on these places.
    QList<Message> base;
    for (int i = 1; i <= kSent; ++i) base << msg(i, stamp(i));
    base << msg(0, stamp(kSent + 1), QStringLiteral("abc-ü-1"), true, QStringLiteral("pending"))
         << msg(0, QString(), QStringLiteral("abc-2"), true, QStringLiteral("failed"));
    const auto edited = [](QList<Message> l, qsizetype at, const QString &body) {
        l[at] = l[at].copyWith({.body = body});
        return l;
    };
    const auto without = [](QList<Message> l, qsizetype at) {
        l.remove(at);
        return l;
    };
    const auto with = [](QList<Message> l, qsizetype at, const Message &m) {
        l.insert(at, m);
        return l;
    };
    QList<Message> swapped = base;
    swapped.swapItemsAt(3, 4);
    // Without message 1, ids 2 to 80 lie at indexes 0 to 78, so index 79 is just behind the last
    // sent message and before the waiting ones; message 90 goes there.
    QList<Message> shifted = without(base, 0);
    shifted.insert(kSent - 1, msg(kSent + 10, stamp(kSent)));
    QList<Message> accepted = base; // the waiting message came back under its server id
    accepted[kSent] = msg(kSent + 40, stamp(kSent + 1), QStringLiteral("abc-ü-1"), true);

    struct Case {
        const char *name;
        QList<QList<Message>> writes; // for conversation 7, in turn; the last one counts
        // Writes conversations 20 to 25 after each write to conversation 7, the last included.
        bool otherConversationsBetween = false;
    };
    // Every final list keeps both waiting messages. A case that dropped one would not match,
    // because its row would stay in the rewritten table while the fresh one lacked it. The first
    // two cases differ in storage: base passed twice shares its data, the copy built from
    // iterators does not.
    const Case cases[] = {
        {"the same list again", {base, base}},
        {"a copy of it", {base, QList<Message>(base.cbegin(), base.cend())}},
        {"the newest edited", {base, edited(base, kSent + 1, QStringLiteral("edited"))}},
        {"one in the middle edited", {base, edited(base, 5, QStringLiteral("edited"))}},
        {"the oldest dropped and a new one", {base, shifted}},
        {"one added in the middle", {base, with(base, 6, msg(kSent + 50, stamp(6)))}},
        {"one removed in the middle, then one edited after it", {base, without(base, 4), edited(without(base, 4), 8, QStringLiteral("e"))}},
        {"two swapped", {base, swapped}},
        {"reversed", {base, QList<Message>(base.crbegin(), base.crend())}},
        {"the same key with changed records, shifted", {base, with(edited(base, 7, QStringLiteral("e")), 0, msg(kSent + 60, stamp(0)))}},
        {"a waiting one accepted", {base, accepted}},
        {"emptied, then written again", {base, {}, base}},
        {"written after other conversations' writes pushed it out", {base, edited(base, 2, QStringLiteral("e"))}, true},
    };
    const QString fresh = dir.filePath(QStringLiteral("fresh.db"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LocalDb::setPathForTesting(path);
        await(store().clearAll());
        for (const QList<Message> &list : c.writes) {
            await(store().replaceMessages(7, list));
            if (c.otherConversationsBetween)
                for (qint64 other = 20; other < 26; ++other)
                    await(store().replaceMessages(other, {msg(other * 100, stamp(1), {}, false, QStringLiteral("sent"), other)}));
        }
        const QVariantList rewritten = tableRows(path, 7);

        // The comparison file is kept from case to case, so it has to be cleared as well.
        LocalDb::setPathForTesting(fresh);
        await(store().clearAll());
        await(store().replaceMessages(7, c.writes.last()));
        EXPECT_EQ(rewritten, tableRows(fresh, 7));
        ASSERT_EQ(rewritten.size(), c.writes.last().size());

        // Read back after a reopen: the records that were written.
        LocalDb::setPathForTesting(path);
        QList<Message> back = await(store().messages(7));
        // messages() returns rows by date while the lists may be swapped or reversed, so both
        // sides are sorted before comparing.
        QStringList bodies, expected;
        for (const Message &m : back) bodies << m.key() + QLatin1Char(' ') + m.body;
        for (const Message &m : c.writes.last()) expected << m.key() + QLatin1Char(' ') + m.body;
        std::sort(expected.begin(), expected.end());
        std::sort(bodies.begin(), bodies.end());
        EXPECT_EQ(bodies, expected);
    }
}

// ---------------------------------------------------------------- closing and quitting

TEST_F(LocalDbTest, CloseFinishesTheOperationsUnderWayAndTheNextCallOpensAgain) {
    const int opens = store().opensStartedForTesting();
    // Both start before the file is open; close arrives while they wait for it.
    bool putResumed = false, listResumed = false;
    // The flags are set by coroutines awaiting the writes, so they show that close returned after
    // those had run on, not merely after the database work ended.
    QCoro::Task<void> put = resumedInto(store().putKv(QStringLiteral("events"), Json{{"n", 1}}), &putResumed);
    QCoro::Task<void> list = resumedInto(
        store().replaceMessages(7, {msg(0, stamp(1), QStringLiteral("abc-1"), true, QStringLiteral("pending")), msg(2, stamp(2))}),
        &listResumed);
    await(store().close());
    EXPECT_TRUE(putResumed);
    EXPECT_TRUE(listResumed);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    {
        RawDb raw(path);
        EXPECT_EQ(raw.column(QStringLiteral("SELECT v FROM kv WHERE k = 'events'")), QVariantList{QStringLiteral("{\"n\":1}")});
        EXPECT_EQ(raw.column(QStringLiteral("SELECT mkey FROM messages ORDER BY ts")),
                  (QVariantList{QStringLiteral("c:abc-1"), QStringLiteral("m:2")}));
    }
    await(std::move(put));
    await(std::move(list));
    await(store().close()); // nothing open: returns

    EXPECT_EQ(await(store().getKv(QStringLiteral("events"))), Json({{"n", 1}}));
    // One open for the two writes together and one for the read after closing; closing with
    // nothing open adds none.
    EXPECT_EQ(store().opensStartedForTesting(), opens + 2);
}

// The drain's time limit runs on the installed clock. The fake one lets the bound pass in an
// instant, while a raw connection holding the write lock keeps the store's write from finishing
// first.
TEST_F(LocalDbTest, TheQuitDrainGivesUpAfterItsBound) {
    framework::FakeClock clock;
    framework::Clock::install(&clock);
    // Opened beforehand, so that the lock taken next holds up the write and not the open.
    await(store().db());
    {
        RawDb raw(path);
        raw.exec(QStringLiteral("BEGIN EXCLUSIVE")); // the store's write waits for this lock
        // The outcome of this write is left open: it may succeed once the lock is gone or fail
        // from waiting too long, so the value is checked below only if no error was caught.
        std::exception_ptr putError;
        QCoro::Task<void> put = catching(store().putKv(QStringLiteral("a"), Json(1)), &putError);
        // Runs inside the drain's own event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&clock] { clock.advance(LocalDb::kShutdownDrainBound); }, Qt::QueuedConnection);
        // The advance was posted to the event queue first, so it is delivered once the drain's
        // loop runs. False means the bound passed with work still under way.
        EXPECT_FALSE(LocalDb::drainForShutdown());
        raw.exec(QStringLiteral("COMMIT"));
        await(std::move(put));
        await(store().close()); // the close the drain left behind, shared
        if (!putError) {
            EXPECT_EQ(await(store().getKv(QStringLiteral("a"))), Json(1));
        }
    }
    // Nothing under way: the drain closes at once.
    await(store().putKv(QStringLiteral("b"), Json(2)));
    EXPECT_TRUE(LocalDb::drainForShutdown());
    // No timer may be left on the fake clock, which is a local object and is uninstalled before it
    // goes out of scope.
    EXPECT_EQ(clock.pendingCount(), 0u);
    framework::Clock::install(nullptr);
    EXPECT_EQ(await(store().getKv(QStringLiteral("b"))), Json(2));
}

const char *const kQuitChildFile = "ZELTO_LOCAL_DB_QUIT_CHILD_FILE";

// The child of the test below: starts two writes, quits the application and
// exits the way the program does.
TEST(LocalDbQuitChild, WritesThenQuits) {
    const QString file = qEnvironmentVariable(kQuitChildFile);
    // In a normal run of the test binary the variable is unset, so this test reports itself
    // skipped before it touches the store.
    if (file.isEmpty()) GTEST_SKIP() << "run by WritesStartedJustBeforeQuitAreThereAfterARestart";
    LocalDb::setPathForTesting(file);
    LocalDb::installShutdownDrain();
    // Detached: nothing here awaits the writes, so seeing them finished is left to the drain
    // installed above.
    framework::detach(LocalDb::I().putKv(QStringLiteral("events"), Json{{"n", 1}}));
    framework::detach(LocalDb::I().replaceMessages(
        7, {msg(0, stamp(1), QStringLiteral("abc-1"), true, QStringLiteral("pending")), msg(2, stamp(2))}));
    // Posted and not called directly, because quit has no effect before the event loop runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec();
}

// The parent has set the path but not opened the file, so the child has it to itself. A skipped
// gtest run also exits with 0; the reads at the end are what prove that the child wrote.
TEST_F(LocalDbTest, WritesStartedJustBeforeQuitAreThereAfterARestart) {
    const testing_support::ChildRun child = testing_support::runTestChild(
        QStringLiteral("LocalDbQuitChild.WritesThenQuits"), {{QString::fromLatin1(kQuitChildFile), path}});
    ASSERT_TRUE(child.finished) << child.log.toStdString();
    ASSERT_EQ(child.exitCode, 0) << child.log.toStdString();

    EXPECT_EQ(await(store().getKv(QStringLiteral("events"))), Json({{"n", 1}}));
    EXPECT_EQ(keysOf(await(store().messages(7))), (QStringList{"c:abc-1", "m:2"}));
}

// ---------------------------------------------------------------- damage found after the open

// Fills `file` through the store: outbox rows first (conversation 7) and last
// (conversation 9), between them enough rows of other conversations for the
// table to span a few hundred pages; then overwrites the pages from `from` to
// `to` (fractions of the file; page 1, the schema, stays) and the root pages
// of the indexes named in `indexes`. Returns the bytes.
QByteArray plantDamagedStore(const QString &file, double from, double to, const QStringList &indexes = {}) {
    LocalDb &store = LocalDb::I();
    LocalDb::setPathForTesting(file);
    await(store.replaceMessages(7, {msg(1, stamp(1)), msg(0, stamp(2), QStringLiteral("abc-1"), true, QStringLiteral("pending")),
                                    msg(0, stamp(3), QStringLiteral("abc-2"), true, QStringLiteral("failed"))}));
    for (qint64 conv = 100; conv < 108; ++conv) await(store.replaceMessages(conv, bulk(conv)));
    await(store.putKv(QStringLiteral("workspace_payload"), Json{{"ok", true}}));
    await(store.replaceMessages(9, {msg(0, stamp(4), QStringLiteral("abc-9"), true, QStringLiteral("pending"), 9)}));
    LocalDb::setPathForTesting(file); // closed: the journal is folded into the file
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    QList<qsizetype> roots;
    // Root pages are looked up while the file is still whole, and the raw connection ends with
    // this block, before the bytes are read.
    if (!indexes.isEmpty()) {
        RawDb raw(file);
        for (const QString &name : indexes) {
            const QVariantList root = raw.column(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {name});
            EXPECT_EQ(root.size(), 1) << name.toStdString();
            if (!root.isEmpty()) roots << root[0].toLongLong();
        }
    }

    QByteArray bytes = contentsOf(file);
    // The SQLite header stores the page size as two bytes at offset 16, high byte first: 0x10 0x00
    // gives 16 * 256 + 0 = 4096.
    const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    const qsizetype pages = bytes.size() / pageSize;
    EXPECT_GT(pages, 200);
    // Offsets count from 0 here, so the minimum of 1 spares page 1 even when from is 0. With 400
    // pages, 0.35 and 0.65 give offsets 140 up to but not including 260, that is pages 141 to 260.
    const qsizetype first = std::max<qsizetype>(1, qsizetype(double(pages) * from));
    const qsizetype last = qsizetype(double(pages) * to);
    quint32 x = 0x9e3779b9u;
    // The byte sequence starts from a fixed value, so a failure can be repeated. x carries on
    // between calls, which gives the root pages other bytes than the stretch.
    auto garble = [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            x = x * 1664525u + 1013904223u;
            bytes[i] = char(x >> 24);
        }
    };
    garble(first * pageSize, last * pageSize);
    for (qsizetype root : roots) garble((root - 1) * pageSize, root * pageSize); // pages count from 1
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return bytes;
}

// Opening succeeds because page 1 is whole, so the damage comes to light in the middle of an
// ordinary call. That call must not fail: the file is set aside and the call runs again on a fresh
// one.
TEST_F(LocalDbTest, DamageFoundByAnyCallSetsTheFileAsideAndEveryLaterCallWorks) {
    struct Case {
        const char *name;
        std::function<void(LocalDb &)> firstCall; // retried on the fresh file, so it succeeds
    };
    // Covers reads, writes and a delete, since any of them may be the first to meet the damage.
    // The reads expect empty answers: with all pages after the first overwritten, there is nothing
    // to carry over.
    const Case cases[] = {
        {"a document read", [](LocalDb &db) { EXPECT_FALSE(await(db.getKv(QStringLiteral("workspace_payload"))).has_value()); }},
        {"a message read", [](LocalDb &db) { EXPECT_TRUE(await(db.messages(100)).isEmpty()); }},
        {"the outbox read", [](LocalDb &db) { EXPECT_TRUE(await(db.outbox()).isEmpty()); }},
        {"a document write", [](LocalDb &db) { await(db.putKv(QStringLiteral("tasks"), Json::array({1}))); }},
        {"a list write", [](LocalDb &db) { await(db.replaceMessages(100, {msg(5, stamp(5), {}, false, QStringLiteral("sent"), 100)})); }},
        {"an outbox write",
         [](LocalDb &db) { await(db.putOutboxMessage(7, msg(0, stamp(8), QStringLiteral("abc-8"), true, QStringLiteral("pending")))); }},
        {"an outbox delete", [](LocalDb &db) { await(db.deleteByClientId(QStringLiteral("abc-1"))); }},
    };
    // Every page after the first: the file opens, and nothing else in it can be read.
    const QByteArray damaged = plantDamagedStore(dir.filePath(QStringLiteral("planted.db")), 0.0, 1.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        const QString p = d.filePath(QStringLiteral("zelto.db"));
        {
            // A separate block, so that the bytes are written out and the file closed before the
            // store opens it.
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        LocalDb::setPathForTesting(p);
        c.firstCall(store());

        EXPECT_EQ(contentsOf(p + QStringLiteral(".corrupt")), damaged);
        await(store().putKv(QStringLiteral("contacts"), Json::array({2})));
        await(store().replaceMessages(101, {msg(6, stamp(6), {}, false, QStringLiteral("sent"), 101)}));
        LocalDb::setPathForTesting(p);
        EXPECT_EQ(await(store().getKv(QStringLiteral("contacts"))), Json::array({2}));
        EXPECT_EQ(keysOf(await(store().messages(101))), QStringList{"m:6"});
        // A second copy would mean that the fresh file had been set aside in turn.
        EXPECT_FALSE(QFile::exists(p + QStringLiteral(".corrupt.2")));
        LocalDb::setPathForTesting(path);
    }
}

TEST_F(LocalDbTest, TheReadableOutboxRowsOfADamagedFileMoveToTheFreshOne) {
    struct Case {
        const char *name;
        QStringList indexes; // damaged besides the stretch of pages
    };
    const Case cases[] = {
        {"a stretch of pages in the middle", {}},
        // The outbox index is gone: the rows before the stretch and after it
        // are found by reading the table from either end.
        {"that stretch and the outbox index", {QStringLiteral("idx_msg_outbox")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        const QString p = d.filePath(QStringLiteral("zelto.db"));
        // Leaves the store pointed at p with its connection closed, so the first read below opens
        // the damaged file. The stretch from 35 to 65 percent lies between the outbox rows of
        // conversation 7, written first, and that of conversation 9, written last.
        const QByteArray damaged = plantDamagedStore(p, 0.35, 0.65, c.indexes);
        // Some of these conversations lie in the damaged stretch; the first read
        // that meets it replaces the file, and each read answers (from the fresh file).
        for (qint64 conv = 100; conv < 108; ++conv) {
            // A plain await would not return if the read threw; errorOf does, and lets the failure
            // name the conversation.
            std::exception_ptr error = errorOf(store().messages(conv));
            EXPECT_FALSE(error) << conv << ": " << framework::describeError(error).toStdString();
        }
        EXPECT_EQ(contentsOf(p + QStringLiteral(".corrupt")), damaged);

        QList<Message> out = await(store().outbox());
        // The three come back by date, at seconds 2, 3 and 4, whichever end of the table they were
        // found from.
        EXPECT_EQ(keysOf(out), (QStringList{"c:abc-1", "c:abc-2", "c:abc-9"}));
        ASSERT_EQ(out.size(), 3);
        EXPECT_EQ(out[0].conversationId, 7);
        EXPECT_TRUE(out[1].isFailed());
        EXPECT_EQ(out[2].conversationId, 9);
        EXPECT_EQ(keysOf(await(store().messages(7))), (QStringList{"c:abc-1", "c:abc-2"})); // the sent row was cache
        // The document is gone as well: what moves to the fresh file is the outbox.
        EXPECT_FALSE(await(store().getKv(QStringLiteral("workspace_payload"))).has_value());

        LocalDb::setPathForTesting(p); // kept across a restart
        EXPECT_EQ(keysOf(await(store().outbox())), (QStringList{"c:abc-1", "c:abc-2", "c:abc-9"}));
        LocalDb::setPathForTesting(path);
    }
}

// ---------------------------------------------------------------- file modes

#ifdef Q_OS_UNIX
int modeOf(const QString &file) {
    // Returns -1 if the file cannot be examined, a value no mode can equal, so a missing file
    // fails the comparison. The mask drops the file type and keeps the permission bits: 0100600 &
    // 07777 = 0600.
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

TEST_F(LocalDbTest, TheFileItsJournalsAndTheCopiesSetAsideAreTheOwnersOnly) {
    // The mask applies to the whole process, so the old value is kept and put back at the end.
    const mode_t previous = ::umask(022); // the usual mask, which leaves files readable by all
    await(store().putKv(QStringLiteral("a"), Json(1)));
    // The empty suffix stands for the database itself. The two journals exist while the store's
    // connection is open, so they are checked before the path changes.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600);
    }

    // Files left by an older build, readable by all: narrowed when opened, also when set aside.
    struct Case {
        const char *name;
        std::function<void(const QString &)> plant;
        const char *aside;
    };
    const Case cases[] = {
        {"a database", [](const QString &p) { RawDb(p).exec(QStringLiteral("CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT NOT NULL)")); }, nullptr},
        {"not a database",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, 'x'));
         },
         ".corrupt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        const QString p = d.filePath(QStringLiteral("zelto.db"));
        c.plant(p);
        // Confirms the starting point: 0666 less the mask 022 is 0644. With a file that was narrow
        // from the start, the checks below would prove nothing.
        ASSERT_EQ(modeOf(p), 0644);
        LocalDb::setPathForTesting(p);
        await(store().putKv(QStringLiteral("a"), Json(1)));
        EXPECT_EQ(modeOf(p), 0600);
        EXPECT_EQ(modeOf(p + QStringLiteral("-wal")), 0600);
        // The copy set aside holds what the file held, so it must be just as closed to other
        // users.
        if (c.aside) {
            EXPECT_EQ(modeOf(p + QLatin1String(c.aside)), 0600);
        }
        LocalDb::setPathForTesting(path);
    }
    ::umask(previous);
}
#endif

} // namespace
