#pragma once
// The full-screen story editor that opens on the picked photos and videos:
// one item at a time on a large canvas with the tools (turn and crop,
// filters, pen, text, shapes, mosaic, emoji, stickers, HD), a caption per
// item, the strip of items (up to 10), the audience button and the send
// button. Sending hands one draft per item to the upload queue and closes at
// once; each photo's edits are rendered when the queue runs its draft.
//
// Children for tests: "story-tool-crop", "story-tool-filter",
// "story-tool-draw", "story-tool-text", "story-tool-shape",
// "story-tool-mosaic", "story-tool-emoji", "story-tool-sticker",
// "story-tool-hd", "story-close", "story-undo", "story-canvas",
// "story-crop", "story-filter-<name>", "story-caption", "story-thumb-<i>",
// "story-thumb-remove", "story-add-more", "story-privacy", "story-post",
// "story-sound", "story-video-hint", "story-failed-notice".

#include "zelto/screens/stories/story_editor_state.h"

#include "platform/video_player.h"

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class QTextEdit;
class QHBoxLayout;
class QVBoxLayout;

namespace zelto {

namespace detail {
class EditorButton;
class EditorCanvas;
class VideoPreview;
} // namespace detail

class StoryEditorScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 520;
    static constexpr QRgb kBackground = 0xFF0B0F17;
    static constexpr QRgb kChosenBorder = 0xFF60A5FA;
    static constexpr framework::Duration kStickerLimit{20000};
    static constexpr framework::Duration kVideoInitLimit{25000};

    explicit StoryEditorScreen(QList<StoryPick> picks, QWidget *parent = nullptr);
    ~StoryEditorScreen() override;

    detail::StoryEditorState &state() { return *state_; }
    platform::VideoPlayer *videoPlayer() const { return player_.get(); }

    // The send button's action.
    void send();
    // Close, Escape, or the last item removed.
    void closeScreen();
    // The text dialog for `overlay`, or for a new text without one.
    void editText(detail::OverlayPtr overlay);
    // The emoji or sticker picker and its overlay.
    void addEmoji(const QString &kind);
    void addMore();

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void decode(const detail::ItemPtr &item);
    void onCurrent();
    void sync();
    void buildTopBar();
    void buildBottomRow();
    void rebuildOptions();
    void syncCanvasArea();
    void syncCaption();
    QWidget *optionsContent();
    QWidget *thumbTile(int index, const detail::ItemPtr &item);
    QImage thumbOf(const detail::ItemPtr &item);
    QList<QImage> filterThumbs(const detail::ItemPtr &item);
    QString optionsKey() const;
    QString bottomKey() const;
    QCoro::Task<void> editTextTask(detail::OverlayPtr overlay);
    QCoro::Task<void> emojiTask(QString kind);
    QCoro::Task<void> addMoreTask();
    QCoro::Task<void> captionEmojiTask();

    std::unique_ptr<detail::StoryEditorState> state_;
    QVBoxLayout *column_ = nullptr;
    QWidget *topBar_ = nullptr;
    bool topWide_ = false;
    QHash<QString, detail::EditorButton *> tools_;
    detail::EditorButton *undo_ = nullptr;
    QWidget *canvasArea_ = nullptr;
    detail::EditorCanvas *canvas_ = nullptr;
    detail::VideoPreview *video_ = nullptr;
    QWidget *notice_ = nullptr;
    QWidget *spinner_ = nullptr;
    QWidget *options_ = nullptr;
    QString optionsKey_;
    QWidget *captionRow_ = nullptr;
    QTextEdit *caption_ = nullptr;
    QWidget *bottom_ = nullptr;
    QString bottomKey_;
    bool bottomWide_ = false;
    bool syncingCaption_ = false;
    bool closed_ = false;
    // Pictures made from an item, with the item they were made from: an entry
    // of an item that went away is never taken for a new one at its address.
    template <typename T>
    struct MadeFrom {
        std::weak_ptr<const detail::Item> item;
        T pictures;
    };
    template <typename T>
    using PerItem = QHash<const detail::Item *, MadeFrom<T>>;
    PerItem<QImage> thumbs_;
    PerItem<QList<QImage>> filterThumbs_;

    std::unique_ptr<platform::VideoPlayer> player_;
    framework::Subscription playerChanged_;
    int playerGeneration_ = 0;
};

// Pushes the editor as the page "story_editor" on the picks; finishes when
// it has closed. No picks open nothing.
QCoro::Task<void> openStoryEditor(QWidget *context, QList<StoryPick> picks);

// The picture of a sticker address: an SVG drawn with its longer side at
// 512 px, any other address as a network image (first frame); a null image
// on any failure or when nothing arrived within 20 s.
QCoro::Task<QImage> loadStorySticker(QString address);

} // namespace zelto
