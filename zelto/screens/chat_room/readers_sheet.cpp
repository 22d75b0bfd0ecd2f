/*
 * Builds the list of a message's readers once, in the ReadersSheet constructor, from the read
 * positions the message already carries; no request is made here. distinctReaders reduces those
 * positions to the people to show, and readerRow turns each into a widget. showMessageInfo is the
 * entry point: it has the sheet put up over a widget and stays suspended until it closes. The
 * sheet does not follow later reads, so a new one must be opened to see them.
 */
#include "zelto/screens/chat_room/readers_sheet.h"

#include "zelto/core/avatar_ring.h"
#include "zelto/core/config.h"
#include "zelto/core/format.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/bubble_accessories.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {
namespace {

// Room for a small avatar with the widest ring, so that the faces and the
// names of all rows line up, ringed or not.
int avatarSlot() {
    // The overflow counts on both sides: a diameter of 32 with a widest overflow of 4 would give a
    // slot of 40. Taking the maximum over the known decorations makes the result the same for each
    // row.
    const double d = avatarMetrics(AvatarSize::sm).diameter;
    int overflow = AvatarRing::overflow(QStringLiteral("ocean"), d);
    for (const QString &ring : avatarDecorations()) overflow = std::max(overflow, AvatarRing::overflow(ring, d));
    return int(d) + 2 * overflow;
}

QWidget *readerRow(const ReadReceipt &reader, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("readers-row-") + QString::number(reader.userId));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);  // the avatar slot holds the room of a ring
    line->setSpacing(10);
    Avatar::Fields f;
    f.url = reader.avatarUrl.isEmpty() ? QString() : AppConfig::absChat(reader.avatarUrl);
    f.name = reader.name;
    f.size = AvatarSize::sm;
    f.userId = reader.userId;
    auto *slot = new QWidget(row);
    slot->setObjectName(QStringLiteral("readers-avatar"));
    slot->setFixedSize(avatarSlot(), avatarSlot());
    auto *centred = new QHBoxLayout(slot);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(new Avatar(f, slot), 0, Qt::AlignCenter);
    line->addWidget(slot);
    auto *name = new QLabel(row);
    name->setObjectName(QStringLiteral("readers-name"));
    name->setFont(kitFont(13, QFont::Medium));
    // The name is cut to 500 characters before measuring, which bounds the work for very long
    // names, and then elided to 280 pixels.
    name->setText(name->fontMetrics().elidedText(reader.name.left(500), Qt::ElideRight, 280));
    line->addWidget(name, 1);
    // The read time only when the server sent one it can be read from.
    const QString when = reader.readAt.isEmpty() ? QString() : relTime(Json(reader.readAt.toStdString()));
    // An empty result from relTime also means no label, so a time that yields no text leaves no
    // gap in the row.
    if (!when.isEmpty()) {
        auto *time = new QLabel(when, row);
        time->setObjectName(QStringLiteral("readers-time"));
        time->setFont(kitFont(11));
        time->setStyleSheet(QStringLiteral("color: #94A3B8;"));
        line->addWidget(time);
    }
    return row;
}

} // namespace

// The scroll area's minimum height is 44 per reader, counting at least one and stopping at 360: no
// readers give 44, three give 132 and nine give 360.
ReadersSheet::ReadersSheet(const Message &message, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("readers-sheet"));
    setMinimumWidth(320);
    const QList<ReadReceipt> readers = distinctReaders(message.readPositions);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    // The title's number takes in both the readers listed here and the message's own read count,
    // so it need not equal the number of rows.
    auto *title = new QLabel(readStripLabel(readersShown(readers.size(), message.readPositionCount)), this);
    title->setObjectName(QStringLiteral("readers-title"));
    title->setFont(kitFont(14, QFont::DemiBold));
    titleRow->addWidget(title, 1);
    // The close callback holds the sheet weakly and does nothing if the sheet has already gone.
    QPointer<ReadersSheet> self(this);
    auto *close = new IconBtn(lucide::kX, [self] {
        if (self) closeDialog(self);
    }, {}, 36, 18, false, {}, this);
    close->setObjectName(QStringLiteral("readers-close"));
    close->setAccessibleName(s(QStringLiteral("common_close")));
    titleRow->addWidget(close);
    col->addLayout(titleRow);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(scroll);
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (const ReadReceipt &reader : readers) {
        // Filled in the loop that adds the rows, which keeps readerIds in their order.
        ids_ << reader.userId;
        rowsLayout->addWidget(readerRow(reader, rows));
    }
    if (readers.isEmpty()) {
        auto *empty = new QLabel(s(QStringLiteral("chat_not_seen")), rows);
        empty->setObjectName(QStringLiteral("readers-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: #94A3B8;"));
        rowsLayout->addWidget(empty);
    }
    // The stretch takes up spare height, so a short list stays at the top.
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    // As tall as its rows up to a screenful, then it scrolls.
    scroll->setMinimumHeight(std::min<int>(360, std::max<int>(1, int(readers.size())) * 44));
    col->addWidget(scroll, 1);
}

// The message is taken by value because a coroutine may outlive the caller's variables; the
// factory below copies it again for the sheet. Without a context it completes at once and shows
// nothing.
QCoro::Task<void> showMessageInfo(QWidget *context, Message message, std::optional<bool> group) {
    // The list is the same in groups and other conversations.
    (void)group;
    if (!context) co_return;
    auto shown = showAdaptiveSheet(context, [message] { return new ReadersSheet(message); }, 460);
    const QVariant closed = co_await std::move(shown);
    (void)closed;
}

} // namespace zelto
