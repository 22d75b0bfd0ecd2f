/*
 * Shows a video message as a still picture that turns into an inline player on demand. rebuild()
 * keeps the child views in step with the config, the engine and the player; look() condenses the
 * same state into plain values, from which paintVideoCard() draws and videoCardHitAt() finds what
 * was pressed. A press leads through click() to start(), which opens a player, or to the
 * full-screen page, which borrows that player. OnePlayer remembers the player claimed last, so
 * that starting one pauses another. Player changes come back to rebuild() through tick_.
 */
#include "zelto/widgets/video_card.h"

#include "zelto/core/attachment_download.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/config.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/media_gate.h"
#include "zelto/widgets/media_paint.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/paint_stamps.h"

#include "framework/task.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace mp = media_paint;
using framework::Duration;

// Rounds to the nearest second and gives an empty text below half a second, so callers that need a
// zero write "0:00" themselves. 65400 ms gives "1:05" and 3661000 ms gives "1:01:01"; minutes get
// a leading zero only after an hour.
QString formatMediaDuration(qint64 ms) {
    const qint64 total = static_cast<qint64>(std::round(static_cast<double>(ms) / 1000.0));
    if (total < 1) return {};
    const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
    if (h == 0) return QStringLiteral("%1:%2").arg(total / 60).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

// ---- media badge

QSizeF MediaBadge::size(const QString &text, bool spinner) {
    // Has to be the font paint() uses, or the text would not fit the box measured here.
    const qreal w = QFontMetricsF(mp::font(11, QFont::DemiBold)).horizontalAdvance(text);
    return {8 + (spinner ? 10 + 4 : 0) + w + 8, 20};
}

void MediaBadge::paint(QPainter &p, QPointF at, const QString &text, bool spinner, qreal spinTurn) {
    const QRectF r(at, size(text, spinner));
    // A badge without a spinner depends on its text alone, so the text can serve as the stamp's
    // key. One with a spinner changes with spinTurn and is painted afresh below.
    if (!spinner) {
        // A length badge on every video row: drawn from a stamp of its text.
        paint_stamps::draw(p, r, 1, "badge:" + text.toUtf8(), [&](QPainter &sp) {
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(Qt::NoPen);
            sp.setBrush(QColor(0, 0, 0, 158));
            sp.drawRoundedRect(r, 6, 6);
            sp.setPen(Qt::white);
            sp.setFont(mp::font(11, QFont::DemiBold));
            sp.drawText(QRectF(r.left() + 8, r.top(), r.right() - r.left() - 8, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        });
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 158));
    p.drawRoundedRect(r, 6, 6);
    qreal x = r.left() + 8;
    if (spinner) {
        mp::spinner(p, QPointF(x + 5, r.center().y()), 10, Qt::white, spinTurn, 1.5);
        // The ring's 10 and a gap of 4, the same 14 that size() adds for a spinner.
        x += 14;
    }
    p.setPen(Qt::white);
    p.setFont(mp::font(11, QFont::DemiBold));
    p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

void paintVideoPlaceholder(QPainter &p, const QRectF &box, bool showGlyph) {
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, QColor(0x33, 0x41, 0x55));
    g.setColorAt(1, QColor(0x0F, 0x17, 0x2A));
    p.fillRect(box, g);
    if (showGlyph) mp::glyph(p, box, kGlyphVideo, 34, QColor(255, 255, 255, 138));
}

// A known player aspect wins over the size in the message, and a missing side falls back to 16 or
// 9. At width 300, 1920 × 1080 gives 168.75; 1080 × 1920 would give 533 and is cut to 380; a 4:1
// strip would give 75 and is raised to 110.
qreal videoCardHeight(qreal width, qint64 mediaWidth, qint64 mediaHeight, double playerAspect, bool uploading,
                      qreal textScale) {
    const double w = mediaWidth >= 1 ? double(mediaWidth) : 16.0;
    const double h = mediaHeight >= 1 ? double(mediaHeight) : 9.0;
    const double aspect = playerAspect > 0 ? playerAspect : w / h;
    qreal height = std::clamp<qreal>(width / aspect, 110, 380);
    // The overlay circle and its two lines of text need this height even on a very flat video, and
    // more of it with larger text.
    if (uploading) height = std::max<qreal>(height, 160 * textScale);
    return height;
}

// ---- the layers

QRectF videoPlayButtonRect(const QRectF &box) { return {box.center().x() - 28, box.center().y() - 28, 56, 56}; }
// These rectangles serve both the painter and the hit test, so moving a control here moves its
// press area with it.
QRectF videoFullScreenButtonRect(const QRectF &box) { return {box.right() - 6 - 30, box.top() + 6, 30, 30}; }

namespace {

// Begins 18 below the centre, 8 under the box of the failure text.
QRectF vcRetryRect(const QRectF &box) { return {box.center().x() - 40, box.center().y() + 18, 80, 30}; }
QRectF vcPlayBarRect(const QRectF &box) { return {box.left(), box.bottom() - 30, box.width(), 30}; }
// The track starts after the time text, so its place depends on how wide that text is. Painter and
// hit test must pass the same text, or a press would seek to another spot than the one shown. On a
// narrow card the width stops at 0 instead of going negative.
QRectF vcProgressTrack(const QRectF &box, const QString &text) {
    const qreal tw = QFontMetricsF(mp::font(11)).horizontalAdvance(text);
    const QRectF bar = vcPlayBarRect(box);
    const qreal left = bar.left() + 10 + tw + 8;
    return {left, bar.center().y() - 2, std::max<qreal>(0, bar.right() - 10 - left), 4};
}

// Darkest at the bottom edge and fading to nothing at the top of the rectangle.
void vcShade(QPainter &p, const QRectF &r, int bottomAlpha) {
    QLinearGradient g(r.bottomLeft(), r.topLeft());
    g.setColorAt(0, QColor(0, 0, 0, bottomAlpha));
    g.setColorAt(1, QColor(0, 0, 0, 0));
    mp::inBands(p, r, [&](QPainter &bp) { bp.fillRect(r, g); });
}

// Three bars on top of each other: the full track, the buffered share, then the played share. Both
// shares are clamped, so a position past the reported duration cannot run out of the track.
void vcDrawProgress(QPainter &p, const QRectF &track, double progress, double buffered) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 31));
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(QColor(255, 255, 255, 97));
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * std::clamp(buffered, 0.0, 1.0), track.height()), 2, 2);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * std::clamp(progress, 0.0, 1.0), track.height()), 2, 2);
}

} // namespace

void paintVideoCard(QPainter &p, const VideoCardLook &l) {
    const QRectF box = l.box;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A picture that fills the box by cropping reaches past its edges; the clip cuts it off there.
    p.setClipRect(box);
    // 1. the picture
    if (!l.pictureDrawn) {
        p.fillRect(box, Qt::black);
        if (!l.picture.isNull()) {
            const QSizeF s = l.picture.deviceIndependentSize();
            // A playing video is shown whole with black bars, while a still picture fills the card
            // and loses what sticks out. In a 320 × 180 box a 4:3 video is drawn 240 × 180 and a
            // 4:3 poster 320 × 240.
            QSizeF fit = s.scaled(box.size(), l.pictureIsVideo ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
            const QRectF target(box.center().x() - fit.width() / 2, box.center().y() - fit.height() / 2, fit.width(), fit.height());
            p.drawImage(target, l.picture);
        } else {
            paintVideoPlaceholder(p, box, l.glyph);
        }
    }
    // Only still pictures get the full shade; a live video stays clear except under the play bar.
    if (!l.pictureIsVideo) vcShade(p, box, 115);
    // 2. the centre
    if (l.uploading) {
        const QFont f = mp::font(12, QFont::DemiBold);
        p.setFont(f);
        p.setPen(Qt::white);
        // Lifted 14 above the centre to leave room for the two lines below. rebuild() places the
        // UploadOverlay widget with the same numbers, so change both together.
        const QRectF circle(box.center().x() - 27, box.center().y() - 27 - 14, 54, 54);
        if (!l.overlayDrawn) paintUploadOverlay(p, circle, l.overlay, l.spinTurn);
        p.drawText(QRectF(box.left() + 8, circle.bottom() + 6, box.width() - 16, 16), Qt::AlignCenter, l.phaseLine);
        if (!l.detailLine.isEmpty()) {
            p.setFont(mp::font(11));
            p.setPen(QColor(255, 255, 255, 200));
            // The width is measured with the painter's current font, so the smaller font has to be
            // set before this.
            p.drawText(QRectF(box.left() + 8, circle.bottom() + 22, box.width() - 16, 16), Qt::AlignCenter,
                       QFontMetricsF(p.font()).elidedText(l.detailLine, Qt::ElideRight, box.width() - 16));
        }
    } else if (l.playButton) {
        const QRectF c = videoPlayButtonRect(box);
        // The button gives way to a spinner in the same disc while the video opens.
        if (l.starting) {
            mp::disc(p, c, QColor(0, 0, 0, 140), QColor(255, 255, 255, 90), 1);
            mp::spinner(p, c.center(), 24, Qt::white, l.spinTurn);
        } else {
            // The same button on every video row: drawn from a stamp.
            paint_stamps::draw(p, c, 2, "video-play", [&](QPainter &sp) {
                mp::disc(sp, c, QColor(0, 0, 0, 140), QColor(255, 255, 255, 90), 1);
                // Two to the right, because a triangle centred by its box looks shifted to the
                // left.
                mp::glyph(sp, c.translated(2, 0), kGlyphPlay, 26, Qt::white);
            });
        }
    }
    // 3. the length badge, bottom right
    if (!l.lengthText.isEmpty() && !l.playBar) {
        // Measured first, because the badge is placed by its top left corner but has to end 8 from
        // the right and bottom edges.
        const QSizeF s = MediaBadge::size(l.lengthText, false);
        MediaBadge::paint(p, QPointF(box.right() - 8 - s.width(), box.bottom() - 8 - s.height()), l.lengthText, false);
    }
    // 4. the play bar
    if (l.playBar) {
        const QRectF bar = vcPlayBarRect(box);
        vcShade(p, bar, 153);
        p.setPen(Qt::white);
        p.setFont(mp::font(11));
        p.drawText(QRectF(bar.left() + 10, bar.top(), bar.width(), bar.height()), Qt::AlignLeft | Qt::AlignVCenter, l.playBarText);
        // Given the very text drawn above, so that the track begins behind it.
        vcDrawProgress(p, vcProgressTrack(box, l.playBarText), l.progress, l.buffered);
    }
    // 5. the preparing badge, top left
    if (!l.preparingText.isEmpty()) MediaBadge::paint(p, box.topLeft() + QPointF(8, 8), l.preparingText, true, l.spinTurn);
    // 6. the full-screen button, top right
    if (l.fullScreenButton) {
        const QRectF c = videoFullScreenButtonRect(box);
        paint_stamps::draw(p, c, 2, "video-full-screen", [&](QPainter &sp) {
            mp::disc(sp, c, QColor(0, 0, 0, 128));
            mp::glyph(sp, c, kGlyphExpand, 15, Qt::white);
        });
    }
    // 7. the failure cover
    if (!l.errorText.isEmpty()) {
        // Painted last and over the whole box: it covers the controls, which videoCardHitAt()
        // likewise ignores while there is an error.
        p.fillRect(box, QColor(0, 0, 0, 204));
        p.setPen(Qt::white);
        p.setFont(mp::font(12));
        // Runs from 8 under the top edge to 10 below the centre. The text sits at the bottom of
        // it, so longer texts grow upwards, away from the button.
        p.drawText(QRectF(box.left() + 12, box.top() + 8, box.width() - 24, box.center().y() + 10 - box.top() - 8),
                   Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, l.errorText);
        const QRectF b = vcRetryRect(box);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(b, 15, 15);
        p.setPen(Qt::white);
        p.setFont(mp::font(12, QFont::DemiBold));
        p.drawText(b, Qt::AlignCenter, zelto::tr("Tocar", "再生", "Play"));
    }
    p.restore();
}

// Tests from the topmost layer down, in step with what paintVideoCard() shows. An error leaves
// only the retry button, then comes the full-screen button, then the play bar, which hides the
// picture beneath it from presses.
VideoCardHit videoCardHitAt(const VideoCardLook &l, QPointF pos) {
    if (!l.box.contains(pos)) return {};
    if (!l.errorText.isEmpty()) {
        if (vcRetryRect(l.box).contains(pos)) return {VideoCardHit::Part::Retry};
        return {};
    }
    // The press area reaches 4 past the visible button on each side, which still lies inside the
    // box because the button keeps 6 from the edges.
    if (l.fullScreenButton && videoFullScreenButtonRect(l.box).adjusted(-4, -4, 4, 4).contains(pos))
        return {VideoCardHit::Part::FullScreen};
    // While uploading the card itself takes no presses; the UploadOverlay widget above it handles
    // its own.
    if (l.uploading) return {};
    if (l.playBar && vcPlayBarRect(l.box).contains(pos)) {
        const QRectF track = vcProgressTrack(l.box, l.playBarText);
        // A press up to 6 left of the track still counts and is clamped to the start; on the time
        // text it does nothing. With a track from 80 that is 200 wide, a press at 130 gives 0.25.
        if (pos.x() >= track.left() - 6)
            return {VideoCardHit::Part::Seek, std::clamp((pos.x() - track.left()) / std::max<qreal>(1, track.width()), 0.0, 1.0)};
        return {};
    }
    if (l.playButton && videoPlayButtonRect(l.box).contains(pos)) return {VideoCardHit::Part::Play};
    // Once the video is live, a press on the bare picture toggles it. A still picture reacts only
    // on its button.
    if (l.pictureIsVideo) return {VideoCardHit::Part::Picture};
    return {};
}

// ---- the one inline player

namespace {
// Returned by reference so that claim() and release() can set it. The pointer does not own the
// player, so an owner has to release it before the player is destroyed.
platform::VideoPlayer *&vcOnePlayerSlot() {
    static platform::VideoPlayer *current = nullptr;
    return current;
}
} // namespace

void OnePlayer::claim(platform::VideoPlayer *player) {
    platform::VideoPlayer *current = vcOnePlayerSlot();
    if (current && current != player && current->playing()) {
        // A failing pause must not keep the new player from taking the slot.
        try {
            current->pause();
        } catch (...) {
        }
    }
    vcOnePlayerSlot() = player;
}

void OnePlayer::release(platform::VideoPlayer *player) {
    // Compared first, so a player that lost the slot earlier cannot clear it for the one that
    // holds it now.
    if (vcOnePlayerSlot() == player) vcOnePlayerSlot() = nullptr;
}

platform::VideoPlayer *OnePlayer::current() { return vcOnePlayerSlot(); }

// ---- the card

std::function<void(const QString &)> VideoMessageCard::openExternal = [](const QString &address) {
    framework::detach(Nav::openExternal(address), QStringLiteral("video-open-external"));
};

class VideoMessageCard::Layers : public QWidget {
public:
    // A see-through child over the whole card. It exists so that texts and buttons are painted
    // above the poster and local frame views, which would cover anything the card painted itself.
    explicit Layers(VideoMessageCard *card) : QWidget(card), card_(card) {
        setObjectName(QStringLiteral("video-card-layers"));
        setAttribute(Qt::WA_TranslucentBackground);
        // Without tracking, moves arrive only while a button is held, and the cursor would not
        // follow the pointer.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintVideoCard(p, card_->look());
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The layers fill the card from its top left corner, so the position needs no conversion.
        if (e->button() == Qt::LeftButton) card_->click(e->position());
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        // Asks the same look the painter uses, so the hand cursor appears just where a press does
        // something.
        const auto hit = videoCardHitAt(card_->look(), e->position());
        setCursor(hit.part == VideoCardHit::Part::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setToolTip(hit.part == VideoCardHit::Part::FullScreen ? zelto::tr("Tela cheia", "全画面", "Full screen") : QString());
    }

private:
    VideoMessageCard *card_;
};

// The first frame of one's own video while it uploads: opened muted, never played.
class VideoMessageCard::LocalFrame : public QWidget {
public:
    explicit LocalFrame(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("video-card-local-frame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Tells an open() still waiting that this widget is going, before any member is destroyed.
    ~LocalFrame() override { *alive_ = false; }
    void setPath(const QString &path) {
        if (path == path_) return;
        path_ = path;
        // The old player goes at once, so the frame of the former file is not shown while the next
        // one opens.
        player_.reset();
        update();
        if (!QFileInfo(path).isFile()) return;
        framework::detach(open(path), QStringLiteral("video-local-frame"));
    }
    platform::VideoPlayer *player() const { return player_.get(); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        const QImage f = player_ && player_->initialized() ? player_->frame() : QImage();
        if (f.isNull()) return paintVideoPlaceholder(p, rect(), false);
        p.setClipRect(rect());
        // Scaled to fill and then cropped by the clip, like a poster.
        const QSizeF fit = QSizeF(f.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(width() / 2.0 - fit.width() / 2, height() / 2.0 - fit.height() / 2, fit.width(), fit.height()), f);
    }

private:
    // The player belongs to the coroutine until it is open and handed over only then. If the
    // widget goes or the path changes during the wait, it is dropped together with the coroutine.
    QCoro::Task<void> open(QString path) {
        auto alive = alive_;
        QPointer<LocalFrame> self(this);
        std::unique_ptr<platform::VideoPlayer> player = platform::newVideoPlayer();
        try {
            co_await player->open(path, platform::VideoPlayer::Source::File, kLocalFrameOpenLimit);
            player->setVolume(0);
        } catch (...) {
            co_return;  // the placeholder stays; the player goes with this frame
        }
        // The flag comes first, since members may be read only while the widget lives. A different
        // path means a later setPath() took over.
        if (!*alive || !self || self->path_ != path) co_return;
        self->player_ = std::move(player);
        self->update();
    }
    QString path_;
    std::unique_ptr<platform::VideoPlayer> player_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

VideoMessageCard::VideoMessageCard(VideoCardConfig config, QWidget *parent) : QWidget(parent), config_(std::move(config)) {
    setObjectName(QStringLiteral("video-card"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    ChatController &c = ChatController::I();
    c.uploadProgress.listen(this, [this](const auto &) { rebuild(); });
    c.uploadStates.listen(this, [this](const auto &) { rebuild(); });
    c.uploadDetails.listen(this, [this](const auto &) { rebuild(); });
    // rebuild() returns early while layers_ is null, so this has to exist before the first call
    // below.
    layers_ = new Layers(this);
    rebuild();
}

VideoMessageCard::~VideoMessageCard() {
    // Makes a late rebuild() return early, while the flag below tells a start() still waiting that
    // the card is gone.
    disposed_ = true;
    *alive_ = false;
    tick_ = {};
    // While in full screen the page keeps the player and releases it when it closes.
    if (!inFullScreen_) disposeController();
}

void VideoMessageCard::setConfig(VideoCardConfig config) {
    // A player that is already open goes on with the old source. start() compares the sources at
    // the next press and opens the new one then.
    config_ = std::move(config);
    // A failed card goes back to its state once the source changed.
    if (!errorText_.isEmpty() && source() != playingSource_) {
        errorText_.clear();
        disposeController();
    }
    rebuild();
}

std::optional<AttachmentMedia> VideoMessageCard::media() const {
    if (!config_.message) return std::nullopt;
    // Parsed again on each call, so the result always follows the message in the config.
    return AttachmentMedia::fromJson(config_.message->attachmentMediaRaw);
}

// Picks the address to play: the prepared version once it is ready, else the uploaded file, else
// the file on this machine. While nothing has been uploaded the last one applies, which start()
// recognises as the message's own file.
QString VideoMessageCard::source() const {
    if (!config_.message) return config_.url;
    const Message &m = *config_.message;
    const auto am = media();
    if (am && am->ready() && !am->playUrl.isEmpty()) return AppConfig::absChat(am->playUrl);
    if (!m.attachmentUrl.isEmpty()) return AppConfig::absChat(m.attachmentUrl);
    return m.localAttachmentPath;
}

QString VideoMessageCard::poster() const {
    if (!config_.message) return config_.posterUrl;
    const auto am = media();
    return am && !am->posterUrl.isEmpty() ? AppConfig::absChat(am->posterUrl) : QString();
}

bool VideoMessageCard::uploading() const {
    if (!config_.message) return false;
    const Message &m = *config_.message;
    // A failed message counts too, so its card keeps the overlay that offers the retry.
    return (m.isPending() || m.isFailed()) && m.id < 1;
}

// The order of the tests is the priority. A failure hides the rest, and an open player counts
// before an upload or a preparation still going on.
VideoMessageCard::State VideoMessageCard::state() const {
    if (!errorText_.isEmpty()) return State::Failed;
    if (starting_) return State::Starting;
    if (player_ && player_->initialized()) return player_->playing() ? State::Playing : State::Paused;
    if (uploading()) return State::Uploading;
    const auto am = media();
    return am && am->preparing() ? State::Preparing : State::Ready;
}

// Builds a fresh snapshot on each call, for painting, for presses and for the cursor. It changes
// nothing in the card, so calling it often costs time but has no side effects.
VideoCardLook VideoMessageCard::look() const {
    VideoCardLook l;
    l.box = QRectF(rect());
    const bool up = uploading();
    const bool init = player_ && player_->initialized();
    const auto am = media();
    l.uploading = up;
    l.glyph = !up;
    if (init) {
        l.picture = player_->frame();
        l.pictureIsVideo = true;
    } else {
        // The poster or the local frame are child views under the layers.
        l.pictureDrawn = (posterView_ && posterView_->isVisible()) || (localFrame_ && localFrame_->isVisible());
    }
    if (up) {
        const QString key = config_.message->clientMsgId;
        const ChatController &c = ChatController::I();
        // Held in a local variable so that the iterator below stays valid.
        const QMap<QString, QString> phases = c.uploadStates.value();
        const auto phase = phases.constFind(key);
        if (phase == phases.constEnd()) l.phaseLine = zelto::tr("Na fila", "送信待ち", "Queued");
        else if (*phase == QLatin1String("compressing")) l.phaseLine = zelto::tr("Comprimindo…", "圧縮中…", "Compressing…");
        else l.phaseLine = zelto::tr("Enviando…", "送信中…", "Uploading…");
        l.detailLine = c.uploadDetails.value().value(key);
        // The circle is an UploadOverlay widget here, so the painter adds only the lines of text.
        l.overlayDrawn = true;
    }
    // Stays on while the video opens, because the starting spinner is drawn in its place.
    l.playButton = !up && !(init && player_->playing());
    l.starting = starting_;
    const qint64 mediaMs = am && am->durationMs >= 1 ? am->durationMs : 0;
    const qint64 ms = mediaMs > 0 ? mediaMs : init ? player_->duration().count() : 0;
    if (ms > 0 && !init) l.lengthText = formatMediaDuration(ms);
    if (am && am->preparing() && !up && !init)
        l.preparingText = zelto::tr("Preparando", "準備中", "Preparing") +
                          (am->progress < 1 ? QStringLiteral("…") : QStringLiteral(" %1%").arg(am->progress));
    l.fullScreenButton = !up;
    // The play bar replaces the length badge as soon as the player is ready, also while paused.
    if (init) {
        l.playBar = true;
        const QString pos = formatMediaDuration(player_->position().count());
        l.playBarText = (pos.isEmpty() ? QStringLiteral("0:00") : pos) + QStringLiteral(" / ") +
                        formatMediaDuration(player_->duration().count());
        const qint64 d = player_->duration().count();
        // A duration not yet known gives 0 instead of a division by zero; 12 s of 48 s gives 0.25.
        l.progress = d > 0 ? double(player_->position().count()) / double(d) : 0;
        l.buffered = player_->buffered();
    }
    l.errorText = errorText_;
    return l;
}

QSize VideoMessageCard::sizeHint() const {
    const auto am = media();
    // A value of 0 makes videoCardHeight() use the size given with the message, until the player
    // knows the real one.
    const double aspect = player_ && player_->initialized() ? player_->aspectRatio() : 0;
    const qreal h = videoCardHeight(config_.width, am ? am->width : 0, am ? am->height : 0, aspect, uploading());
    return QSizeF(config_.width, h).toSize();
}

void VideoMessageCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    rebuild();
}

// Brings the child views in line with the current state. It runs on each engine report, player
// change and resize, so it creates a view only once and otherwise moves, shows or hides it.
void VideoMessageCard::rebuild() {
    if (disposed_ || !layers_) return;
    const bool init = player_ && player_->initialized();
    const QString posterUrl = poster();
    const bool up = uploading();
    // The picture's child views: the poster, else the local first frame while uploading.
    const bool showPoster = !init && !posterUrl.isEmpty();
    if (showPoster) {
        if (!posterView_) {
            posterView_ = new NetImage(this);
            posterView_->setObjectName(QStringLiteral("video-card-poster"));
            posterView_->setAttribute(Qt::WA_TransparentForMouseEvents);
            // An empty view for the failed state, so that nothing covers the placeholder painted
            // by the layers.
            auto *error = new QWidget;
            error->setAttribute(Qt::WA_TransparentForMouseEvents);
            posterView_->setErrorView(error);
            posterView_->setFit(ImageFit::Cover);
            posterView_->setBox(config_.width, std::nullopt);
            posterView_->setCacheWidth(config_.width * 2);
            posterView_->setWithAuth(false);
        }
        // Set only when it differs, because this runs far too often to hand over the same address
        // each time.
        if (posterView_->url() != posterUrl) posterView_->setUrl(posterUrl);
        posterView_->setGeometry(rect());
        posterView_->show();
    } else if (posterView_) {
        posterView_->hide();
    }
    const QString local = config_.message ? config_.message->localAttachmentPath : QString();
    // Last choice for the picture: only during an upload, with neither a live video nor a poster.
    const bool showLocal = !init && !showPoster && up && !local.isEmpty();
    if (showLocal) {
        if (!localFrame_) localFrame_ = new LocalFrame(this);
        localFrame_->setGeometry(rect());
        localFrame_->setPath(local);
        localFrame_->show();
    } else if (localFrame_) {
        localFrame_->hide();
    }
    // A poster that failed shows the placeholder: the layers draw it when the poster view is not shown.
    if (posterView_ && posterView_->isVisible() && posterView_->state() == NetImage::State::Failed) posterView_->hide();
    layers_->setGeometry(rect());
    // Picture views created above would lie on top of the layers, so the order is restored here.
    // The upload overlay is raised after this and stays topmost, where it gets its own taps.
    layers_->raise();
    if (up) {
        if (!overlay_) {
            // No retry function is passed, so a tap on the failed state makes the engine retry its
            // outbox.
            overlay_ = new UploadOverlay(*config_.message, {}, 54, this);
        } else {
            overlay_->setMessage(*config_.message);
        }
        overlay_->setGeometry(QRectF(width() / 2.0 - 27, height() / 2.0 - 27 - 14, 54, 54).toAlignedRect());
        overlay_->show();
        overlay_->raise();
    } else if (overlay_) {
        // Deleted later, because this can run while the overlay is still handling an event of its
        // own.
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
    layers_->update();
    update();
    // Sent after each rebuild, whether or not the state is a different one.
    emit stateChanged();
}

void VideoMessageCard::click(QPointF pos) {
    const VideoCardHit hit = videoCardHitAt(look(), pos);
    switch (hit.part) {
    case VideoCardHit::Part::Play:
    case VideoCardHit::Part::Retry:
    case VideoCardHit::Part::Picture:
        // One path for all three: start() opens the video the first time and toggles between
        // playing and paused afterwards.
        framework::detach(start(false), QStringLiteral("video-start"));
        break;
    case VideoCardHit::Part::FullScreen: openFullscreen(); break;
    case VideoCardHit::Part::Seek:
        // Fraction 0.25 of a 48 s video seeks to 12000 ms.
        if (player_ && player_->initialized())
            player_->seek(Duration(qint64(hit.fraction * double(player_->duration().count()))));
        break;
    case VideoCardHit::Part::None: break;
    }
}

// Opens the source and plays it, or toggles the player if that source is already open. While it
// waits the card may be destroyed, so after each wait on the new player the card is reached only
// through self, and only after the check.
QCoro::Task<void> VideoMessageCard::start(bool fullscreen) {
    const QString src = source();
    // starting_ keeps a second press from opening another player while the first is still being
    // opened.
    if (src.isEmpty() || starting_) co_return;
    if (player_ && playingSource_ == src) {
        if (fullscreen) {
            openFullscreen();
            co_return;
        }
        OnePlayer::claim(player_.get());
        try {
            if (player_->playing()) player_->pause();
            else co_await player_->play();
        } catch (...) {
        }
        co_return;
    }
    // Such a source is handed to the outside instead of being opened in the card, so no player is
    // created and the state stays as it was.
    if (config_.hls) {
        openExternal(src);
        co_return;
    }
    // Only a message's own file plays from this machine: an address from
    // outside that is not http(s) never names a local path.
    const bool network = src.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                         src.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const bool ownFile = config_.message && src == config_.message->localAttachmentPath;
    starting_ = true;
    errorText_.clear();
    // Gives up a player of another source before the new one is opened. With starting_ already
    // set, the rebuild then shows the spinner.
    disposeController();
    rebuild();
    QPointer<VideoMessageCard> self(this);
    // Both are needed: the QPointer is cleared only late in destruction, while the flag turns
    // false at the start of the card's destructor.
    auto alive = alive_;
    // Noted before the wait, since the config may be replaced in the meantime and the failure text
    // should fit this attempt.
    const bool preparing = [&] {
        const auto am = media();
        return am && am->preparing();
    }();
    std::shared_ptr<platform::VideoPlayer> player(network || ownFile ? platform::newVideoPlayer() : nullptr);
    bool failed = false;
    try {
        // Thrown inside the try so that an unplayable address ends in the same failure state as a
        // video that does not open.
        if (!player) throw platform::VideoError(QStringLiteral("not a playable address"));
        co_await player->open(src, network ? platform::VideoPlayer::Source::Network : platform::VideoPlayer::Source::File,
                              kVideoOpenLimit);
        if (!*alive || !self) co_return;  // the new player goes with this coroutine
        self->tick_ = player->onChanged([self] {
            if (self) self->rebuild();
        });
        // Stored only after open() succeeded, so a failed attempt leaves no half-open player in
        // the card.
        self->player_ = player;
        self->playingSource_ = src;
        // Claimed before playing, so that another video is paused before this one is heard.
        OnePlayer::claim(player.get());
        co_await player->play();
    } catch (...) {
        failed = true;
    }
    // The card went during the wait, perhaps together with a failure. Only the slot needs
    // clearing; no member may be touched.
    if (!*alive || !self) {
        OnePlayer::release(player.get());
        co_return;
    }
    if (failed) {
        // If play() failed, the card already holds the player and has to let go of it; if open()
        // failed, the card never had it.
        if (self->player_ == player) self->disposeController();
        else OnePlayer::release(player.get());
        self->starting_ = false;
        self->errorText_ = preparing ? zelto::tr("O vídeo ainda está sendo preparado para tocar aqui. Tente de novo em instantes.",
                                                 "この動画はまだ再生の準備中です。少し待ってからもう一度お試しください。",
                                                 "This video is still being prepared to play here. Try again in a moment.")
                                     : zelto::tr("Não foi possível tocar este vídeo aqui.", "この動画はここでは再生できません。",
                                                 "This video cannot be played here.");
        self->rebuild();
        co_return;
    }
    self->starting_ = false;
    self->rebuild();
    // Comes last, when player_ is set, so openFullscreen() shows the page instead of calling
    // start() again.
    if (fullscreen) self->openFullscreen();
}

void VideoMessageCard::disposeController() {
    // The local copy keeps the player alive until the subscription is dropped and the slot
    // cleared. It is destroyed on return unless the full-screen page still shares it.
    std::shared_ptr<platform::VideoPlayer> old = std::move(player_);
    player_.reset();
    tick_ = {};
    if (old) OnePlayer::release(old.get());
}

void VideoMessageCard::openFullscreen() {
    // With nothing open yet, start() opens the video first and then comes back here.
    if (!player_) {
        framework::detach(start(true), QStringLiteral("video-start"));
        return;
    }
    if (inFullScreen_) return;
    inFullScreen_ = true;
    std::optional<AttachmentRef> ref;
    // Only a file that has been uploaded gets a reference, and only with one does the page offer a
    // download.
    if (config_.message && !config_.message->attachmentUrl.isEmpty()) ref = AttachmentRef::fromMessage(*config_.message);
    auto *screen = new FullscreenVideoScreen(player_.get(), ref);
    // The page has just a plain pointer. This shared copy, held by the connection below, keeps the
    // player alive for the page even if the card is destroyed.
    std::shared_ptr<platform::VideoPlayer> keep = player_;
    QPointer<VideoMessageCard> self(this);
    connect(screen, &FullscreenVideoScreen::closed, screen, [self, keep]() mutable {
        if (!self) {
            // The card went while the page was open: the player goes now.
            OnePlayer::release(keep.get());
            return;
        }
        // From here on the card is again the one that gives up the player when it is destroyed.
        self->inFullScreen_ = false;
        self->rebuild();
    });
    screen->showFullScreen();
    screen->activateWindow();
    screen->setFocus();
    rebuild();
}

// ---- full screen

namespace {

class VcRoundButton : public QWidget {
public:
    // The glyph comes from a function asked at each paint, so one button can switch between play
    // and pause with nothing but an update().
    VcRoundButton(const QString &name, qreal diameter, QWidget *parent, std::function<char32_t()> glyphOf,
                std::function<void()> onTap)
        : QWidget(parent), glyphOf_(std::move(glyphOf)), onTap_(std::move(onTap)) {
        setObjectName(name);
        setFixedSize(qRound(diameter), qRound(diameter));
        setCursor(Qt::PointingHandCursor);
    }
    void tap() {
        // Called through a copy, so that the function stays alive even if it leads to the end of
        // this button.
        auto f = onTap_;
        f();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawEllipse(QRectF(rect()));
        media_paint::glyph(p, rect(), glyphOf_(), width() * 0.45, Qt::white);
    }
    // Taken here so the press does not reach the page, which would hide or show the controls.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
        e->accept();
    }

private:
    std::function<char32_t()> glyphOf_;
    std::function<void()> onTap_;
};

class VcSeekBar : public QWidget {
public:
    // Reads position and duration from the player at each paint and keeps no copy, so an update()
    // is enough to bring it up to date.
    VcSeekBar(platform::VideoPlayer *player, QWidget *parent) : QWidget(parent), player_(player) {
        setObjectName(QStringLiteral("video-fullscreen-bar"));
        setFixedHeight(36);
    }
    QString text() const {
        const QString pos = formatMediaDuration(player_->position().count());
        return (pos.isEmpty() ? QStringLiteral("0:00") : pos) + QStringLiteral(" / ") + formatMediaDuration(player_->duration().count());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::white);
        p.setFont(media_paint::font(12));
        const QString t = text();
        p.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, t);
        const qint64 d = player_->duration().count();
        vcDrawProgress(p, track(), d > 0 ? double(player_->position().count()) / double(d) : 0, player_->buffered());
    }
    void mousePressEvent(QMouseEvent *e) override { seekTo(e->position().x()); }
    void mouseMoveEvent(QMouseEvent *e) override {
        // Dragging with the left button held seeks all the way along.
        if (e->buttons() & Qt::LeftButton) seekTo(e->position().x());
    }

private:
    QRectF track() const {
        // The text gets wider as the position grows, for example from "9:59" to "10:00", so the
        // track is worked out anew for each paint and press.
        const qreal tw = QFontMetricsF(media_paint::font(12)).horizontalAdvance(text());
        return {tw + 8, height() / 2.0 - 2, std::max<qreal>(0, width() - tw - 8), 4};
    }
    void seekTo(qreal x) {
        const QRectF t = track();
        // The lower limit of 1 avoids a division by zero when the text leaves no room for a track;
        // positions outside it go to the start or the end.
        const double f = std::clamp((x - t.left()) / std::max<qreal>(1, t.width()), 0.0, 1.0);
        player_->seek(Duration(qint64(f * double(player_->duration().count()))));
    }
    platform::VideoPlayer *player_;
};

} // namespace

// The page does not own the player; whoever opens it has to keep the player alive until the page
// is destroyed.
FullscreenVideoScreen::FullscreenVideoScreen(platform::VideoPlayer *player, std::optional<AttachmentRef> attachment,
                                             QWidget *parent)
    : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("video-fullscreen"));
    // The page deletes itself once closed, so the opener needs no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto *close = new VcRoundButton(QStringLiteral("video-fullscreen-close"), 40, this, [] { return lucide::kX; },
                                  [this] { this->close(); });
    close->setToolTip(zelto::tr("Fechar", "閉じる", "Close"));
    closeButton_ = close;
    // Using the button also starts the wait for hiding again, so the controls do not vanish right
    // after a tap.
    playButton_ = new VcRoundButton(QStringLiteral("video-fullscreen-play"), 68, this,
                                  [this] { return player_->playing() ? kGlyphPause : kGlyphPlay; }, [this] {
                                      togglePlay();
                                      armHide();
                                  });
    bar_ = new VcSeekBar(player_, this);
    if (attachment) download_ = new MediaDownloadButton(*attachment, 40, false, this);
    tick_ = player_->onChanged([this] { refresh(); });
    hideTimer_.setCallback([this] {
        // While paused the controls stay, so there is always a visible way to go on.
        if (player_->playing()) {
            controlsVisible_ = false;
            refresh();
        }
    });
    armHide();
    refresh();
}

FullscreenVideoScreen::~FullscreenVideoScreen() {
    hideTimer_.stop();
    tick_ = {};
    // The window can also be closed or deleted without close() having run. The signal is then sent
    // here, so the card does not stay marked as being in full screen.
    if (!closed_) {
        closed_ = true;
        emit closed();
    }
}

void FullscreenVideoScreen::close() {
    if (closed_) return;
    // Set before the signal, so neither a second call nor the destructor sends it again.
    closed_ = true;
    hideTimer_.stop();
    // Ends the player's calls to refresh() before the opener is told that the page is done.
    tick_ = {};
    emit closed();
    QWidget::close();
}

void FullscreenVideoScreen::armHide() { hideTimer_.start(kHideAfter); }

void FullscreenVideoScreen::togglePlay() {
    try {
        if (player_->playing()) {
            player_->pause();
        } else {
            // Takes the slot back in case another video was claimed in the meantime, and pauses
            // that one.
            OnePlayer::claim(player_);
            framework::detach(player_->play(), QStringLiteral("video-fullscreen-play"));
        }
    } catch (...) {
    }
    refresh();
}

void FullscreenVideoScreen::refresh() {
    for (QWidget *w : {closeButton_, playButton_, bar_, download_})
        if (w) w->setVisible(controlsVisible_);
    update();
    if (playButton_) playButton_->update();
    if (bar_) bar_->update();
}

void FullscreenVideoScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Keys reach the page only while it has the focus.
    setFocus();
}

void FullscreenVideoScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The close, play and seek controls are used without a test because the constructor has made
    // them before the first resize. On a 1920 × 1080 screen the bar lands at 20, 1024 and is 1880
    // wide.
    closeButton_->move(16, 16);
    if (download_) download_->move(width() - 16 - download_->width(), 16);
    playButton_->move(width() / 2 - playButton_->width() / 2, height() / 2 - playButton_->height() / 2);
    bar_->setGeometry(20, height() - 20 - bar_->height(), width() - 40, bar_->height());
}

void FullscreenVideoScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QImage f = player_->initialized() ? player_->frame() : QImage();
    // Without a picture to draw, a spinner takes its place in the middle.
    if (f.isNull()) return media_paint::spinner(p, QRectF(rect()).center(), 36, Qt::white);
    // Scaled to fit whole, with black around it: a 640 × 480 frame on 1920 × 1080 becomes 1440 ×
    // 1080, starting at x 240.
    const QSizeF fit = QSizeF(f.size()).scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(width() / 2.0 - fit.width() / 2, height() / 2.0 - fit.height() / 2, fit.width(), fit.height()), f);
}

void FullscreenVideoScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space) {
        togglePlay();
        event->accept();
        return;
    }
    // Goes through the page's own close(), so the card learns of it like with the button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullscreenVideoScreen::mousePressEvent(QMouseEvent *event) {
    // Reached only by presses that no control has taken. If this shows the controls, the wait
    // started next hides them again while the video plays.
    controlsVisible_ = !controlsVisible_;
    armHide();
    refresh();
    event->accept();
}

} // namespace zelto
