#pragma once
// The pieces a message bubble places around its content, laid out and painted
// without widgets as part of the bubble's cached layout:
// - the reply chip at the top of a reply (sender and quoted text, one line each);
// - the link preview card of the first link (LinkPreviewCard) (image, site name, title and
//   description, or the media card of a playable link), shown once the
//   engine's preview of the address has arrived;
// - the read-position strip under a message (ReadPositionStrip: three reader
//   avatars, "+n");
// - the centred lines of internal notes and of automatic messages to the
//   client, which replace the whole bubble;
// - the tool activity panel above an AI reply (ToolActivityPanel: the count,
//   and expanded the tools with their status marks).
// Hit areas and tooltips live in the laid-out pieces; the list keeps which
// lines are expanded by message key (BubbleExpansions).

#include "zelto/core/models/message.h"
#include "zelto/core/models/message_parts.h"
#include "zelto/widgets/voice_player.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace zelto {

class BubbleImages;
struct BubbleHit;
struct LinkMediaLook;
struct BubbleLayout;

// ---- texts and rules

struct ReplyChipText {
    QString sender;
    QString quote;
    bool operator==(const ReplyChipText &) const = default;
};
// The body, else the attachment name, else "..." (line breaks as spaces); the
// sender name, else "Message" in the current language. Missing or null values
// count as empty.
ReplyChipText replyChipText(const Json &replyTo);

// One entry per user id in first-seen order (a later entry replaces the
// earlier one in its place); ids below 1 and the ids 79 and 80 left out.
QList<ReadReceipt> distinctReaders(const QList<ReadReceipt> &positions);
// The number the strip stands for: the larger of the server's count and the readers.
qint64 readersShown(qsizetype readers, qint64 positionCount);
// "Read by" in the current language, a space and `n`.
QString readStripLabel(qint64 n);

enum class LinkPreviewForm {
    None,   // no preview (yet), or neither title nor description
    Media,  // the media link card
    Card,   // image, site name, title, description
};
LinkPreviewForm linkPreviewForm(const std::optional<LinkPreview> &preview);
// Up to two description lines without a site name, one with.
int linkDescriptionLines(const LinkPreview &preview);

// The server label of the message, else the line's default text.
QString internalNoteLabel(const Message &m);
QString autoClientLabel(const Message &m);
// The trimmed body up to the first line break ("\r\n" counts as one).
QString noteFirstLine(const QString &noteText);

// "1 tool" for a count of 1, else the many-tools text with the count.
QString toolCountText(qint64 count);
enum class ToolStatus { Done, Running, Failed };
ToolStatus toolStatusOf(const QString &status);
// The label, else the name.
QString toolItemTitle(const ToolActivityItem &item);
// The title and the summary, the empty ones left out, joined with " — ".
QString toolItemTooltip(const ToolActivityItem &item);

// ---- what the list hands the layout

struct BubbleAccessoryParams {
    // The engine's previews by requested address (none: no previews known).
    const QMap<QString, LinkPreview> *linkPreviews = nullptr;
    bool noteExpanded = false;
    bool toolsExpanded = false;
};

// ---- laid-out pieces (rectangles relative to the row, except where noted)

struct ReplyChipLayout {
    QRectF box;  // relative to the body's frame
    ReplyChipText text;
};

// The link preview card of a message's first link: laid out with the bubble
// and painted by the list, without a widget of its own.
struct LinkPreviewCard {
    QString requestUrl;  // the first link, trimmed: what the preview is asked for
    LinkPreviewForm form = LinkPreviewForm::None;
    QRectF box;          // relative to the body's frame
    QString openUrl;     // the address the server returned
    QRectF image;        // relative to the box
    QString imageUrl;
    QString site, title;
    QRectF siteRect, titleRect, descriptionRect;  // relative to the box
    QStringList description;  // its lines, the last one cut with an ellipsis
    // The media card: an audio player's place (relative to the box) and what it plays.
    QRectF audio;
    AudioBubbleParams audioParams;
    // media cards: a video or other media is the link media card (its picture relative to the box)
    std::shared_ptr<const LinkMediaLook> mediaLook;

    // Paints the card with its box placed at `at` (the body's frame).
    void paint(QPainter &p, QPointF at, bool mine, BubbleImages *images) const;
};

// The read-position strip under a message or an album: up to three reader
// avatars and "+n", one button; laid out, painted and hit-tested without a widget.
struct ReadPositionStrip {
    QRectF box;  // the button (empty: no strip)
    QList<ReadReceipt> shown;  // up to three
    QList<QRectF> avatars;
    QRectF more;
    QString moreText;  // "+n", or empty
    QString accessibleLabel;

    // The strip of `m` laid out in `area` (right-aligned for mine) 2 px under `y`.
    static ReadPositionStrip layout(const Message &m, QRectF area, bool mine, qreal y, qreal scale);
    void paint(QPainter &p, BubbleImages *images) const;
    // The button's highlight (radius 12) under the pointer, darker while pressed.
    void paintHighlight(QPainter &p, bool pressed) const;
    std::optional<BubbleHit> hitAt(QPointF pos) const;
};

struct SideLineLayout {
    enum class Kind { None, Note, AutoClient } kind = Kind::None;
    QRectF box;
    QRectF icon;
    QRectF label;
    QString labelText;
    QRectF firstLine;  // "· " and the first line (collapsed note)
    QString firstLineText;
    QRectF chevron;
    QRectF time;
    QString timeText;
    std::shared_ptr<QTextLayout> text;  // the note expanded, the automatic message's body
    QPointF textPos;
    bool expanded = false;
    bool clickable = false;
};

// The tool activity panel above an AI reply (the count, and expanded the tools
// with their status marks): laid out with the bubble, painted by the list.
struct ToolActivityPanel {
    struct Item {
        QRectF row;
        QRectF icon;
        QRectF title;
        QRectF mark;
        QString titleText;
        QString tooltip;
        bool mcp = false;
        ToolStatus status = ToolStatus::Done;
    };
    QRectF box;     // the whole panel (empty: none)
    QRectF header;  // the clickable row
    QString countText;
    bool expanded = false;
    QList<Item> items;
    QRectF guide;   // the line left of the items

    void paint(QPainter &p) const;
};

struct BubbleAccessories {
    ReplyChipLayout reply;
    LinkPreviewCard link;
    ReadPositionStrip strip;
    SideLineLayout line;
    ToolActivityPanel tools;
};

// ---- the bubble's calls (message_bubble.cpp)

// The internal-note and automatic lines with their read strip: fills the
// layout's frame, positions and size. False for any other kind.
bool layoutSideLine(BubbleLayout &l, const Message &m, const BubbleAccessoryParams &p, bool showPositions,
                    qreal listWidth, qreal scale);
// The tool activity panel at `y`, on the sender's side; returns the y below it.
qreal layoutToolPanel(BubbleLayout &l, const Message &m, const BubbleAccessoryParams &p, qreal columnLeft,
                      qreal listWidth, qreal maxWidth, qreal y, qreal scale);
// The reply chip at the top of the body and the link preview card under a text
// bubble's column, before the body's parts are moved to the row: moves the
// body-relative parts below the chip down and grows the body.
void layoutBodyAccessories(BubbleLayout &l, const Message &m, const BubbleAccessoryParams &p, const QString &firstLink,
                           qreal &bodyW, qreal &bodyH, qreal maxWidth, qreal scale);
// The read strip in the layout's positions rectangle; returns the y below it.
qreal layoutReadStrip(BubbleLayout &l, const Message &m, qreal y, qreal scale);

// Paints the side line (true when the item is one) / the row's accessories.
bool paintSideLine(QPainter &p, const BubbleLayout &l, BubbleImages *images);
void paintAccessories(QPainter &p, const BubbleLayout &l, BubbleImages *images);
// The accessory under `pos`, if any.
std::optional<BubbleHit> accessoryHitAt(const BubbleLayout &l, QPointF pos);

// ---- state the list keeps

// Which lines the user opened, by message key: kept across repaints, new
// messages and recycled rows.
class BubbleExpansions {
public:
    enum class Line { Note, Tools };
    bool expanded(const QString &key, Line line) const { return open_.contains(tag(key, line)); }
    void toggle(const QString &key, Line line);
    // The expanded flags of a row.
    void apply(BubbleAccessoryParams &p, const QString &key) const;

private:
    static QString tag(const QString &key, Line line);
    QSet<QString> open_;
};

} // namespace zelto
