// Mention names for message bubbles with a directory of 3,000 users, against
// floors measured in the same run:
//  - the directory rebuilt after a new contact list (first message after the
//    change), against building a bare QHash of the same ids and names;
//  - the names of 200 messages with 3 mentions each, read again as bubbles
//    are rebuilt (cached), against one bare QHash lookup per mention.
// Prints each figure with its ratio to the floor.

#include "zelto/core/chat_controller.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

using zelto::ChatController;
using zelto::ChatUser;
using zelto::Json;
using zelto::Message;

namespace {

constexpr int kUsers = 3000;
constexpr int kMessages = 200;
constexpr int kMentionsPerMessage = 3;

QList<ChatUser> users(int from, int count, const char *prefix) {
    QList<ChatUser> out;
    out.reserve(count);
    for (int id = from; id < from + count; ++id)
        out << ChatUser::fromJson(Json{{"id", id}, {"name", std::string(prefix) + std::to_string(id)}}, false);
    return out;
}

QList<Message> messages() {
    QList<Message> out;
    for (int i = 0; i < kMessages; ++i) {
        Json mentions = Json::array();
        for (int k = 0; k < kMentionsPerMessage; ++k) {
            const int id = 1 + (i * 37 + k * 911) % kUsers;
            // Some mentions carry the name the message was written with.
            if (k == 0) mentions.push_back(Json{{"id", id}, {"name", "Colleague " + std::to_string(id)}});
            else mentions.push_back(id);
        }
        out << Message::fromJson(Json{{"id", 10000 + i}, {"conversation_id", 1}, {"body", "hi"}, {"mentions", mentions}}, 1);
    }
    return out;
}

QList<qint64> mentionIds(const Message &m) {
    QList<qint64> out;
    for (const Json &v : m.mentions) out << (v.is_object() ? v["id"].get<qint64>() : v.get<qint64>());
    return out;
}

template <typename Fn>
double bestMicros(Fn fn) {
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        int reps = 0;
        const auto start = std::chrono::steady_clock::now();
        std::chrono::duration<double, std::micro> spent{};
        do {
            fn();
            ++reps;
            spent = std::chrono::steady_clock::now() - start;
        } while (spent.count() < 100000);
        best = std::min(best, spent.count() / reps);
    }
    return best;
}

void report(const char *name, double us, const char *floorName, double floor) {
    std::printf("%-34s %10.3f us   floor %-26s %10.3f us   ratio %.2f\n", name, us, floorName, floor, us / floor);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ChatController &engine = ChatController::I();
    engine.resetForTesting();
    const QList<ChatUser> contacts = users(1, kUsers - 200, "Colleague ");
    const QList<ChatUser> agents = users(kUsers - 199, 100, "Agent ");
    const QList<ChatUser> personal = users(kUsers - 99, 100, "Friend ");
    engine.agents.force(agents);
    engine.personalContacts.force(personal);
    const QList<Message> list = messages();
    QList<QList<qint64>> ids;
    for (const Message &m : list) ids << mentionIds(m);

    // The directory as a bare hash, for the floors.
    QHash<qint64, QString> bare;
    for (const auto *group : {&contacts, &agents, &personal})
        for (const ChatUser &u : *group) bare.insert(u.id, u.name);

    // A new contact list: the first bubble rebuilds the directory.
    const double rebuild = bestMicros([&] {
        engine.contacts.force(QList<ChatUser>(contacts.cbegin(), contacts.cend()));
        benchmark::DoNotOptimize(engine.mentionNames(list[0]));
    });
    const double build = bestMicros([&] {
        const QList<ChatUser> copy(contacts.cbegin(), contacts.cend());
        QHash<qint64, QString> h;
        for (const auto *group : {&copy, &agents, &personal})
            for (const ChatUser &u : *group)
                if (!h.contains(u.id)) h.insert(u.id, u.name.trimmed());
        benchmark::DoNotOptimize(h);
    });
    report("rebuild after a new contact list", rebuild, "bare QHash build", build);

    // Every message once (filling the cache), then the bubbles rebuilt.
    for (const Message &m : list) benchmark::DoNotOptimize(engine.mentionNames(m));
    const double cached = bestMicros([&] {
        for (int i = 0; i < kMessages; ++i) {
            const QHash<qint64, QString> names = engine.mentionNames(list[i]);
            for (qint64 id : ids[i]) benchmark::DoNotOptimize(names.value(id));
        }
    });
    const double lookups = bestMicros([&] {
        for (int i = 0; i < kMessages; ++i)
            for (qint64 id : ids[i]) benchmark::DoNotOptimize(bare.value(id));
    });
    report("cached names, 200 messages", cached, "bare lookup per mention", lookups);
    std::printf("per message: %.1f ns cached, %.1f ns floor; cache holds %lld\n", cached * 1e3 / kMessages,
                lookups * 1e3 / kMessages, static_cast<long long>(engine.mentionCacheSize()));
    engine.resetForTesting();
    return 0;
}
