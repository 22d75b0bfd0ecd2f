#pragma once
// The preview of a link whose server found playable media: an audio link is
// the caller's audio player, a video link with a play address is an inline
// video card with the link's text under it, and any other media (a YouTube
// video, a link without play address) is a poster with a play badge and
// the length that opens the link outside the app.
//
// Children for widget tests: "link-media-audio", "link-media-video",
// "link-media-poster".

#include "zelto/core/models/message_parts.h"

#include <QImage>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPainter;

namespace zelto {

struct VideoCardLook;

enum class LinkMediaForm { Audio, Video, Poster };
// The form a preview's media takes (the preview must carry media).
LinkMediaForm linkMediaForm(const LinkMedia &media);
// The source line: the provider, else the site name, upper-cased.
QString linkMediaSource(const LinkPreview &preview);
// The poster form's width (190 for a short video, else 260) and picture height (9:16 or 16:9).
qreal linkPosterWidth(const LinkMedia &media);
qreal linkPosterPictureHeight(const LinkMedia &media);
// The play badge's colour: red for "youtube", else sky blue.
QRgb linkPlayBadgeColor(const LinkMedia &media);

// Paints the poster form's picture area in `area`: the thumbnail (or the
// video placeholder), the play badge and the length badge.
void paintLinkPosterPicture(QPainter &p, const QRectF &area, const QImage &thumb, const LinkMedia &media);

// The painted card of a message row (no widget): the video and poster forms
// with their text block; the audio form is the list's audio player.
struct LinkMediaLook {
    LinkMediaForm form = LinkMediaForm::Poster;
    LinkMedia media;
    QSizeF size;     // the card, 260 wide (190 for a short video's poster)
    QRectF picture;  // the video card or the poster picture, relative to the card
    QString openUrl; // the poster's address: the media's open address, else the link's
    QString source;
    QStringList title;  // at most 2 lines
    QString description;
    QRectF sourceRect, titleRect, descriptionRect, linkGlyph;  // relative to the card
};
// The look of a preview with video or other media, at most `maxWidth` wide.
LinkMediaLook layoutLinkMedia(const LinkPreview &preview, qreal maxWidth);
// The video form's card layers (without a player) in `box`.
VideoCardLook linkVideoLook(const LinkMediaLook &look, const QRectF &box);
// Paints the card with its top left at `at`; `thumb` is the poster once loaded (or null).
void paintLinkMedia(QPainter &p, const LinkMediaLook &look, QPointF at, bool onDark, const QImage &thumb);

class LinkMediaCard : public QWidget {
    Q_OBJECT
public:
    using AudioBuilder = std::function<QWidget *(const QString &playUrl, const QString &title)>;
    LinkMediaCard(LinkPreview preview, bool onDark, AudioBuilder audioBuilder, QWidget *parent = nullptr);

    LinkMediaForm form() const { return form_; }
    // Opens the media's open address, else the link's (Nav::openExternal unless a test replaced it).
    static std::function<void(const QString &)> &openExternal();

private:
    QWidget *textBlock(QWidget *parent) const;
    LinkPreview preview_;
    bool onDark_;
    LinkMediaForm form_;
};

} // namespace zelto
