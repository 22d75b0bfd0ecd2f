#pragma once
// The album viewer: a full-window page on black that shows one photo or video
// of an album per page. Its bar shows the position ("3 of 7") and acts on the
// message on screen: download, reply (closing the viewer first), forward and
// the message actions. Pages change by dragging, or by the arrow buttons on
// windows at least 700 px wide, animated over 220 ms and clamped to the album.
// Photos zoom (wheel) and pan (drag) up to five times; a video page opens the
// video with the system's application.
//
// Children for widget tests: "album-viewer-title", "album-viewer-back",
// "album-viewer-download", "album-viewer-reply", "album-viewer-forward",
// "album-viewer-more", "album-viewer-prev", "album-viewer-next",
// "album-viewer-pager", and per page "album-viewer-page-<i>".

#include "zelto/core/models/message.h"
#include "zelto/widgets/zoom_pan.h"

#include "framework/clock.h"

#include <QEasingCurve>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace zelto {

class NetImage;

// One page: a photo in a zoom-and-pan view, or a video's poster with a play mark.
class AlbumViewerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMaxScale = 5;
    static constexpr int kDecodeWidth = 2048;

    AlbumViewerPage(const Message &message, QWidget *parent = nullptr);
    bool isVideo() const { return video_; }
    qreal scale() const { return zoom_.scale; }
    QPointF pan() const { return zoom_.pan; }
    // Sets the zoom (clamped to 1..5) around `anchor` (a point of the page).
    void zoomTo(qreal scale, QPointF anchor);
    // The picture, once loaded (tests put one in).
    void setPicture(const QImage &image);
    bool hasPicture() const { return !picture_.isNull(); }
    // A pan drag moves the picture only while zoomed in.
    bool pans() const { return zoom_.zoomed(); }
    void panBy(QPointF delta);

signals:
    void videoOpenRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF fitted() const;

    bool video_ = false;
    QImage picture_;
    ZoomPan zoom_;
    QPointer<NetImage> loader_;
};

class AlbumViewerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideWindow = 700;
    static constexpr int kStepMs = 220;

    using MessageFn = std::function<void(const Message &)>;
    AlbumViewerScreen(QList<Message> messages, int initialIndex, MessageFn onReply, MessageFn onForward,
                      MessageFn onActions, QWidget *parent = nullptr);
    ~AlbumViewerScreen() override;

    int index() const { return index_; }
    int count() const { return static_cast<int>(messages_.size()); }
    const Message &current() const { return messages_[index_]; }
    AlbumViewerPage *page(int i) const { return pages_.value(i); }
    QString title() const;
    bool closed() const { return closed_; }
    bool animating() const;

    // The step of the arrow buttons: -1 or +1, clamped, animated.
    void go(int step);
    // Animates to page `target` (clamped).
    void animateTo(int target);
    // Closes the viewer (pops its route, or hides a viewer shown on its own).
    void close();

    // What download and a video's play do; the attachment operations by default (tests replace them).
    MessageFn onDownload;
    MessageFn onOpenVideo;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placePages();
    void settle(int page);
    void updateBar();
    void stepFrame();

    QList<Message> messages_;
    int index_ = 0;
    int target_ = 0;
    qreal offset_ = 0;  // the pager's offset in pixels (page i at i × width − offset)
    bool closed_ = false;
    MessageFn onReply_, onForward_, onActions_;
    QLabel *title_ = nullptr;
    QWidget *pager_ = nullptr;
    QToolButton *prev_ = nullptr;
    QToolButton *next_ = nullptr;
    QList<AlbumViewerPage *> pages_;
    // The step's animation: frames from the clock in force, eased out.
    framework::Timer step_;
    framework::TimePoint stepStart_;
    qreal stepFrom_ = 0, stepTo_ = 0;
    QEasingCurve curve_{QEasingCurve::OutCubic};
    // Dragging.
    bool pressed_ = false;
    bool dragging_ = false;
    bool panning_ = false;
    QPoint pressPos_;
    QPoint lastPos_;
    qreal pressOffset_ = 0;
};

} // namespace zelto
