/*
 * Turns a list of notes into the nodes and edges of a graph, optionally narrowed to one topic. The
 * build first picks the notes to include, then adds their nodes, the link edges with any targets
 * outside the list, and last the hubs for shared topics. Edges refer to nodes by index, so nodes
 * are only ever appended. Colours come from a ranking of source labels, which notes and hubs
 * share.
 */
#include "zelto/screens/memory/memory_graph.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace zelto {

namespace {

constexpr std::array<quint32, 8> kSourceRankColors = {0xFFDC2626, 0xFF0891B2, 0xFFB45309, 0xFF7C3AED,
                                                      0xFF059669, 0xFFDB2777, 0xFF0D6EFD, 0xFF4D7C0F};
constexpr quint32 kPersonalPlain = 0xFF64748B;
constexpr quint32 kCompanyPlain = 0xFF059669;
constexpr quint32 kMissingTarget = 0xFFCBD5E1;
constexpr int kTopicTags = 6;

// Count by lower-case key, ordered by count (highest first), then by key.
QStringList rankedKeys(const QHash<QString, int> &counts, int minimum) {
    QStringList keys;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() >= minimum) keys.append(it.key());
    // QHash has no fixed iteration order, so equal counts fall back to the key; the same notes
    // then give the same colours and hubs each time.
    std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
        const int ca = counts.value(a), cb = counts.value(b);
        if (ca != cb) return ca > cb;
        return a < b;
    });
    return keys;
}

} // namespace

bool isMemoryGraphNoise(const QString &text) {
    static const QSet<QString> kNoise = {
        QStringLiteral("jp"),          QStringLiteral("ja"),
        QStringLiteral("pt"),          QStringLiteral("en"),
        QStringLiteral("tl"),          QStringLiteral("doc"),
        QStringLiteral("docs"),        QStringLiteral("shared"),
        QStringLiteral("orvane"),      QStringLiteral("orvane_system"),
        QStringLiteral("registro"),    QStringLiteral("documento"),
        QStringLiteral("tutorial"),    QStringLiteral("how_to"),
        QStringLiteral("action_tutorial"), QStringLiteral("faq"),
        QStringLiteral("guide_generated"), QStringLiteral("auto"),
        QStringLiteral("qa_promoted"), QStringLiteral("chat_history"),
        QStringLiteral("note"),        QStringLiteral("rule"),
        QStringLiteral("table_list"),  QStringLiteral("revave")};
    const QString lower = text.toLower();
    if (lower.size() < 2 || kNoise.contains(lower) || lower.startsWith(QStringLiteral("lang_"))) return true;
    // Tags that look like file names are noise in any case: "Plan.MD" is compared as "plan.md".
    for (const auto *suffix : {".md", ".txt", ".json", ".php"})
        if (lower.endsWith(QLatin1String(suffix))) return true;
    return false;
}

QStringList memoryGraphTopics(const MemoryNote &note) {
    QStringList topics;
    QSet<QString> seen;
    const auto add = [&](const QString &topic) {
        if (topic.isEmpty()) return;
        const QString lower = topic.toLower();
        if (seen.contains(lower)) return;
        seen.insert(lower);
        topics.append(topic);
    };
    // The label skips the noise test, so "doc" is a topic as a source label but not as a tag.
    // Being added first, its spelling wins over a tag that differs only in case.
    add(note.sourceLabel.trimmed());
    // The limit counts tags before the noise test: with six noise tags in front, a useful seventh
    // is not reached.
    for (qsizetype i = 0; i < std::min<qsizetype>(note.tags.size(), kTopicTags); ++i) {
        const QString tag = note.tags[i].trimmed();
        if (!isMemoryGraphNoise(tag)) add(tag);
    }
    return topics;
}

bool memoryNoteHasTopic(const MemoryNote &note, const QString &topic) {
    const QString t = topic.toLower();
    if (t.isEmpty()) return true;
    if (note.sourceLabel.toLower() == t) return true;
    // Looks at all tags, also noise and those after the sixth, so a filter can match a note for
    // which memoryGraphTopics does not list the topic.
    return std::any_of(note.tags.begin(), note.tags.end(), [&](const QString &tag) { return tag.toLower() == t; });
}

quint32 memoryNoteColor(const MemoryNote &note) {
    if (!note.sourceLabel.isEmpty()) return memoryColorFor(note.sourceLabel);
    if (!note.tags.isEmpty()) return memoryColorFor(note.tags.first());
    return note.vault == MemoryVault::company ? kCompanyPlain : kPersonalPlain;
}

QHash<QString, quint32> memoryGraphSourceColors(const QList<MemoryNote> &notes) {
    QHash<QString, int> counts;
    for (const auto &note : notes) {
        const QString label = note.sourceLabel.trimmed().toLower();
        if (!label.isEmpty()) ++counts[label];
    }
    QHash<QString, quint32> colors;
    const QStringList ranked = rankedKeys(counts, 1);
    // Colours repeat after eight labels: the ninth, at index 8, gets 8 % 8 = 0 and so the first
    // colour again.
    for (qsizetype i = 0; i < ranked.size(); ++i)
        colors.insert(ranked[i], kSourceRankColors[static_cast<size_t>(i) % kSourceRankColors.size()]);
    return colors;
}

int MemoryGraph::hubCount() const {
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [](const auto &n) { return n.isHub; }));
}

MemoryGraph MemoryGraph::build(const QList<MemoryNote> &notes, const MemoryTitleResolver &resolver,
                               const QString &topic) {
    const QString t = topic.toLower();
    QHash<QString, qsizetype> byKey;
    QList<QString> keys;
    keys.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        keys.append(memoryKey(notes[i].title));
        byKey.insert(keys.last(), i);
    }
    const QHash<QString, quint32> sourceColors = memoryGraphSourceColors(notes);
    const auto colorOf = [&](const MemoryNote &note) {
        const QString label = note.sourceLabel.trimmed().toLower();
        if (!label.isEmpty()) {
            if (auto it = sourceColors.constFind(label); it != sourceColors.constEnd()) return it.value();
        }
        // Reached by notes without a label, and by notes from the resolver whose label no note in
        // the list carries.
        return memoryNoteColor(note);
    };

    QSet<QString> seeds;
    for (qsizetype i = 0; i < notes.size(); ++i)
        if (memoryNoteHasTopic(notes[i], t)) seeds.insert(keys[i]);
    // A copy, so that neighbours do not bring in their own neighbours. If only A has the topic and
    // A links to B, which links to C, then A and B are included and C is not.
    QSet<QString> included = seeds;
    if (!t.isEmpty()) {
        for (qsizetype i = 0; i < notes.size(); ++i) {
            for (const auto &link : notes[i].links) {
                const QString k = memoryKey(link);
                if (seeds.contains(keys[i]) && byKey.contains(k)) included.insert(k);
                // Links count in both directions: a note that points at a seed is a neighbour too.
                if (seeds.contains(k)) included.insert(keys[i]);
            }
        }
    }

    MemoryGraph g;
    QHash<QString, int> nodeOf;
    const auto addNode = [&](MemoryGraphNode node) {
        const int index = static_cast<int>(g.nodes.size());
        nodeOf.insert(node.id, index);
        g.nodes.append(std::move(node));
        return index;
    };
    for (qsizetype i = 0; i < notes.size(); ++i) {
        // Notes with the same title key share one node, made from the first of them; the links of
        // all of them leave from it.
        if (!included.contains(keys[i]) || nodeOf.contains(keys[i])) continue;
        addNode({keys[i], notes[i].title, notes[i], false, 0, colorOf(notes[i])});
    }

    QSet<std::pair<int, int>> edgeSet;
    const auto addEdge = [&](int a, int b) {
        // Ordering the ends makes links undirected: 5 to 2 and 2 to 5 both become (2, 5) and give
        // one edge.
        const std::pair<int, int> e{std::min(a, b), std::max(a, b)};
        if (edgeSet.contains(e)) return;
        edgeSet.insert(e);
        g.edges.append(e);
    };
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (!included.contains(keys[i])) continue;
        // The lookup cannot miss, because the loop above made a node for each included key.
        const int from = nodeOf.value(keys[i]);
        for (const auto &link : notes[i].links) {
            const QString k = memoryKey(link);
            std::optional<MemoryNote> found;
            bool inVault = false;
            if (auto it = byKey.constFind(k); it != byKey.constEnd()) {
                found = notes[it.value()];
                inVault = true;
            } else if (resolver) {
                found = resolver(link);
            }
            // A target found nowhere gets a placeholder node in the whole-vault graph only; under
            // a topic the link is dropped.
            if (!found && !t.isEmpty()) continue;
            // A neighbour may link to a note the topic left out. Without this check that note
            // would come back as a link target.
            if (inVault && !included.contains(k)) continue;
            // An earlier link may have added the target already, so repeated links to one missing
            // title meet in a single node.
            int to = nodeOf.value(k, -1);
            if (to < 0) {
                to = found ? addNode({k, found->title, found, false, 0, colorOf(*found)})
                           : addNode({k, link, std::nullopt, false, 0, kMissingTarget});
            }
            // A note that links to itself gets no edge.
            if (to != from) addEdge(from, to);
        }
    }

    // Topics, counted once per node under their lower-case form.
    QList<QStringList> topicsOf(g.nodes.size());
    QHash<QString, int> counts;
    QHash<QString, QString> firstForm;
    for (qsizetype i = 0; i < g.nodes.size(); ++i) {
        // Placeholders for missing targets have no note and so add to no topic.
        if (!g.nodes[i].note) continue;
        topicsOf[i] = memoryGraphTopics(*g.nodes[i].note);
        for (const auto &topicText : topicsOf[i]) {
            const QString lower = topicText.toLower();
            ++counts[lower];
            if (!firstForm.contains(lower)) firstForm.insert(lower, topicText);
        }
    }
    // The filter's own topic does not become a hub. Without a filter `t` is empty, and as no topic
    // is empty, nothing is removed.
    counts.remove(t);
    QStringList hubs = rankedKeys(counts, 2);
    // The ranking puts the rarest topics last, so those are the ones cut.
    if (hubs.size() > kMaxHubs) hubs.resize(kMaxHubs);
    QHash<QString, int> hubIndex;
    for (const auto &lower : hubs) {
        // A topic that is also a source label takes the label's ranked colour, matching the notes
        // that carry it.
        const quint32 color = sourceColors.contains(lower) ? sourceColors.value(lower)
                                                           : memoryColorFor(firstForm.value(lower));
        hubIndex.insert(lower, addNode({QStringLiteral("hub:") + lower, firstForm.value(lower), std::nullopt,
                                        true, 0, color}));
    }
    // topicsOf was sized before the hubs were added, so the loop ends ahead of them. Each topic
    // occurs once per node, so these edges need no check for duplicates.
    for (qsizetype i = 0; i < topicsOf.size(); ++i)
        for (const auto &topicText : topicsOf[i])
            if (auto it = hubIndex.constFind(topicText.toLower()); it != hubIndex.constEnd())
                g.edges.append({static_cast<int>(i), it.value()});

    // Counted last, when both kinds of edges are in: a note with two links and one hub has degree
    // 3.
    for (const auto &[a, b] : g.edges) {
        ++g.nodes[a].degree;
        ++g.nodes[b].degree;
    }
    return g;
}

} // namespace zelto
