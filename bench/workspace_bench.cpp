// The workspace of a large company, against floors measured in the same run:
//  - a bootstrap of 2,000 conversations and 3,000 users applied to an empty
//    and to a full engine (read from the bytes, sort, recount, persist),
//    against the bare records read of the same bytes;
//  - 1,000 conversation upserts in a row, as realtime events bring them
//    (with the coalesced workspace write they cause), against one bare copy
//    and sort of the 2,000-entry list per event.
// The figures and their ratios to the floors are printed at the end.

#include "zelto/core/chat_controller.h"
#include "zelto/core/conversation_list.h"
#include "zelto/core/db.h"

#include "platform/preferences.h"

#include "bench/bench_floor.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using zelto::ChatController;
using zelto::ChatUser;
using zelto::Conversation;
using zelto::Json;

namespace {

// Changing kUsers shifts only the last group in bootstrapBytes(), which splits users at 2500 and
// 2800.
constexpr int kConversations = 2000;
constexpr int kUsers = 3000;
constexpr int kUpserts = 1000;

// Created on the first call and removed at program exit, after main has returned, so the database
// and preferences in it stay available for the whole run.
QTemporaryDir &scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Turns a minute count into a date of fixed width. The day stays within 1 to 28, so it is valid in
// every month. Minute 1441 gives "2026-01-02 00:01:00".
std::string stamp(int minutes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2026-%02d-%02d %02d:%02d:00", 1 + minutes / 40000 % 12, 1 + minutes / 1440 % 28,
                  minutes / 60 % 24, minutes % 60);
    return buf;
}

Json user(int id) {
    return {{"id", id},
            {"name", "Colleague " + std::to_string(id)},
            {"email", "user" + std::to_string(id) + "@company.example"},
            {"avatar_url", "https://chat.example.test/avatars/" + std::to_string(id) + ".png"},
            {"status", id % 3 ? "online" : "away"},
            {"department", "Sales"}};
}

// Every fifth conversation is a group and has no other_user. The rest point to user i + 1, at most
// 2000, so the other person is always among the contacts of the same reply.
Json conversation(int i, int minutes) {
    Json c = {{"id", 1000 + i},
              {"type", i % 5 ? "direct" : "group"},
              {"name", i % 5 ? "Colleague " + std::to_string(i) : "Project team " + std::to_string(i)},
              {"last_message_preview", "Please check the figures for item " + std::to_string(i) + " before Thursday."},
              {"last_message_at", stamp(minutes)},
              {"unread_count", i % 7 == 0 ? 3 : 0},
              {"muted", i % 11 == 0}};
    if (i % 5) c["other_user"] = user(i + 1);
    // Every multiple of 50 is also a multiple of 5, so only groups carry mentions.
    if (i % 50 == 0) c["mention_unread_count"] = 1;
    return c;
}

QByteArray bootstrapBytes() {
    Json reply = {{"ok", true}};
    Json convs = Json::array();
    // Spreads the times so that the list arrives unsorted and the engine has real sorting to do.
    // 7919 shares no factor with 500,000, so no minute count repeats: 0, 7919, 15838, and for i =
    // 64 it wraps to 6816.
    for (int i = 0; i < kConversations; ++i) convs.push_back(conversation(i, (i * 7919) % 500000));
    reply["conversations"] = std::move(convs);
    Json contacts = Json::array(), personal = Json::array(), agents = Json::array();
    // The conditional yields a reference to one of the three arrays, so push_back fills the array
    // itself: ids 1 to 2500, 2501 to 2800 and 2801 to 3000.
    for (int i = 0; i < kUsers; ++i) (i < 2500 ? contacts : i < 2800 ? personal : agents).push_back(user(i + 1));
    reply["contacts"] = std::move(contacts);
    reply["personal_contacts"] = std::move(personal);
    reply["agents"] = std::move(agents);
    reply["groups"] = Json::array();
    return QByteArray::fromStdString(reply.dump());
}

// Serialised once and kept, so the engine and the floor read exactly the same bytes.
const QByteArray &bytes() {
    static const QByteArray b = bootstrapBytes();
    return b;
}

// Runs a coroutine to its end from plain code. It returns only once the flag is set, so the
// pointer to the local flag stays valid; a task that finishes at once never enters the loop.
void waitFor(QCoro::Task<void> task) {
    bool done = false;
    // The task and the flag are passed as parameters, which live in the coroutine's frame.
    // Captures would belong to the temporary lambda and be gone after the first suspension.
    auto runner = [](QCoro::Task<void> t, bool *d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), &done);
    // Blocks between events, as the event loop of the program does.
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Waits for the write as well, so its cost is counted and no unfinished write spills into the next
// pass.
void applyBootstrap() {
    ChatController &engine = ChatController::I();
    engine.applyBootstrap(Json::parse(bytes().constBegin(), bytes().constEnd()));
    waitFor(engine.persistWorkspace());
}

void BM_BootstrapOnEmptyEngine(benchmark::State &state) {
    for (auto _ : state) {
        // Emptying the engine is preparation and stays out of the measured time.
        state.PauseTiming();
        ChatController::I().resetForTesting();
        state.ResumeTiming();
        applyBootstrap();
    }
    state.SetItemsProcessed(state.iterations() * (kConversations + kUsers));
}
BENCHMARK(BM_BootstrapOnEmptyEngine)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BootstrapOnFullEngine(benchmark::State &state) {
    ChatController::I().resetForTesting();
    // Fills the engine once untimed, so each timed pass applies the reply over records that are
    // already there.
    applyBootstrap();
    for (auto _ : state) applyBootstrap();
    state.SetItemsProcessed(state.iterations() * (kConversations + kUsers));
}
BENCHMARK(BM_BootstrapOnFullEngine)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Floor: the same bytes parsed and read into the records, nothing else.
void BM_RecordsReadFloor(benchmark::State &state) {
    for (auto _ : state) {
        Json reply = Json::parse(bytes().constBegin(), bytes().constEnd());
        QList<Conversation> convs;
        // Moves each object out of the reply, which saves a copy. That is fine because every pass
        // parses a new reply.
        for (Json &m : reply["conversations"]) convs.push_back(Conversation::fromJson(std::move(m)));
        QList<ChatUser> users;
        for (const char *key : {"contacts", "personal_contacts", "agents"})
            for (const Json &m : reply[key]) users.push_back(ChatUser::fromJson(m));
        benchmark::DoNotOptimize(convs);
        benchmark::DoNotOptimize(users);
    }
    state.SetItemsProcessed(state.iterations() * (kConversations + kUsers));
}
BENCHMARK(BM_RecordsReadFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Picks 1,000 different conversations in scattered order, since 37 and 2000 share no factor: i =
// 54 gives 1998, i = 55 wraps to 35.
QList<Conversation> updates() {
    QList<Conversation> out;
    for (int i = 0; i < kUpserts; ++i) {
        Json u = conversation((i * 37) % kConversations, 600000 + i);
        // For a group the key is absent and erase does nothing.
        u.erase("other_user");  // events bring partial records
        out.push_back(Conversation::fromJson(u));
    }
    return out;
}

void BM_UpsertsFromEvents(benchmark::State &state) {
    const QList<Conversation> events = updates();
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass starts from the same freshly loaded list; otherwise later passes would upsert
        // records that are already in place.
        ChatController::I().resetForTesting();
        applyBootstrap();
        state.ResumeTiming();
        // No events are processed between the upserts, so work left to the event loop waits for
        // the call below.
        for (const Conversation &c : events) ChatController::I().upsertConversation(c);
        waitFor(ChatController::I().persistWorkspace());  // the burst's coalesced write
    }
    state.SetItemsProcessed(state.iterations() * kUpserts);
}
BENCHMARK(BM_UpsertsFromEvents)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Floor: per event, one bare copy and sort of the 2,000-entry list.
void BM_CopyAndSortFloor(benchmark::State &state) {
    ChatController::I().resetForTesting();
    applyBootstrap();
    const QList<Conversation> list = ChatController::I().conversations.value();
    for (auto _ : state) {
        for (int i = 0; i < kUpserts; ++i) {
            // QList shares its data on assignment. The non-const begin() on the next line detaches
            // it, and that is where the 2,000 entries are really copied.
            QList<Conversation> copy = list;
            std::stable_sort(copy.begin(), copy.end(), zelto::newerActivity);
            benchmark::DoNotOptimize(copy);
        }
    }
    state.SetItemsProcessed(state.iterations() * kUpserts);
}
BENCHMARK(BM_CopyAndSortFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
    // Set before anything can ask for a standard path, so the user's own directories are not used.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    platform::Preferences::useFile(QDir(scratch().path()).filePath(QStringLiteral("prefs.ini")));
    // Both paths must be set before the first benchmark touches the engine, which reads and writes
    // there.
    zelto::LocalDb::setPathForTesting(QDir(scratch().path()).filePath(QStringLiteral("zelto.db")));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench_floor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &t = reporter.perIteration;
    // Prints nothing if either benchmark was filtered out or the floor is not positive, so a
    // partial run still ends normally. Times are in seconds: 0.030 against 0.010 prints 30.00 ms,
    // 10.00 ms and ratio 3.00.
    const auto ratio = [&](const char *a, const char *b) {
        const auto x = t.find(a), y = t.find(b);
        if (x == t.end() || y == t.end() || y->second <= 0) return;
        std::printf("%-28s %9.2f ms   floor %-22s %9.2f ms   ratio %.2f\n", a, x->second * 1e3, b, y->second * 1e3,
                    x->second / y->second);
    };
    ratio("BM_BootstrapOnEmptyEngine", "BM_RecordsReadFloor");
    ratio("BM_BootstrapOnFullEngine", "BM_RecordsReadFloor");
    ratio("BM_UpsertsFromEvents", "BM_CopyAndSortFloor");
    // One iteration is 1,000 upserts, so 0.02 seconds per iteration prints 50000 events/s.
    if (const auto u = t.find("BM_UpsertsFromEvents"); u != t.end() && u->second > 0)
        std::printf("upserts from events: %.0f events/s\n", kUpserts / u->second);
    // The engine is reset and the database drained while the application object still exists and
    // before the scratch directory is removed.
    ChatController::I().resetForTesting();
    zelto::LocalDb::drainForShutdown();
    benchmark::Shutdown();
    return 0;
}
