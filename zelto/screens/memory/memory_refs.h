#pragma once
// The memory notes an assistant reply consulted, as the server records them
// in the message's AI run data, and the row of note chips the message bubble
// shows under such a reply: laid out, painted and hit-tested with the bubble,
// without a widget per message. A tap on a chip opens the note; a tag picked
// there opens the memory screen on that tag.

#include "zelto/core/memory_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QRectF>

#include <memory>

class QPainter;
class QWidget;

namespace zelto {

class Message;

// Note stubs (id, vault, trimmed title) from "memory_refs"; entries that are
// not objects, without an id of at least 1 or without a title are skipped.
QList<MemoryNote> memoryRefsOf(const Json &aiRuntime);
QList<MemoryNote> memoryRefsOf(const Message &message);

struct MemoryRefsRow {
    static constexpr int kMaxChips = 5;
    struct Chip {
        QRectF rect;
        QRectF icon;
        QRectF text;
        QString title;  // as drawn (cut with an ellipsis)
        MemoryNote stub;
        // "memory-ref-" and the stub's ref.
        QString key;
    };
    // The stubs to show.
    QList<MemoryNote> refs;
    QRectF box;
    QRectF caption;
    QString captionText;
    QList<Chip> chips;
    qreal scale = 1;

    // The row of `refs` from `y` down (4 above it), `maxWidth` wide from
    // `left`; none when there is nothing to show.
    static std::shared_ptr<const MemoryRefsRow> layout(QList<MemoryNote> refs, qreal left, qreal y, qreal maxWidth,
                                                       qreal scale = 1);
    void paint(QPainter &p) const;
    // The chip under `pos`, or none.
    const Chip *chipAt(QPointF pos) const;
};

// Opens the note of a reference over `context` (the stored note when the store
// has it, else the stub); a tag picked there pushes the memory screen ("memory").
QCoro::Task<void> openMemoryRef(QWidget *context, MemoryNote stub);
// The same for the reference `ref` of `message` (nothing when it has none).
void openMemoryRefOf(QWidget *context, const Message &message, const QString &ref);

} // namespace zelto
