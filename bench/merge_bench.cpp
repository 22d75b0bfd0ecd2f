// Merging a server window into a conversation's list (with the same-list
// test that decides whether anything is published), against a floor measured
// in the same run: copying the same list and sorting it with the message order.

#include "zelto/core/conversation_list.h"
#include "zelto/core/message_merge.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using zelto::Json;
using zelto::Message;

namespace {

// One read position per reader, as the server keeps them: reader 11 on the newest message.
Message benchMessage(qint64 id, const char *body, bool newest = false) {
    const int minute = int(id % 60), hour = int(id / 60 % 24), day = int(id / 1440 % 28) + 1;
    char at[32];
    std::snprintf(at, sizeof at, "2026-01-%02d %02d:%02d:00", day, hour, minute);
    return Message::fromJson(Json{
        {"id", id},
        {"conversation_id", 42},
        {"sender_id", 10 + id % 7},
        {"sender_name", "Member " + std::to_string(id % 7)},
        {"body", std::string(body) + " number " + std::to_string(id) + " with a few words of text"},
        {"created_at", at},
        {"is_mine", id % 4 == 0},
        {"read_count", 2},
        {"read_positions", newest ? Json::array({{{"user_id", 11}, {"name", "Member 1"}, {"read_at", "t"}}})
                                  : Json::array()},
        {"read_position_count", newest ? 1 : 0},
        {"reactions", id % 3 == 0 ? Json::array({{{"emoji", "👍"}, {"count", 2}, {"mine", false}}}) : Json::array()},
    });
}

QList<Message> history(qint64 n) {
    QList<Message> out;
    out.reserve(n);
    for (qint64 id = 1; id <= n; ++id) out << benchMessage(id, "hello", id == n);
    return out;
}

template <typename Fn>
double bestMillis(Fn fn) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        int reps = 0;
        const auto start = std::chrono::steady_clock::now();
        std::chrono::duration<double, std::milli> spent{};
        do {
            fn();
            ++reps;
            spent = std::chrono::steady_clock::now() - start;
        } while (spent.count() < 100);
        best = std::min(best, spent.count() / reps);
    }
    return best;
}

} // namespace

int main() {
    std::printf("%-28s %12s %12s %12s %8s\n", "case", "merge ms", "floor ms", "msgs/ms", "ratio");
    for (const qint64 listSize : {250, 10000})
        for (const qint64 windowSize : {40, 250}) {
            const QList<Message> current = history(listSize);
            // The realtime case: the newest window as the server sends it again, plus one new message.
            for (const bool fresh : {false, true}) {
                QList<Message> window = current.mid(std::max<qint64>(0, listSize - windowSize));
                if (fresh) window << benchMessage(listSize + 1, "new", true);  // the reader moves on to it
                zelto::MergeOptions options;
                options.replaceWindow = true;
                const double merge = bestMillis([&] {
                    QList<Message> next = zelto::mergeMessages(current, window, options);
                    const bool same = zelto::sameList(current, next);
                    benchmark::DoNotOptimize(same);
                    benchmark::DoNotOptimize(next);
                });
                const double floor = bestMillis([&] {
                    QList<Message> copy = current;
                    std::stable_sort(copy.begin(), copy.end(),
                                     [](const Message &a, const Message &b) { return zelto::compareMessages(a, b) < 0; });
                    benchmark::DoNotOptimize(copy);
                });
                char name[64];
                std::snprintf(name, sizeof name, "window %lld into %lld%s", static_cast<long long>(windowSize),
                              static_cast<long long>(listSize), fresh ? " +1" : "");
                std::printf("%-28s %12.4f %12.4f %12.1f %8.2f\n", name, merge, floor, double(listSize) / merge,
                            merge / floor);
            }
        }
    return 0;
}
