#include "zelto/core/db.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>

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
    explicit RawDb(const QString &path) {
        static std::atomic<int> n{0};
        name_ = QStringLiteral("local-db-test-%1").arg(++n);
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        d.setDatabaseName(path);
        EXPECT_TRUE(d.open()) << d.lastError().text().toStdString();
    }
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
        QVariantList out;
        while (q.next()) out << q.value(0);
        return out;
    }
    void exec(const QString &sql, const QVariantList &args = {}) { column(sql, args); }

private:
    QString name_;
};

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

template <typename T>
std::exception_ptr errorOf(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    await(catching(std::move(task), &error));
    return error;
}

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

QString stamp(int i) { return QStringLiteral("2026-01-15 10:%1:%2").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')); }

class LocalDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("zelto.db"));
        LocalDb::setPathForTesting(path);
    }
    void TearDown() override { LocalDb::setPathForTesting(QString()); }

    LocalDb &store() { return LocalDb::I(); }

    QTemporaryDir dir;
    QString path;
};

// ---------------------------------------------------------------- schema

TEST_F(LocalDbTest, NewFileHasExactlyTheSchemaStatementsInOrder) {
    await(store().db());
    RawDb raw(path);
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

    QMap<QString, Json> many = await(store().getMany({QStringLiteral("tasks"), QStringLiteral("absent"),
                                                      QStringLiteral("workspace_payload")}));
    EXPECT_EQ(many.keys(), (QStringList{QStringLiteral("tasks"), QStringLiteral("workspace_payload")}));

    await(store().deleteKv(QStringLiteral("tasks")));
    await(store().deleteKv(QStringLiteral("tasks"))); // absent: no error
    EXPECT_FALSE(await(store().getKv(QStringLiteral("tasks"))).has_value());
}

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
        raw.exec(QStringLiteral("INSERT INTO kv (k, v) VALUES (?, ?)"), {QStringLiteral("blob"), QByteArray("[1]")});
    }
    EXPECT_FALSE(await(store().getKv(QStringLiteral("broken"))).has_value());
    QMap<QString, Json> many =
        await(store().getMany({QStringLiteral("good"), QStringLiteral("broken"), QStringLiteral("blob")}));
    EXPECT_EQ(many.keys(), QStringList{QStringLiteral("good")});
}

TEST_F(LocalDbTest, GetManyWithNoKeysDoesNotOpenTheFile) {
    const int opens = store().opensStartedForTesting();
    EXPECT_TRUE(await(store().getMany({})).isEmpty());
    EXPECT_EQ(store().opensStartedForTesting(), opens);
    EXPECT_FALSE(QFile::exists(path));
}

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

TEST_F(LocalDbTest, FailedReplaceLeavesThePreviousRows) {
    await(store().replaceMessages(7, {msg(1, stamp(1)), msg(2, stamp(2))}));
    EXPECT_TRUE(isA<LocalDbError>(errorOf(store().replaceMessages(7, {msg(3, stamp(3)), msg(4, stamp(4)), msg(3, stamp(5))}))));
    EXPECT_EQ(keysOf(await(store().messages(7))), (QStringList{"m:1", "m:2"}));
    // The connection is usable after the rollback.
    await(store().replaceMessages(7, {msg(3, stamp(3))}));
    EXPECT_EQ(keysOf(await(store().messages(7))), QStringList{"m:3"});
}

TEST_F(LocalDbTest, AnUndecodableMessageRowFailsTheRead) {
    await(store().replaceMessages(7, {msg(1, stamp(1))}));
    {
        RawDb raw(path);
        raw.exec(QStringLiteral("INSERT INTO messages (conv, mkey, ts, json) VALUES (7, 'm:2', 'x', '{broken')"));
    }
    EXPECT_TRUE(isA<std::exception>(errorOf(store().messages(7))));
}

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
    QCoro::Task<std::optional<Json>> get = store().getKv(QStringLiteral("b"));
    QCoro::Task<void> open = store().db();
    await(std::move(put));
    EXPECT_FALSE(await(std::move(get)).has_value());
    await(std::move(open));
    EXPECT_EQ(store().opensStartedForTesting(), opens + 1);
    await(store().db());
    EXPECT_EQ(store().opensStartedForTesting(), opens + 1);
}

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
             raw.exec(QStringLiteral("CREATE TABLE other (a)"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir d;
        const QString p = d.filePath(QStringLiteral("zelto.db"));
        c.plant(p);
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
        LocalDb::setPathForTesting(path);
    }
}

} // namespace
