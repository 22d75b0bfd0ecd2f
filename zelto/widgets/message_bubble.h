#pragma once
// One message of a chat room's list, laid out and painted without a widget of
// its own: the item of its kind (a card or line for social posts,
// notifications, internal notes and automatic messages to the client, else
// the bubble row with its sender line, body, reactions, footer and send error
// line). The list measures a message with layout(), caches the result by the
// item's key, width and text scale, paints it with paint() and asks hitAt()
// where a click or a hover landed.
//
// Pictures are not loaded here: paint() asks a BubbleImages source for the
// picture of an address and a box, and draws the placeholder or the media
// fallback while it has none.

#include "zelto/core/album_runs.h"
#include "zelto/core/mentions.h"
#include "zelto/core/models/message.h"
#include "zelto/core/rich_spans.h"
#include "zelto/widgets/bubble_accessories.h"  // reply chip, link preview, read strip, side lines, tool panel
#include "zelto/widgets/message_bubble_kind.h"
#include "zelto/widgets/message_footer.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/upload_overlay.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace zelto::rich {
struct RichLook;
struct RichBlockStates;
}

namespace zelto {

// albums, notification and legacy cards (zelto/widgets/album_bubble.h)
struct AlbumLayout;
struct NotificationCardLayout;
struct LegacyCardLayout;
class MessageText;
class SocialPostStates;
// media cards: the video card's layers and the file card (zelto/widgets/video_card.h, attachment_card.h)
struct VideoCardLook;
struct AttachmentCardLook;
// the notes an assistant reply consulted (zelto/screens/memory/memory_refs.h)
struct MemoryRefsRow;
struct CadCardLook;
struct LocationCardLook;

// Where the pictures of bubbles come from.
class BubbleImages {
public:
    enum class State { Loading, Shown, Failed };
    struct Picture {
        State state = State::Loading;
        QImage image;  // Shown: already scaled to the box (physical pixels)
    };
    virtual ~BubbleImages() = default;
    // The picture of `url` fitted to `box` (logical pixels); starts its load
    // when it is not known yet. An empty address fails.
    virtual Picture picture(const QString &url, QSize box, ImageFit fit, bool withAuth) = 0;
};

// message translation: what the panel under a bubble shows
struct BubbleTranslation {
    // Link: no panel, only the small "Translate" / "Show translation" link in `text`.
    enum class State { Loading, Failed, Same, Done, Link } state = State::Done;
    QString text;    // the translation, or the line of the state
    QString footer;  // where it comes from (empty: none)
    QString action;  // the footer's action ("See original", "Retry"); empty: none
    bool operator==(const BubbleTranslation &) const = default;
};

struct BubbleParams {
    Message message;
    bool showSender = false;
    bool showPositions = false;
    bool isSearchHit = false;
    QString searchQuery;
    // The engine's upload phase of the message's client id ("compressing", ...).
    QString uploadPhase;
    // The signed-in user's id (0 for none); decides the notification photo access
    // and tints the mentions of me.
    qint64 meId = 0;
    // bubble accessories: the previews known and the lines expanded
    BubbleAccessoryParams accessories;
    // albums
    QList<Message> album;  // the album's messages, oldest first (empty: one message)
    std::optional<AlbumMode> albumMode;
    // The names the text's mentions are drawn with (bubbleMentionNames); none: no mentions.
    std::shared_ptr<const NameMap> mentionNames;
    // message translation: the panel under the bubble, or none
    std::optional<BubbleTranslation> translation;
    // media cards: the drawing card's preview failed to load; the file card stands in
    bool cadPreviewFailed = false;
    // rich messages: the state of the blocks kept across layouts (none: all collapsed)
    std::shared_ptr<rich::RichBlockStates> richStates;
    // social posts: what the list's cards learnt (none: each message's own post)
    std::shared_ptr<SocialPostStates> socialStates;
};

// What a message's layout made that does not depend on the width: kept by a
// list with the row's params for the layouts of the row at other widths (a
// panel being resized), which then skip the time, the placed time and ticks,
// the text's spans and link, and take over the text's shaped lines where they
// still fit. Belongs to one message, one set of params and one text scale.
struct BubbleKept {
    std::optional<QString> time;
    std::optional<QList<PlacedMetaItem>> inner;   // placed at the origin
    std::optional<QList<PlacedMetaItem>> footer;  // placed at the origin
    std::optional<QList<RichSpan>> spans;
    std::optional<QString> link;  // the body's first link
    std::shared_ptr<MessageText> text;  // the body's text of the last layout
};

// What lies under a point of a laid-out bubble.
struct BubbleHit {
    enum class Part {
        None,
        Body,        // the body: right click and long press open the actions, a double click reacts
        Reaction,    // a chip: `emoji`
        Retry,       // the failed state of the footer
        Image,       // a photo, sticker or video: `url` and `name` open it
        Attachment,  // a file card: `url` and `name`
        Placeholder, // a picture held back by the download policy
        Download,    // the save button of a photo, video or audio: `url` and `name`
        UploadOverlay, // the upload overlay of my message still in the outbox: `tooltip`
        // bubble accessories
        NoteToggle,  // an internal note with text: expands or collapses it
        ToolsToggle, // the tool activity panel's header
        LinkPreview, // the link preview card: `url` is the address to open outside
        ReadStrip,   // the read-position strip: who read the message
        Link,        // a link of the text: `url` opens outside the application
        Mention,     // a mention of the text: `userId`
        InlineImage, // an inline image of the text: `url`, `name` "imagem"
        DrawingButton, // a drawing-BOM button of the text: `url`
        VideoPlay,   // a video card's play ("play") or full-screen ("fullscreen") button: `name`
        MemoryRef,   // a chip of the memory references row: `url` is the note's ref
        Translation, // message translation: the link or the panel under the bubble
        LocationCard, // a location card: `name` is "directions", "stop", "map" (its buttons) or "preview"
    };
    Part part = Part::None;
    QString emoji;
    QString url;
    QString name;
    QString tooltip;
    // albums and cards: the album's message under the point, and what the click does there
    int albumIndex = -1;
    QString albumAction{};
    qint64 userId = 0;
    bool operator==(const BubbleHit &) const = default;
};

struct BubbleChip {
    QRectF rect;
    QString emoji;
    QString label;  // emoji, space, count
    bool mine = false;
};

struct BubbleLayout {
    MessageItemKind kind = MessageItemKind::BubbleRow;
    BubbleBody body = BubbleBody::Text;
    bool mine = false;
    QSizeF size;       // the whole row: the width it was laid out at, its height
    qreal maxWidth = 0;

    // Card and line kinds (seams for their own views); a rich body's texts, one per line.
    QString cardText;
    // rich messages: the blocks' column and its box inside the frame
    std::shared_ptr<const rich::RichLook> richLook;
    QRectF richBox;
    // social posts: the card's box in the row (empty for other kinds)
    QRectF socialBox;

    // Avatar column of somebody else's message.
    QRectF avatar;
    QString avatarInitials;
    QString avatarUrl;
    qint64 avatarSeed = 0;
    qint64 avatarUser = 0;  // whose ring and presence the avatar shows

    QRectF senderLine;
    QString senderText;
    QRectF roleBadge;
    QString roleText;

    QRectF frame;  // the body's frame (empty for a sticker)
    QColor fill;
    FrameBorder border;
    bool shadow = true;
    qreal opacity = 1;

    std::shared_ptr<QTextLayout> text;  // the body's text part, or none
    QPointF textPos;
    QColor textColor;
    // The body's text part drawn from its rich spans (at textPos), or none.
    std::shared_ptr<MessageText> richText;

    QRectF image;  // photo, sticker or video picture box
    QString imageUrl;       // preview address
    QString imageFullUrl;   // second try when the preview fails (empty: none)
    ImageFit imageFit = ImageFit::Cover;
    bool imageAuth = false;
    bool heldBack = false;  // the download policy holds the picture back
    QString openUrl, openName;
    QString imageLabel;     // a video's duration on its placeholder
    // the media gate: the tiny preview, the pill's label and the icon without preview
    QString gateTinyUrl;
    QString gateLabel;
    char32_t gateIcon = 0;

    QRectF attachment;   // file, CAD or audio card inside a text bubble
    enum class Card { None, File, Cad, Audio } card = Card::None;
    QString cardTitle, cardSubtitle;

    QRectF download;  // the download button
    QRectF overlay;   // the upload overlay circle
    bool overlayFailed = false;
    UploadOverlayState overlayState;  // as the upload phase of the params had it

    QList<BubbleChip> chips;
    QList<PlacedMetaItem> footer;
    QList<PlacedMetaItem> inner;
    QRectF errorRect;
    std::shared_ptr<QTextLayout> error;
    QRectF positions;  // the read-position strip's place
    QString deletedText;
    QString mediaFallback;

    // bubble accessories: reply chip, link preview, read strip, side lines, tool panel
    BubbleAccessories acc;
    // media cards: what a video card's layers show (its box is `image`) and a file card (its box is `attachment`)
    std::shared_ptr<const VideoCardLook> videoCard;
    std::shared_ptr<const AttachmentCardLook> fileCard;
    std::shared_ptr<const CadCardLook> cadCard;  // its box is `attachment`
    // location messages: the card laid out when the row was (its box is `image`)
    std::shared_ptr<const LocationCardLook> locationCard;
    // albums, notification and legacy cards
    std::shared_ptr<const AlbumLayout> album;
    std::shared_ptr<const NotificationCardLayout> notificationCard;
    std::shared_ptr<const LegacyCardLayout> legacyCard;
    // memory references: the row under a received reply, or none
    std::shared_ptr<const MemoryRefsRow> memoryRefs;
    // message translation: the panel's card, its text and its footer line
    QRectF translationBox;
    std::shared_ptr<QTextLayout> translationText, translationFooter, translationAction;
    QPointF translationTextPos, translationFooterPos;
    qreal translationActionOffset = 0;  // the action's place after the footer's text
    bool translationIsLink = false;
    qreal translationGlyphSize = 12;
    QColor translationFill, translationColor;
};

class MessageBubble {
public:
    // Row space above and below each bubble row.
    static constexpr qreal kRowGap = 1;
    static constexpr qreal kAvatarColumn = 36;
    static constexpr qreal kPhotoWidth = 220;
    static constexpr qreal kStickerWidth = 176;

    // Lays the message out on a list `width` wide in a window `windowWidth` wide.
    // `kept`: what an earlier layout of the same params at the same scale made
    // (empty at first); it is used and filled, and the result is the same as without it.
    static BubbleLayout layout(const BubbleParams &params, qreal width, qreal windowWidth, qreal textScale = 1,
                               BubbleKept *kept = nullptr);
    // Paints the laid-out message with its top left corner at the painter's origin.
    // `hostsWidgets`: the caller lays a voice player over the audio card and an
    // UploadOverlay over the overlay circle, so their stand-ins are left out.
    static void paint(QPainter &p, const BubbleLayout &l, BubbleImages *images, bool hostsWidgets = false);
    // The part under `pos` (relative to the row's top left corner).
    static BubbleHit hitAt(const BubbleLayout &l, QPointF pos);
    // media cards: whether the drawing card's preview has failed to load (the row then lays out the file card)
    static bool cadPreviewFailed(const BubbleLayout &l, BubbleImages *images);

    // The media fallback's text: the media's alt text, else the attachment
    // name, else "Media unavailable" in the current language.
    static QString mediaFallbackText(const Message &m);
    // The deleted text for my own message or somebody else's.
    static QString deletedText(bool mine);
    // The width of the invisible box after the last line of a plain text
    // (room for the time, and my ticks).
    static qreal timeSpacer(bool mine) { return mine ? 50 : 34; }
};

// The avatar column of somebody else's message: the photo when it is there, else
// the initials in `initialsFont` on the sender's colour.
// The sender's avatar: the photo or the initials, the sender's ring around
// it (moving while the ring clock runs) and the presence dot of a group's sender.
void paintBubbleAvatar(QPainter &p, const BubbleLayout &l, BubbleImages *images, const QFont &initialsFont);

// A message whose trimmed body is not empty, with no attachment and no link.
bool isPlainTextMessage(const Message &m);

} // namespace zelto
