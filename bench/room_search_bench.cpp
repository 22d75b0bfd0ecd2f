// Room search over a 10,000-message room, per keystroke, against a floor
// measured in the same run: a bare loop that lower-cases every body and tests
// containment of the lower-case query. Prints each figure with its ratio.
//  - "keystroke": the matches of the query as typed so far (the search index
//    built when the list changed, not per keystroke) and the rows whose
//    highlight changes from the previous query (those the room lays out again);
//  - "list change": rebuilding the index after the message list changed,
//    then one keystroke.

#include "zelto/screens/chat_room/message_actions_room.h"
#include "zelto/screens/chat_room/room_search.h"

#include "bench/bench_floor.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

using zelto::Json;
using zelto::Message;

namespace {

QList<Message> room() {
    const char *words[] = {"drawing", "bracket", "Tolerance", "review", "Thursday", "hole", "pattern", "freeze",
                           "Ótimo", "お疲れさまです", "supplier", "quote"};
    QList<Message> out;
    out.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        std::string body;
        for (int k = 0; k < 8; ++k) body += std::string(words[(i * 7 + k * 3) % 12]) + " ";
        body += std::to_string(i);
        out << Message::fromJson(Json{{"id", i + 1}, {"conversation_id", 1}, {"body", body}, {"deleted", i % 97 == 0}}, 1);
    }
    return out;
}

int floorCount(const QList<Message> &list, const QString &query) {
    const QString q = query.trimmed().toLower();
    int n = 0;
    for (const Message &m : list)
        if (!m.deleted && m.body.toLower().contains(q)) ++n;
    return n;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QList<Message> list = room();
    const QStringList typed = {QStringLiteral("d"), QStringLiteral("dr"), QStringLiteral("dra"), QStringLiteral("draw"),
                               QStringLiteral("drawi"), QStringLiteral("drawin"), QStringLiteral("drawing")};
    zelto::SearchIndex index;
    index.setMessages(list);
    volatile qsizetype sink = 0;
    int k = 0;
    QString shownQuery;
    QStringList shownKeys;
    const double ours = bench_floor::nsPerCall([&] {
        const QString q = typed[k++ % typed.size()];
        zelto::SearchIndex::Found found = index.find(q);
        const std::optional<QString> hit = found.keys.isEmpty() ? std::nullopt : std::optional<QString>(found.keys.front());
        sink = zelto::touchedSearchRows(shownQuery, shownKeys, std::nullopt, q, found.keys, hit).size();
        shownQuery = q;
        shownKeys = std::move(found.keys);
    }, 20);
    k = 0;
    const double floor = bench_floor::nsPerCall([&] { sink = floorCount(list, typed[k++ % typed.size()]); }, 20);
    const double rebuild = bench_floor::nsPerCall([&] {
        index.setMessages(list);
        sink = index.matches(typed[k++ % typed.size()]).size();
    }, 10);
    std::printf("%-28s %10.1f us   floor %10.1f us   ratio %.2f\n", "keystroke", ours / 1000, floor / 1000, ours / floor);
    std::printf("%-28s %10.1f us   floor %10.1f us   ratio %.2f\n", "list change + keystroke", rebuild / 1000, floor / 1000,
                rebuild / floor);
    (void)sink;
    return 0;
}
