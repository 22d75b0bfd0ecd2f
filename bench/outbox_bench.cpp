// The outbox against the loopback fake chat server: how many queued texts it
// sends per second, next to the floor of one bare Api::chat round trip of the
// same action in the same run; and what the immediate outbox-row write (synced
// to disk before the message shows) costs one send.

#include "bench/bench_session.h"
#include "zelto/core/api.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/db.h"
#include "zelto/core/net.h"
#include "zelto/core/session.h"

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "testing/fake_chat_sends.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

// The toolkit's process-wide caches live until exit; leak reports would only hide the figures.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

using zelto::ChatController;
using zelto::Json;

constexpr qint64 kConv = 5;

struct Loopback {
    testing_support::FakeServer server;
    testing_support::FakeChatSends sends;
    Loopback() {
        server.start();
        server.setFallback([this](const testing_support::RecordedRequest &r) {
            return sends.answer(r).value_or(testing_support::FakeResponse::json(Json{{"ok", true}}));
        });
        QObject::connect(&server, &testing_support::FakeServer::requestReceived, &server, [this] { server.clearRequests(); });
        qputenv("ZELTO_CHAT_BASE", server.baseUrl().toString().toUtf8());
    }
};

Loopback &loopback() {
    static Loopback *l = new Loopback();
    return *l;
}

void pumpUntil(const std::function<bool()> &done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

ChatController &engine() {
    loopback();
    static bool started = false;
    ChatController &e = ChatController::I();
    if (!started) {
        started = true;
        platform::Preferences::I().setString(QStringLiteral("cache_owner_uid"), QStringLiteral("7"));
        e.seams.loadCache = []() -> QCoro::Task<void> { co_return; };
        e.seams.refreshWorkspace = [](bool) -> QCoro::Task<void> { co_return; };
        QCoro::waitFor(e.start());
    }
    return e;
}

// The floor: one "send_message" round trip through Api::chat, the server storing it.
void BM_BareChatRoundTrip(benchmark::State &state) {
    loopback();
    qint64 n = 0;
    for (auto _ : state) {
        Json p = Json::object();
        p["conversation_id"] = kConv;
        p["body"] = "floor";
        p["client_msg_id"] = ("bench-floor-" + std::to_string(++n)).c_str();
        p["ui_lang"] = "en";
        Json r = QCoro::waitFor(zelto::Api::I().chat(QStringLiteral("send_message"), p));
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareChatRoundTrip)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// A few hundred texts queued at once, sent one at a time until the outbox is empty.
void BM_OutboxThroughput(benchmark::State &state) {
    loopback();
    ChatController &e = engine();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        e.messagesFor(kConv)->force({});
        const std::size_t before = loopback().sends.stored().size();
        for (int i = 0; i < count; ++i) e.sendText(kConv, QStringLiteral("queued %1").arg(i));
        pumpUntil([&] { return loopback().sends.stored().size() >= before + count && e.sendingIdle(); });
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OutboxThroughput)->Arg(300)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// One send until it shows as pending, offline so nothing goes out: the row
// write synced to disk, then the list and the conversation. Measured by hand
// (each send waits on the store's thread), printed after the benchmarks.
void sendUntilShown(int sends) {
    ChatController &e = engine();
    zelto::Net::I().report({QStringLiteral("none")});
    qint64 total = 0, longest = 0;
    for (int i = 0; i < sends; ++i) {
        e.messagesFor(kConv)->force({});
        QElapsedTimer t;
        t.start();
        e.sendText(kConv, QStringLiteral("one"));
        pumpUntil([&] { return !e.messagesFor(kConv)->value().isEmpty(); });
        const qint64 us = t.nsecsElapsed() / 1000;
        total += us;
        longest = std::max(longest, us);
    }
    std::printf("send until shown (row write synced first): mean %lld us, longest %lld us over %d sends\n",
                static_cast<long long>(total / sends), static_cast<long long>(longest), sends);
    std::fflush(stdout);
    zelto::Net::I().report({QStringLiteral("wifi")});
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::AppPaths::setRoot(dir.filePath(QStringLiteral("root")));
    zelto::LocalDb::setPathForTesting(dir.filePath(QStringLiteral("zelto.db")));
    bench_session::signIn(dir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sendUntilShown(50);
    QCoro::waitFor(zelto::LocalDb::I().close());
    return 0;
}
