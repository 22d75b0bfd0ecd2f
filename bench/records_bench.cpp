// Reading a bootstrap-sized workspace (2,000 conversations, 3,000 users) into
// records, against the floor: the bare JSON parse of the same bytes.
// Each reading benchmark reports records per second and `x_parse`, its time
// per pass divided by the time of parsing the bytes it reads.

#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/avatar_ring.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>

using zelto::ChatUser;
using zelto::Conversation;
using zelto::Json;

namespace {

// Both counts size the generated lists and the items-per-second figures. kUsers is also the bound
// for picking a conversation's other user, so the user list must hold exactly that many entries.
constexpr int kConversations = 2000;
constexpr int kUsers = 3000;

// The generator indexes these tables with literal sizes (10, 8 and 9), so shortening one without
// changing its pick() call would read past the end.
const char *const kFirst[] = {"Ana", "Bruno", "Carla", "Érica", "Hiro", "Yuki", "João", "Lúcia", "Aiko", "Ren"};
const char *const kLast[] = {"Silva", "Souza", "佐藤", "鈴木", "Tanaka", "Costa", "Nakamura", "Pereira"};
const char *const kRings[] = {"aurora", "sunset", "sakura", "ocean", "mint", "amber", "coral", "slate", "glitter"};

// The fixed seed makes repeated runs of one build read the same data. All draws come from one
// sequence, so adding or removing a pick() changes every value generated after it.
struct Gen {
    std::mt19937 rng{20240501};
    // Gives 0 to n - 1; n must be above zero, as it is the divisor.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    // pick(100) gives 0 to 99, so chance(20) is true for the 20 values 0 to 19.
    bool chance(int percent) { return pick(100) < percent; }
    std::string name() { return std::string(kFirst[pick(10)]) + " " + kLast[pick(8)]; }
    std::string ts() {
        char buf[32];
        // Days stop at 28 and each field is zero-padded, giving for example "2024-05-07 09:05:00":
        // 19 characters, well within the buffer.
        std::snprintf(buf, sizeof buf, "2024-05-%02d %02d:%02d:00", 1 + pick(28), pick(24), pick(60));
        return buf;
    }

    Json user(int id) {
        Json u = Json::object();
        // A fifth of the users carry the id as text under another key: user 7 is either "user_id":
        // "7" or "id": 7. The reader is thus timed on both forms.
        if (chance(20)) u["user_id"] = std::to_string(id);
        else u["id"] = id;
        u[chance(80) ? "name" : "full_name"] = name();
        u["email"] = "user" + std::to_string(id) + "@example.com";
        u["avatar_url"] = "https://chat.example.com/avatars/" + std::to_string(id) + ".png?sig=abc&expires=1714550400";
        u["role"] = chance(10) ? "bot" : "staff";
        u["presence"] = chance(50) ? "online" : "offline";
        if (chance(40)) u["manual_status"] = chance(50) ? " Online " : "busy";
        u["role_labels"] = {{"jp", "営業"}, {"en", "Sales"}, {"pt", "Vendas"}};
        u["department_name"] = "Vendas";
        u["phone"] = "+55 11 90000-0000";
        u["last_seen_at"] = ts();
        // These ids run from 10001 to 13000, outside the 1 to 2000 given to the generated
        // conversations.
        if (chance(30)) u["conversation_id"] = 10000 + id;
        if (chance(20)) {
            u["contact_scope"] = "personal";
            u["contact_status"] = "accepted";
            u["handle"] = "h" + std::to_string(id);
        }
        if (chance(25)) u["avatar_ring"] = kRings[pick(9)];
        // Only the first three names are used here, while the ring above draws from all nine.
        if (chance(10)) u["avatar_decoration"] = kRings[pick(3)];
        if (chance(5)) u["custom_status"] = {{"emoji", "🌴"}, {"text", "Férias"}, {"expires_at", 1893456000}};
        return u;
    }

    // One draw decides the kind: 0-44 is a direct chat, 45-69 a group, 70-89 a site conversation
    // and 90-99 a context one. Each kind fills different keys, so the mix decides which reading
    // paths are timed and how often.
    Json conversation(int id, const Json &users) {
        Json c = Json::object();
        c[chance(15) ? "conversation_id" : "id"] = id;
        const int kind = pick(100);
        if (kind < 45) {
            c["type"] = "direct";
            c["name"] = "";
            // The whole user object is copied in, so the conversation text also contains user
            // records. This index is why the users must be complete before any conversation is
            // made.
            c["other_user"] = users[pick(kUsers)];
        } else if (kind < 70) {
            c["type"] = "group";
            c["name"] = chance(50) ? "Grupo " + std::to_string(id) : "";
            c["group"] = {{"name", "チーム" + std::to_string(id)},
                          {"group_photo_url", "https://chat.example.com/g/" + std::to_string(id) + ".png"}};
        } else if (kind < 90) {
            c["type"] = "direct";
            c["source"] = "site";
            c["site_status"] = chance(50) ? "open" : "Closed";
            // The two name() calls draw separately, so the person and the display name usually
            // differ. The person is also padded with spaces.
            c["external"] = {{"kind", chance(60) ? "site" : "portal"}, {"party", "visitor"},
                             {"person", " " + name() + " "}, {"display_name", "ACME / " + name()},
                             {"role_labels", {{"ja", "顧客"}, {"en", "Customer"}}}};
            c["thread_id"] = 90000 + id;
            c["assignee"] = {{"id", 1 + pick(50)}, {"name", name()}, {"avatar_url", "https://chat.example.com/a.png"}};
            c["visitor"] = {{"ip", "203.0.113.9"}, {"page", "/pricing"}};
        } else {
            c["type"] = "group";
            c["source"] = "context";
            c["context"] = {{"id", std::to_string(400 + id)}, {"type", "case"}, {"title", "Bomba quebrada"},
                            {"code", "cs-" + std::to_string(id)}, {"sector", "dx"}, {"participant_count", 4}};
        }
        c["last_message_at"] = ts();
        c["last_message_preview"] = chance(50) ? "Bom dia! Tudo certo com a proposta?" : "了解です、確認します。";
        c["unread_count"] = chance(70) ? 0 : 3;
        c["muted"] = chance(10);
        c["other_last_read_message_id"] = pick(100000);
        if (chance(20)) c["pinned_at"] = ts();
        return c;
    }
};

// Holds the same data twice: as text for the parse timings and as parsed trees for benchmarks that
// read records without parsing.
struct Workspace {
    std::string conversationsText;  // the reply's "conversations" list
    std::string usersText;          // the reply's "contacts" list
    Json conversations;
    Json users;
};

// The static is built on the first call and shared by later ones. Callers fetch it before their
// timing loop, which keeps generation out of the figures, and the const reference stops one
// benchmark from altering another's input.
const Workspace &workspace() {
    static const Workspace w = [] {
        Gen g;
        Json users = Json::array();
        for (int i = 1; i <= kUsers; ++i) users.push_back(g.user(i));
        Json convs = Json::array();
        for (int i = 1; i <= kConversations; ++i) convs.push_back(g.conversation(i, users));
        Workspace out;
        // Both dumps must come before the moves below, which take the lists out of these
        // variables.
        out.conversationsText = convs.dump();
        out.usersText = users.dump();
        out.conversations = std::move(convs);
        out.users = std::move(users);
        return out;
    }();
    return w;
}

// Seconds one parse of `text` takes (best of a few runs).
double parseSeconds(const std::string &text) {
    // Starts above any real parse time so that the first run replaces it. Keeping the minimum
    // discards runs slowed by other work on the machine.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        Json j = Json::parse(text);
        benchmark::DoNotOptimize(j);
        // The clock is read while j is still alive, so freeing the parsed tree is not part of the
        // parse time.
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// `before` runs ahead of each pass, outside the measured time.
template <typename Body>
void readingBenchmark(benchmark::State &state, const std::string &text, std::size_t records, Body body,
                      const std::function<void()> &before = {}) {
    // Measured before the state loop starts, so the library does not count it in the benchmark's
    // own time.
    const double parse = parseSeconds(text);
    double total = 0;
    for (auto _ : state) {
        // An empty function skips the pause and resume calls, sparing those benchmarks their
        // overhead.
        if (before) {
            state.PauseTiming();
            before();
            state.ResumeTiming();
        }
        // A separate clock is needed because the ratio is computed here from seconds per pass. It
        // starts after before() has returned, so the preparation is left out of this total too.
        const auto t0 = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
    // For example, 10 passes taking 0.5 s in total are 0.05 s each; against a parse of 0.02 s that
    // gives 2.5.
    state.counters["x_parse"] = (total / static_cast<double>(state.iterations())) / parse;
    state.counters["parse_ms"] = parse * 1000;
}

// Unlike parseSeconds, each timed pass here also includes destroying the temporary tree.
void BM_ParseConversations(benchmark::State &state) {
    const auto &w = workspace();
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(w.conversationsText));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kConversations));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.conversationsText.size()));
}

void BM_ParseUsers(benchmark::State &state) {
    const auto &w = workspace();
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(w.usersText));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kUsers));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.usersText.size()));
}

void BM_ConversationFromJson(benchmark::State &state) {
    const auto &w = workspace();
    // The loop reads trees parsed earlier; the text is passed only to time the divisor. An x_parse
    // of 0.5 therefore means that making the records costs half a parse on top of it.
    readingBenchmark(state, w.conversationsText, kConversations, [&] {
        for (const Json &m : w.conversations) benchmark::DoNotOptimize(Conversation::fromJson(m));
    });
}

void BM_ChatUserFromJson(benchmark::State &state) {
    const auto &w = workspace();
    // The registered argument, 0 or 1, becomes the second argument of fromJson, so the two
    // variants appear as separate results.
    const bool note = state.range(0) != 0;
    readingBenchmark(state, w.usersText, kUsers, [&] {
        for (const Json &m : w.users) benchmark::DoNotOptimize(ChatUser::fromJson(m, note));
    });
}

// The whole path from the reply's bytes: parse, then every record. With
// range(0) set the avatar-ring registry starts empty on each pass, as at
// start-up; otherwise it already holds every value (a refresh).
void BM_WorkspaceFromBytes(benchmark::State &state) {
    const auto &w = workspace();
    // Joining both lists into one reply makes the divisor cover the same bytes that the body
    // parses.
    const std::string text = "{\"conversations\":" + w.conversationsText + ",\"contacts\":" + w.usersText + "}";
    std::function<void()> before;
    if (state.range(0) != 0) before = [] { zelto::AvatarRings::I().resetForTesting(); };
    readingBenchmark(state, text, kConversations + kUsers, [&] {
        // A workspace read publishes the avatar registry once, at the end.
        zelto::AvatarRings::Batch batch;
        Json reply = Json::parse(text);
        QList<Conversation> convs;
        convs.reserve(kConversations);
        // Moving from the elements is possible because the reply is parsed afresh in each pass;
        // with the shared workspace the second pass would find them emptied.
        for (Json &m : reply["conversations"]) convs.append(Conversation::fromJson(std::move(m)));
        QList<ChatUser> users;
        users.reserve(kUsers);
        for (const Json &m : reply["contacts"]) users.append(ChatUser::fromJson(m));
        benchmark::DoNotOptimize(convs);
        benchmark::DoNotOptimize(users);
    }, before);
}

// Writing every conversation back (the cache and the merge path).
void BM_ConversationToJson(benchmark::State &state) {
    const auto &w = workspace();
    // The records are built once, outside the timing, so only toJson is measured. The divisor is
    // still the parse of the conversation text, which makes x_parse a comparison of writing with
    // parsing.
    QList<Conversation> convs;
    for (const Json &m : w.conversations) convs.append(Conversation::fromJson(m));
    readingBenchmark(state, w.conversationsText, kConversations, [&] {
        for (const auto &c : convs) benchmark::DoNotOptimize(c.toJson());
    });
}

BENCHMARK(BM_ParseConversations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseUsers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversationFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatUserFromJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkspaceFromBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversationToJson)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Initialize takes the flags it knows out of argv; whatever remains is reported as
    // unrecognized and ends the run with code 1 before anything is timed.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
