// Writing one conversation's 250 cached messages through LocalDb, against the
// floor: the same rows inserted with a bare prepared statement of the SQLite
// C API in one transaction, on a file with the same schema and settings.
// The figure is the usual write: the list of the last write, copied, with its
// newest message changed. A second figure writes records that all differ from
// the last write (every row is encoded again). The ratios are printed at the
// end.

#include "zelto/core/db.h"

#include "bench/bench_floor.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using zelto::Json;
using zelto::LocalDb;
using zelto::Message;

namespace {

constexpr int kRows = LocalDb::kMaxMessagesPerConversation;
constexpr qint64 kConv = 7;

QTemporaryDir &scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Messages shaped like a busy group conversation: text, a sender, reads,
// a reaction, every few an attachment, the last ones still in the outbox.
QList<Message> conversation(const std::string &variant = {}) {
    QList<Message> list;
    for (int i = 0; i < kRows; ++i) {
        const bool pending = i >= kRows - 3;
        Json m = {
            {"id", pending ? 0 : 100000 + i},
            {"conversation_id", kConv},
            {"sender_id", 40 + i % 5},
            {"sender_name", "Sato Hanako"},
            {"sender_avatar_url", "https://chat.example.test/avatars/4" + std::to_string(i % 5) + ".png"},
            {"body", "Meeting notes for the quarterly review, item " + std::to_string(i) +
                         ": please check the attached figures before Thursday." + variant},
            {"created_at", "2026-01-15 10:" + std::to_string(10 + i / 60) + ":" + std::to_string(10 + i % 50)},
            {"is_mine", i % 4 == 0 || pending},
            {"reads", Json::array({{{"user_id", 41}, {"name", "Ito"}, {"read_at", "2026-01-15 11:00:00"}}})},
            {"reactions", Json::array({{{"emoji", "👍"}, {"count", 2}, {"user_ids", {41, 42}}}})},
            {"client_msg_id", "abc-" + std::to_string(0x18d2f3a4b5c6d7LL + i) + "-0123456789abcdef"},
            {"_send_state", pending ? "pending" : "sent"},
        };
        if (i % 7 == 0) {
            m["attachment_url"] = "https://chat.example.test/files/" + std::to_string(i) + ".jpg";
            m["attachment_name"] = "photo-" + std::to_string(i) + ".jpg";
            m["attachment_mime"] = "image/jpeg";
            m["attachment_size_bytes"] = 183422 + i;
        }
        list << Message::fromJson(m, kConv);
    }
    return list;
}

void BM_LocalDbReplaceMessages(benchmark::State &state) {
    const QList<Message> list = conversation();
    LocalDb::setPathForTesting(QDir(scratch().path()).filePath(QStringLiteral("zelto.db")));
    QCoro::waitFor(LocalDb::I().db());
    QCoro::waitFor(LocalDb::I().replaceMessages(kConv, list));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A list of its own (as the engine makes one for each change) whose
        // newest message changed since the last write.
        QList<Message> next(list.cbegin(), list.cend());
        next.last() = next.last().copyWith({.body = QStringLiteral("edited %1").arg(++round)});
        state.ResumeTiming();
        QCoro::waitFor(LocalDb::I().replaceMessages(kConv, std::move(next)));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    LocalDb::setPathForTesting(QString());
}
BENCHMARK(BM_LocalDbReplaceMessages)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every record differs from the last write: two lists that differ in every
// body, written in turn.
void BM_LocalDbReplaceAllChanged(benchmark::State &state) {
    const QList<Message> lists[] = {conversation(" (a)"), conversation(" (b)")};
    LocalDb::setPathForTesting(QDir(scratch().path()).filePath(QStringLiteral("zelto-changed.db")));
    QCoro::waitFor(LocalDb::I().db());
    int round = 0;
    for (auto _ : state) QCoro::waitFor(LocalDb::I().replaceMessages(kConv, lists[++round % 2]));
    state.SetItemsProcessed(state.iterations() * kRows);
    LocalDb::setPathForTesting(QString());
}
BENCHMARK(BM_LocalDbReplaceAllChanged)->Unit(benchmark::kMicrosecond)->UseRealTime();

void check(int rc, sqlite3 *db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

void BM_SqliteFloorReplaceRows(benchmark::State &state) {
    struct Row {
        std::string mkey, ts, clientId, json;
        int outbox;
    };
    std::vector<Row> rows;
    for (const Message &m : conversation())
        rows.push_back({m.key().toStdString(), m.createdAt.toStdString(), m.clientMsgId.toStdString(),
                        m.encodeUtf8(), m.inOutbox() ? 1 : 0});

    const std::string path = QDir(scratch().path()).filePath(QStringLiteral("floor.db")).toStdString();
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    for (const char *sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
          "CREATE TABLE IF NOT EXISTS messages (conv INTEGER NOT NULL, mkey TEXT NOT NULL, ts TEXT NOT NULL, outbox "
          "INTEGER NOT NULL DEFAULT 0, client_id TEXT NOT NULL DEFAULT \"\", json TEXT NOT NULL, PRIMARY KEY (conv, mkey))",
          "CREATE INDEX IF NOT EXISTS idx_msg_conv ON messages(conv, ts)",
          "CREATE INDEX IF NOT EXISTS idx_msg_outbox ON messages(outbox)"})
        check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
    sqlite3_stmt *del = nullptr;
    sqlite3_stmt *ins = nullptr;
    check(sqlite3_prepare_v2(db, "DELETE FROM messages WHERE conv = ?", -1, &del, nullptr), db);
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO messages (conv, mkey, ts, outbox, client_id, json) VALUES (?, ?, ?, ?, ?, ?)",
                             -1, &ins, nullptr),
          db);

    for (auto _ : state) {
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_bind_int64(del, 1, kConv);
        check(sqlite3_step(del), db);
        sqlite3_reset(del);
        for (const Row &r : rows) {
            sqlite3_bind_int64(ins, 1, kConv);
            sqlite3_bind_text(ins, 2, r.mkey.data(), int(r.mkey.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins, 3, r.ts.data(), int(r.ts.size()), SQLITE_STATIC);
            sqlite3_bind_int(ins, 4, r.outbox);
            sqlite3_bind_text(ins, 5, r.clientId.data(), int(r.clientId.size()), SQLITE_STATIC);
            sqlite3_bind_text(ins, 6, r.json.data(), int(r.json.size()), SQLITE_STATIC);
            check(sqlite3_step(ins), db);
            sqlite3_reset(ins);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    sqlite3_finalize(del);
    sqlite3_finalize(ins);
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteFloorReplaceRows)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The part of the LocalDb figure spent turning the records into JSON text.
void BM_EncodeMessages(benchmark::State &state) {
    const QList<Message> list = conversation();
    for (auto _ : state) {
        for (const Message &m : list) benchmark::DoNotOptimize(m.encodeUtf8());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_EncodeMessages)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench_floor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &t = reporter.perIteration;
    const auto floor = t.find("BM_SqliteFloorReplaceRows");
    for (const char *name : {"BM_LocalDbReplaceMessages", "BM_LocalDbReplaceAllChanged"}) {
        const auto x = t.find(name);
        if (x == t.end() || floor == t.end() || floor->second <= 0) continue;
        std::printf("%-28s %9.0f us   floor %-26s %9.0f us   ratio %.2f\n", name, x->second * 1e6,
                    "BM_SqliteFloorReplaceRows", floor->second * 1e6, x->second / floor->second);
    }
    benchmark::Shutdown();
    return 0;
}
