#pragma once
// The story editor's canvas: paints the current photo with its edits and
// turns mouse drags, two-finger pinches and turns, taps, double taps and the
// wheel into the editor state's gestures; in crop mode it carries the crop
// overlay instead. Beside it, the preview of a video item.

#include "zelto/screens/stories/story_editor_state.h"

#include "platform/video_player.h"

#include <QWidget>

#include <functional>

namespace zelto::detail {

class CropOverlay;

class EditorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit EditorCanvas(StoryEditorState &state, QWidget *parent = nullptr);
    // Follows the state: crop overlay, cursor, repaint.
    void sync();
    // A double tap on a text overlay.
    std::function<void(OverlayPtr)> onEditText;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    StoryEditorState &state_;
    CropOverlay *crop_ = nullptr;
    EditedPaintCache paintCache_;
    bool pressed_ = false;
    bool moved_ = false;
    QPointF pressAt_;
    bool touching_ = false;
    double startDistance_ = 0;
    double startAngle_ = 0;
};

// The frames of the preview player, centred at the video's aspect, a spinner
// until it runs, the sound button and the length hint.
class VideoPreview : public QWidget {
    Q_OBJECT
public:
    VideoPreview(StoryEditorState &state, QWidget *parent = nullptr);
    void setPlayer(platform::VideoPlayer *player);
    void sync();
    std::function<void()> onToggleSound;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    StoryEditorState &state_;
    platform::VideoPlayer *player_ = nullptr;
    QWidget *spinner_ = nullptr;
    QWidget *sound_ = nullptr;
    QWidget *hint_ = nullptr;
};

} // namespace zelto::detail
