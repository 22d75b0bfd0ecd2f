#pragma once
// The video of a message (or of a link) in the conversation: a poster with
// the video's length, the upload that is still running, the server's
// preparation of a copy for playback, and on request an inline player. Only
// one inline player plays at a time in the whole process (OnePlayer); a
// button opens FullscreenVideoScreen over the window with the same player.
//
// The message list paints the card of every row from its look with
// paintVideoCard (no widget); a VideoMessageCard widget exists only for the
// card that plays, and paints with the same painter.
//
// Children for widget tests: "video-card" (the card), "video-card-layers"
// (the layers over the picture, which take the clicks), "video-card-poster",
// "video-card-local-frame".

#include "zelto/core/attachment_download.h"
#include "zelto/core/models/message.h"
#include "zelto/widgets/upload_overlay.h"

#include "platform/video_player.h"

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace zelto {

class NetImage;

inline constexpr framework::Duration kVideoOpenLimit{25000};
inline constexpr framework::Duration kLocalFrameOpenLimit{15000};
inline constexpr char32_t kGlyphPlay = 0xe13c;
inline constexpr char32_t kGlyphPause = 0xe12e;
inline constexpr char32_t kGlyphExpand = 0xe21a;

// "m:ss" under an hour, else "h:mm:ss", from the milliseconds rounded to whole
// seconds (halves up); empty under one second.
QString formatMediaDuration(qint64 ms);

// The small pill over media: an optional spinner, a 4 px gap, then the text
// (11 px semibold tabular white) on 62 % black, corner radius 6.
class MediaBadge {
public:
    MediaBadge() = delete;
    static QSizeF size(const QString &text, bool spinner);
    // Paints the badge with its top left corner at `at`.
    static void paint(QPainter &p, QPointF at, const QString &text, bool spinner, qreal spinTurn = 0);
};

// The dark slate diagonal gradient, with a video glyph (34 px, 54 % white) when `showGlyph`.
void paintVideoPlaceholder(QPainter &p, const QRectF &box, bool showGlyph);

// The card's height for a width: width over the aspect ratio (the player's
// when above 0, else the media's sides, each falling back on 16 and 9),
// clamped to 110..380; at least 160 × `textScale` while uploading.
qreal videoCardHeight(qreal width, qint64 mediaWidth, qint64 mediaHeight, double playerAspect, bool uploading,
                      qreal textScale = 1);

// What the card's layers show; the painter and the hit test read it.
struct VideoCardLook {
    QRectF box;
    // The picture: a frame of the video (drawn at its aspect ratio, centred)
    // or the poster / local frame (covering the box). Null: the placeholder
    // (`glyph` on it) unless `pictureDrawn` says the caller drew the poster.
    QImage picture;
    bool pictureIsVideo = false;
    bool pictureDrawn = false;
    bool glyph = true;
    bool uploading = false;
    QString phaseLine, detailLine;  // under the upload overlay
    bool overlayDrawn = true;       // the upload overlay lies over the card as a widget
    UploadOverlayState overlay;
    bool playButton = true;  // not uploading and not playing
    bool starting = false;
    QString lengthText;       // the length badge
    QString preparingText;    // the preparing badge
    bool fullScreenButton = true;
    // the play bar (an initialised player)
    bool playBar = false;
    QString playBarText;
    double progress = 0, buffered = 0;
    QString errorText;  // the failure cover
    qreal spinTurn = 0;
};

void paintVideoCard(QPainter &p, const VideoCardLook &look);

struct VideoCardHit {
    enum class Part { None, Play, FullScreen, Retry, Picture, Seek } part = Part::None;
    double fraction = 0;  // Seek: where on the bar, 0..1
};
VideoCardHit videoCardHitAt(const VideoCardLook &look, QPointF pos);
// The play button's circle and the full-screen button's, in a box.
QRectF videoPlayButtonRect(const QRectF &box);
QRectF videoFullScreenButtonRect(const QRectF &box);

// The one inline player that may play, process-wide.
class OnePlayer {
public:
    OnePlayer() = delete;
    // Pauses the current player when it is another one and plays (ignoring a
    // failing pause), then makes `player` the current one.
    static void claim(platform::VideoPlayer *player);
    // Clears the slot when it holds `player`.
    static void release(platform::VideoPlayer *player);
    static platform::VideoPlayer *current();
};

// How a card is configured.
struct VideoCardConfig {
    std::optional<Message> message;
    QString url;        // without message: the source
    QString posterUrl;  // without message: the poster
    qreal width = 250;
    bool hls = false;   // a streaming playlist: opened outside, never inline
};

class VideoMessageCard : public QWidget {
    Q_OBJECT
public:
    enum class State { Uploading, Preparing, Ready, Starting, Playing, Paused, Failed };

    explicit VideoMessageCard(VideoCardConfig config, QWidget *parent = nullptr);
    ~VideoMessageCard() override;

    void setConfig(VideoCardConfig config);
    const VideoCardConfig &config() const { return config_; }

    // Starts, pauses or resumes the inline player; with `fullscreen` it opens
    // the full-screen page once the player plays. Never fails.
    QCoro::Task<void> start(bool fullscreen = false);
    void openFullscreen();

    // The source to play and the poster, as the message or the fields give them.
    QString source() const;
    QString poster() const;
    bool uploading() const;
    State state() const;
    QString errorText() const { return errorText_; }
    platform::VideoPlayer *player() const { return player_.get(); }
    bool inFullScreen() const { return inFullScreen_; }
    // The layers as they are now.
    VideoCardLook look() const;
    QSize sizeHint() const override;

    // Opens an address outside the app (Nav::openExternal unless a test replaced it).
    static std::function<void(const QString &)> openExternal;

signals:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Layers;
    class LocalFrame;
    friend class Layers;
    void disposeController();
    void rebuild();
    void click(QPointF pos);
    std::optional<AttachmentMedia> media() const;

    VideoCardConfig config_;
    std::shared_ptr<platform::VideoPlayer> player_;  // shared with an open full-screen page
    framework::Subscription tick_;
    bool starting_ = false;
    bool inFullScreen_ = false;
    bool disposed_ = false;
    QString errorText_;
    QString playingSource_;
    NetImage *posterView_ = nullptr;
    LocalFrame *localFrame_ = nullptr;
    QPointer<UploadOverlay> overlay_;
    Layers *layers_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The player over the whole window: the video, and controls that hide after
// 3 s while it plays; Space plays and pauses, Escape closes. It does not own
// the player.
//
// Children for widget tests: "video-fullscreen", "video-fullscreen-close",
// "video-fullscreen-play", "video-fullscreen-bar".
class FullscreenVideoScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kHideAfter{3000};
    FullscreenVideoScreen(platform::VideoPlayer *player, std::optional<AttachmentRef> attachment,
                          QWidget *parent = nullptr);
    ~FullscreenVideoScreen() override;

    bool controlsVisible() const { return controlsVisible_; }
    // Closes the page (pops it off its navigator, or closes the window it is).
    void close();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void armHide();
    void togglePlay();
    void refresh();
    platform::VideoPlayer *player_;
    framework::Subscription tick_;
    framework::Timer hideTimer_;
    bool controlsVisible_ = true;
    bool closed_ = false;
    QWidget *closeButton_ = nullptr;
    QWidget *playButton_ = nullptr;
    QWidget *bar_ = nullptr;
    QWidget *download_ = nullptr;
};

} // namespace zelto
