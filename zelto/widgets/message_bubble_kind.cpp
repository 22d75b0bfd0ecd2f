/*
 * Sorts a message through ordered tests in which the first match decides, then derives measures
 * from the outcome. The body chosen for a bubble row is passed back in to pick its opacity and its
 * border, while the width rule depends on whether the message is rich. Nothing is kept between
 * calls.
 */
#include "zelto/widgets/message_bubble_kind.h"

#include "zelto/core/rich_renderable.h"

#include <algorithm>
#include <cmath>

namespace zelto {

MessageItemKind messageItemKind(const Message &m) {
    if (!m.deleted && m.socialPost.is_object() && !m.socialPost.empty()) return MessageItemKind::SocialPost;
    if (m.isNotification()) return MessageItemKind::Notification;
    if (m.isInternalNote()) return MessageItemKind::InternalNote;
    if (m.isAutoToClient()) return MessageItemKind::AutoClient;
    return MessageItemKind::BubbleRow;
}

bool isRichMessage(const Message &m) { return !m.deleted && m.richRaw && richRenderable(*m.richRaw); }

bool hasMediaSource(const Message &m) { return !m.attachmentUrl.isEmpty() || !m.localAttachmentPath.isEmpty(); }

bool canDownload(const Message &m) { return !m.attachmentUrl.isEmpty() && !m.deleted && !m.isGif() && !m.isSticker(); }

BubbleBody bubbleBody(const Message &m) {
    if (m.deleted) return BubbleBody::Deleted;
    if (m.isLegacyMissing()) return BubbleBody::LegacyAttachment;
    if (isRichMessage(m)) return BubbleBody::Rich;
    if (m.isLocation()) return BubbleBody::Location;
    // An image or video with neither an address nor a local file falls through to Text.
    if (m.isImage() && hasMediaSource(m)) return m.isSticker() ? BubbleBody::Sticker : BubbleBody::Photo;
    if (m.isVideo() && hasMediaSource(m)) return BubbleBody::Video;
    return BubbleBody::Text;
}

double bubbleMaxWidth(double width) {
    const double share = (std::isnan(width) || width >= 600) ? 0.68 : 0.78;
    // The share drops at 600, so the result does too: 599 gives 467.2 but 600 gives 408. NaN is
    // turned into 0 first and ends at 160, because the clamp would let NaN through.
    const double w = std::isnan(width) ? 0.0 : width * share;
    return std::clamp(w, 160.0, 820.0);
}

double richBubbleMaxWidth(double listWidth, double windowWidth) {
    const double c = std::clamp(std::isfinite(windowWidth) ? windowWidth * 0.86 : 560.0, 200.0, 560.0);
    // Keeps 40 free beside the bubble: a window of 1000 allows 560, yet a list of 500 cuts that to
    // 460. A list of 180 leaves 140, which is raised to 160.
    if (c > listWidth - 40) return std::clamp(listWidth - 40, 160.0, 560.0);
    return c;
}

double bubbleRowMaxWidth(const Message &m, double available, double windowWidth) {
    const double width = std::isfinite(available) ? available : windowWidth;
    return isRichMessage(m) ? richBubbleMaxWidth(width, windowWidth) : bubbleMaxWidth(width);
}

double bodyOpacity(const Message &m, BubbleBody body) {
    switch (body) {
    case BubbleBody::Location:
    case BubbleBody::Sticker:
    case BubbleBody::Photo:
    case BubbleBody::Text:
        return m.isPending() && !m.hasAttachment() ? 0.6 : 1.0;
    default:
        return 1.0;
    }
}

FrameBorder frameBorder(const Message &m, BubbleBody body, bool isSearchHit) {
    if (isSearchHit) return {2, QColor(0xFB, 0xBF, 0x24)};
    if (m.isFailed()) return {2, QColor(0xF8, 0x71, 0x71)};
    if (body == BubbleBody::Text && !m.isMine) return {1, QColor(0xE2, 0xE8, 0xF0)};
    return {};
}

int videoCardWidth(const Message &m) {
    const auto media = AttachmentMedia::fromJson(m.attachmentMediaRaw);
    // Without the lower bound, a width of 0 would pass as portrait. A square video counts as
    // landscape.
    const bool portrait = media && media->width >= 1 && media->width < media->height;
    return portrait ? 190 : 250;
}

} // namespace zelto
