#pragma once
// The graph of a memory vault: note topics and colours, and the nodes
// (notes, link targets, topic hubs) and edges the graph view draws.

#include "zelto/core/memory_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace zelto {

// The source label (trimmed) and the tags among the first six that are not
// noise, each once ignoring case.
QStringList memoryGraphTopics(const MemoryNote &note);
bool isMemoryGraphNoise(const QString &text);
// An empty topic matches every note.
bool memoryNoteHasTopic(const MemoryNote &note, const QString &topic);
quint32 memoryNoteColor(const MemoryNote &note);
// Lower-case source label -> colour, by how many notes carry the label.
QHash<QString, quint32> memoryGraphSourceColors(const QList<MemoryNote> &notes);

struct MemoryGraphNode {
    // A note's title key, or "hub:" and the lower-case topic.
    QString id;
    QString title;
    std::optional<MemoryNote> note;
    bool isHub = false;
    int degree = 0;
    quint32 color = 0;
};

// Looks a link up in another vault.
using MemoryTitleResolver = std::function<std::optional<MemoryNote>(const QString &)>;

struct MemoryGraph {
    // Notes in note order, then link targets as met, then hubs.
    QList<MemoryGraphNode> nodes;
    // Link edges first, topic edges after; the smaller index first in link edges.
    QList<std::pair<int, int>> edges;

    int hubCount() const;

    static constexpr int kMaxHubs = 48;
    // `topic` empty: the whole vault; otherwise the notes with the topic and
    // their direct link neighbours.
    static MemoryGraph build(const QList<MemoryNote> &notes, const MemoryTitleResolver &resolver = {},
                             const QString &topic = {});
};

} // namespace zelto
