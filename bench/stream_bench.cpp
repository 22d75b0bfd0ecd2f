// A burst of 2,000 "agent_stream" chunks with a growing draft into one
// conversation while other conversations hold activity, through the engine's
// realtime entry (each chunk publishes a new activity map), against a floor
// measured in the same run: the bare JSON decode of the same event texts.
// Printed with one and with a hundred conversations holding activity.

#include "zelto/core/chat_controller.h"

#include "framework/clock.h"
#include "platform/preferences.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using zelto::ChatController;
using zelto::Json;

namespace {

constexpr int kChunks = 2000;
constexpr qint64 kStreamConversation = 1;

std::vector<std::string> burst() {
    std::vector<std::string> out;
    out.reserve(kChunks);
    std::string draft;
    for (int i = 0; i < kChunks; ++i) {
        draft += "word" + std::to_string(i % 97) + ' ';
        out.push_back(Json{{"type", "agent_stream"},
                           {"stream_conversation_id", kStreamConversation},
                           {"data", {{"user_id", "900"}, {"user_name", "Agent"}, {"text", draft}}}}
                          .dump());
    }
    return out;
}

// Conversations 1000 and on each hold one agent at work.
void holdActivity(int conversations) {
    for (int i = 0; i < conversations; ++i)
        ChatController::I().onRealtime(Json{{"type", "typing"},
                                            {"conversation_id", 1000 + i},
                                            {"data", {{"user_id", std::to_string(500 + i)}, {"phase", "thinking"}}}});
}

// The best mean over five rounds of `fn`, each run after an untimed `setup`.
template <typename Setup, typename Fn>
double bestMillis(Setup setup, Fn fn) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        int reps = 0;
        std::chrono::duration<double, std::milli> spent{};
        do {
            setup();
            const auto start = std::chrono::steady_clock::now();
            fn();
            spent += std::chrono::steady_clock::now() - start;
            ++reps;
        } while (spent.count() < 200);
        best = std::min(best, spent.count() / reps);
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    QTemporaryDir scratch;
    platform::Preferences::useFile(QDir(scratch.path()).filePath(QStringLiteral("prefs.ini")));
    framework::FakeClock clock;
    framework::Clock::install(&clock);
    const std::vector<std::string> events = burst();

    std::printf("%-34s %12s %12s %12s %8s\n", "case", "chunks/s", "decode/s", "ms/burst", "ratio");
    for (const int held : {1, 100}) {
        ChatController::I().resetForTesting();
        std::size_t size = 0;
        // Each burst starts from the held activity alone; the expiry checks of the previous one have fired.
        const auto fresh = [&] {
            ChatController::I().activities.force({});
            clock.advance(std::chrono::minutes(10));
            holdActivity(held);
        };
        const double engine = bestMillis(fresh, [&] {
            for (const std::string &text : events) ChatController::I().onRealtime(Json::parse(text));
            size = ChatController::I().activities.value().size();
        });
        const double floor = bestMillis([] {}, [&] {
            for (const std::string &text : events) {
                Json decoded = Json::parse(text);
                benchmark::DoNotOptimize(decoded);
            }
        });
        char name[64];
        std::snprintf(name, sizeof name, "%d chunks, %d held (%lld shown)", kChunks, held, static_cast<long long>(size));
        std::printf("%-34s %12.0f %12.0f %12.3f %8.2f\n", name, kChunks / engine * 1000, kChunks / floor * 1000, engine,
                    engine / floor);
    }
    ChatController::I().resetForTesting();
    framework::Clock::install(nullptr);
    return 0;
}
