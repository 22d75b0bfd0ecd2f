#pragma once
// Which item a message of the chat list becomes, which body its bubble row
// holds, and the measures that follow from that: maximum widths, the frame's
// border and the body's opacity. Pure functions of the message.

#include "zelto/core/models/message.h"

#include <QColor>

namespace zelto {

enum class MessageItemKind {
    SocialPost,    // the approval card of a social post
    Notification,  // the notification card
    InternalNote,  // the internal-note line
    AutoClient,    // the line of an automatic message to the client
    BubbleRow,     // an ordinary message: sender line, body, reactions, footer
};

enum class BubbleBody {
    Deleted,
    LegacyAttachment,
    Rich,
    Location,
    Sticker,
    Photo,  // photos and GIFs
    Video,
    Text,   // text, voice notes and audio files, other files, call logs, anything else
};

// The first rule that holds: a social post (not deleted), a notification
// source, an internal note, an automatic message to the client, else a row.
MessageItemKind messageItemKind(const Message &m);
// The body of a bubble row.
BubbleBody bubbleBody(const Message &m);
// Not deleted and the rich payload renderable.
bool isRichMessage(const Message &m);
// An address or a local file (a message still being sent).
bool hasMediaSource(const Message &m);
// An attachment address, not deleted, and neither a GIF nor a sticker.
bool canDownload(const Message &m);

// The maximum bubble width on a list `width` wide: 0.68 of it from 600 up (also
// for a width that is no number), else 0.78, clamped to 160..820.
double bubbleMaxWidth(double width);
// The maximum width of a rich bubble.
double richBubbleMaxWidth(double listWidth, double windowWidth);
// The width the bubble row of `m` may take on a list `available` wide (the
// window width when that is unbounded or no number).
double bubbleRowMaxWidth(const Message &m, double available, double windowWidth);

// 0.6 for a text still being sent (pending, no attachment) in the bodies that
// dim; 1 otherwise. The video card never dims.
double bodyOpacity(const Message &m, BubbleBody body);

struct FrameBorder {
    qreal width = 0;  // 0: no border
    QColor color;
    bool operator==(const FrameBorder &) const = default;
};
// The border of the frame of a photo card, video card or text bubble: amber for
// the current search hit, red for a failed message, a thin grey line for the
// text bubble of somebody else's message, else none.
FrameBorder frameBorder(const Message &m, BubbleBody body, bool isSearchHit);

// The video card's width: 190 for a portrait video, else 250.
int videoCardWidth(const Message &m);

} // namespace zelto
