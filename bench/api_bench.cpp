// Client-side cost of a chat action: header building, form encoding and the
// decoding of a 100 KB answer, and the whole round trip against the loopback
// fake server (which adds the server's and the socket's share).

#include "bench/bench_session.h"
#include "zelto/core/api.h"
#include "zelto/core/session.h"

#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "testing/fake_server.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using zelto::Json;

// Appends messages until the serialized answer reaches 102,400 bytes, so the result overshoots by
// less than one message. Each pass serializes the whole answer again to measure it, which is slow,
// so callers build it before their timed loop.
QByteArray answer100k() {
    Json a = Json::object();
    a["ok"] = true;
    a["messages"] = Json::array();
    int i = 0;
    while (a.dump().size() < 100 * 1024) {
        a["messages"].push_back(Json{{"id", 1000 + i},
                                     {"conversation_id", 5},
                                     {"sender_id", 7},
                                     {"body", "Olá, a reunião foi remarcada para amanhã às 10h. 会議は明日です。"},
                                     {"created_at", "2026-01-15 10:00:00"},
                                     {"reactions", Json::array({Json{{"emoji", "👍"}, {"count", 2}}})}});
        ++i;
    }
    const std::string s = a.dump();
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The text has spaces, an ampersand and accented letters, which form encoding must escape, and
// mentions is a nested array, so encoding is more than copying plain values.
Json params() {
    Json p = Json::object();
    p["conversation_id"] = 5;
    p["body"] = "Olá, a reunião foi remarcada para amanhã às 10h & mais.";
    p["client_msg_id"] = "abc-0001234567890a-0123456789abcdef";
    p["mentions"] = Json::array({Json{{"user_id", 3}, {"name", "Aiko"}}});
    p["ui_lang"] = "pt";
    return p;
}

void BM_Headers(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(zelto::Api::I().headers());
}
BENCHMARK(BM_Headers)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FormEncoding(benchmark::State &state) {
    // chat() takes the action as its own argument; here it goes in among the fields by hand. The
    // timed part covers both turning the JSON into a form and encoding that form.
    Json all = params();
    all["action"] = "send_message";
    for (auto _ : state) benchmark::DoNotOptimize(zelto::encodeForm(*zelto::Api::form(all)));
}
BENCHMARK(BM_FormEncoding)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DecodeAnswer100KB(benchmark::State &state) {
    const QByteArray body = answer100k();
    for (auto _ : state) benchmark::DoNotOptimize(zelto::Api::decodeBody(body));
    state.SetBytesProcessed(state.iterations() * body.size());
}
BENCHMARK(BM_DecodeAnswer100KB)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ChatRoundTrip100KB(benchmark::State &state) {
    testing_support::FakeServer server;
    if (!server.start()) {
        state.SkipWithError("fake server did not start");
        return;
    }
    // The library runs this function several times, each with a new server, so the address is set
    // again after every successful start and before the first request.
    qputenv("ZELTO_CHAT_BASE", server.baseUrl().toString().toUtf8());
    server.on("POST", "/modules/chat/api", testing_support::FakeResponse::text(answer100k(), 200, "application/json"));
    const Json p = params();
    for (auto _ : state) {
        // waitFor holds up this iteration but keeps an event loop running, so objects of this
        // thread go on handling their events until the answer is in.
        Json r = QCoro::waitFor(zelto::Api::I().chat(QStringLiteral("send_message"), p));
        benchmark::DoNotOptimize(r);
        // Keeps recorded requests from piling up over the iterations; this call is timed too.
        server.clearRequests();
    }
}
BENCHMARK(BM_ChatRoundTrip100KB)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Comes before the benchmarks run, so that all of them work in the signed-in state.
    bench_session::signIn(dir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
