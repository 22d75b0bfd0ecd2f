// Reading a page of messages: the record building against the bare JSON
// parse of the same bytes. The ratio line at the end compares the two.

#include "zelto/core/models/message.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdio>
#include <map>
#include <string>

using zelto::Json;
using zelto::Message;

namespace {

// About 1 MB of messages as a conversation page sends them: texts, replies,
// reactions, readers, attachments, stickers, AI replies.
const std::string &pageBytes() {
    // Built on the first call and kept for the process, so the benchmarks all work on the same
    // bytes and none times the building.
    static const std::string bytes = [] {
        Json messages = Json::array();
        std::string out;
        // `out` is just a size meter: it gathers the dumps until they pass 1,000,000 bytes. The
        // size is tested before each message, so the last one runs over the mark instead of being
        // cut.
        for (int i = 0; out.size() < 1'000'000; ++i) {
            // The shape follows from `i` alone, with no random source, so the page is the same on
            // each run. `10 + i % 50` stays within 10 to 59, which keeps the minutes at two
            // digits. Where there are reactions, the list mixes an object with a bare string, so
            // the record building meets both forms.
            Json m = {
                {"id", 100000 + i},
                {"conversation_id", 42},
                {"sender_id", 10 + i % 7},
                {"sender_name", "Member " + std::to_string(i % 7)},
                {"sender_avatar_url", "https://chat.example/avatars/" + std::to_string(10 + i % 7) + ".png"},
                {"sender_avatar_ring", i % 3 == 0 ? "mint" : ""},
                {"body", "Message number " + std::to_string(i) +
                             " with a few words of text, a link https://example.com/x and 日本語のテキスト."},
                {"source", ""},
                {"created_at", "2024-05-01 09:" + std::to_string(10 + i % 50) + ":00"},
                {"is_mine", i % 4 == 0},
                {"client_msg_id", i % 4 == 0 ? "abc-0001a2b3c4d5e6-001122334455667" + std::to_string(i % 10) : ""},
                {"reply_to_message_id", i % 5 == 0 ? 100000 + i - 1 : 0},
                {"reply_to", i % 5 == 0 ? Json{{"id", 100000 + i - 1}, {"sender_name", "Member"}, {"body", "earlier"}}
                                        : Json(nullptr)},
                {"mentions", Json::array()},
                {"read_count", 2},
                {"read_positions",
                 Json::array({{{"user_id", 11}, {"name", "Member 1"}, {"avatar_url", "https://chat.example/a/11.png"},
                               {"read_at", "2024-05-01 09:30:00"}},
                              {{"user_id", 12}, {"name", "Member 2"}, {"avatar_url", "https://chat.example/a/12.png"},
                               {"read_at", "2024-05-01 09:31:00"}}})},
                {"read_position_count", 2},
                {"seen_by_others", true},
                {"reactions", i % 3 == 0 ? Json::array({{{"emoji", "👍"}, {"count", 2}, {"mine", false},
                                                         {"user_ids", Json::array({11, 12})}},
                                                        "❤"})
                                         : Json::array()},
                {"is_pinned", false},
                {"deleted", false},
            };
            // The three optional blocks run on their own cycles of 6, 10 and 8 and can overlap:
            // message 30 has an attachment and a sticker, message 120 has all three.
            if (i % 6 == 0) {
                m["attachment_url"] = "https://chat.example/files/" + std::to_string(i) + ".jpg?sig=abc&expires=1";
                m["attachment_thumbnail_url"] = "https://chat.example/files/" + std::to_string(i) + "_t.jpg";
                m["attachment_name"] = "photo_" + std::to_string(i) + ".jpg";
                m["attachment_kind"] = "image";
                m["attachment_mime"] = "image/jpeg";
                m["attachment_size_bytes"] = 123456;
                m["attachment_media"] = {{"status", "ready"}, {"width", 1280}, {"height", 960}};
            }
            if (i % 10 == 0) {
                m["media_type"] = "sticker";
                // Inside this branch `i` is a multiple of 10, so `i % 30` gives 0, 10 or 20: three
                // sticker ids that repeat through the page.
                m["media_id"] = "st_" + std::to_string(i % 30);
            }
            if (i % 8 == 0) {
                m["sender_is_agent"] = true;
                m["ai_runtime"] = {{"model", "claude-sonnet-4"}, {"provider", "cloud"}, {"duration_ms", 3200}};
                m["tool_activity"] = {{"count", 1}, {"items", Json::array({{{"kind", "search"}, {"name", "web"}}})}};
            }
            // The dump has to come before the move below, which leaves `m` without its content.
            out += m.dump();
            out += ',';
            messages.push_back(std::move(m));
        }
        return Json{{"ok", true}, {"messages", std::move(messages)}}.dump();
    }();
    return bytes;
}

// Parsed once and shared read-only. The benchmarks that take records from it call it ahead of
// their timed loops, so this parse stays out of their figures.
const Json &parsedPage() {
    static const Json page = Json::parse(pageBytes());
    return page;
}

// The denominator of the closing ratio. The tree is built and destroyed inside the loop, so
// freeing it counts as part of the parse.
void BM_ParseOnly(benchmark::State &state) {
    const std::string &bytes = pageBytes();
    std::int64_t count = 0;
    for (auto _ : state) {
        Json page = Json::parse(bytes);
        count += std::int64_t(page["messages"].size());
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    // `kIsRate` divides the total by the measured time, so `count` must add up over all iterations
    // and not hold the size of one page.
    state.counters["messages/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The numerator of the closing ratio: records made from a tree that is already parsed, with the
// list freed again in each iteration.
void BM_FromJson(benchmark::State &state) {
    const Json &messages = parsedPage()["messages"];
    std::int64_t count = 0;
    for (auto _ : state) {
        QList<Message> out;
        // Room is taken up front, so regrowing the list does not blur the cost of `fromJson`.
        out.reserve(qsizetype(messages.size()));
        // 42 is the `conversation_id` that `pageBytes` writes into each message.
        for (const Json &m : messages) out.push_back(Message::fromJson(m, 42));
        count += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["messages/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FromJson)->Unit(benchmark::kMillisecond);

// The full way from bytes to records in one figure. The list grows as it fills here, so the time
// need not equal the sum of the two benchmarks above.
void BM_ParseAndFromJson(benchmark::State &state) {
    const std::string &bytes = pageBytes();
    std::int64_t count = 0;
    for (auto _ : state) {
        const Json page = Json::parse(bytes);
        QList<Message> out;
        for (const Json &m : page["messages"]) out.push_back(Message::fromJson(m, 42));
        count += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes.size()));
    state.counters["messages/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseAndFromJson)->Unit(benchmark::kMillisecond);

// The way back, from records to bytes. The records are made before the loop, so just `encodeUtf8`
// and the release of its result are timed.
void BM_Encode(benchmark::State &state) {
    QList<Message> list;
    for (const Json &m : parsedPage()["messages"]) list.push_back(Message::fromJson(m, 42));
    std::int64_t count = 0;
    for (auto _ : state) {
        for (const Message &m : list) benchmark::DoNotOptimize(m.encodeUtf8());
        count += list.size();
    }
    state.counters["messages/s"] = benchmark::Counter(double(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the record building as a multiple of the parse.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    // Keeps the wall time per iteration under the function name: 2 s over 500 iterations is stored
    // as 0.004. Aggregates and runs without iterations are passed over; with repetitions the last
    // one stays. The base call must remain, or the table is not printed.
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                perIteration_[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    // Runs after the last benchmark, when both times can be known. If a filter left one of them
    // out, the ratio line is dropped. A build of 6 ms against a parse of 4 ms prints 1.50.
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto parse = perIteration_.find("BM_ParseOnly");
        const auto build = perIteration_.find("BM_FromJson");
        if (parse != perIteration_.end() && build != perIteration_.end() && parse->second > 0)
            std::printf("page: %zu bytes, %zu messages; fromJson / parse time ratio: %.2f\n", pageBytes().size(),
                        parsedPage()["messages"].size(), build->second / parse->second);
    }

private:
    std::map<std::string, double> perIteration_;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // `Initialize` has taken its own flags out of `argv` by now, so whatever is left is a mistyped
    // argument and ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
