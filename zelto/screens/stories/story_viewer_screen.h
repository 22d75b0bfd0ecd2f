#pragma once
// The full-screen story viewer: the stories of a row of authors one after
// another, with a progress bar per story, automatic advance, hold to pause,
// tap zones, keys and arrows, and per story the actions that fit its owner
// (reply, viewers, report; for my own: who has seen it, when it disappears,
// the upload state, delete). Playback itself is StoryPlayback; this screen
// lays it out, runs the video player it asks for and forwards input.
//
// Children for tests: "story-column", "story-content", "story-taps",
// "story-caption", "story-header" with "story-title", "story-subtitle",
// "story-loading", "story-delete", "story-report", "story-pause",
// "story-close"; "story-footer" with "story-seen-by", "story-expiry",
// "story-public-viewers", "story-reply", "story-send"; the content's
// "story-message-box" with "story-message", "story-retry", "story-discard";
// "story-prev", "story-next".

#include "zelto/api/stories_store.h"
#include "zelto/screens/stories/story_playback.h"

#include "platform/video_player.h"

#include "framework/clock.h"
#include "framework/subscription.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zelto {

class RetainedPageScope;
class StoryCaption;

struct StoryViewerOptions {
    bool embedded = false;
    std::function<void()> onClose;                // embedded: close clears the pane
    std::function<void(qint64)> onAuthorShown;   // every story start, with its author's id
};

class StoryViewerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 640;
    static constexpr framework::Duration kLongPress{400};

    using Options = StoryViewerOptions;

    StoryViewerScreen(StoryAuthorList authors, int initialIndex, Options options = {}, QWidget *parent = nullptr);
    ~StoryViewerScreen() override;

    // New inputs from the pane: a different index or number of authors
    // starts again there after the next frame.
    void setInputs(StoryAuthorList authors, int initialIndex);

    StoryPlayback &playback() { return *playback_; }
    platform::VideoPlayer *videoPlayer() const { return player_.get(); }
    // The story column's place in the screen.
    QRect columnRect() const;

    // The report reasons in the current language, in order.
    static QStringList reportReasons();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Content;
    class Header;
    class Taps;

    void rebuild();
    void layoutChildren();
    void buildHeader();
    void buildFooter();
    void syncVideo();
    void syncCaption();
    void close();
    void onTap(QPointF at);
    bool passToTaps(QWidget *over, QEvent *event);
    void followPage();

    // actions
    void sendReply();
    void viewers();
    void report();
    void remove();
    QCoro::Task<void> sendReplyTask(QString text, qint64 storyId, QString name);
    QCoro::Task<void> viewersTask(qint64 storyId);
    QCoro::Task<void> reportTask(qint64 storyId);
    QCoro::Task<void> deleteTask(StoryItemPtr story);
    void afterOwnRemoval();
    QWidget *publicViewersPill(const StoryItemPtr &story);

    Options options_;
    std::unique_ptr<StoryPlayback> playback_;
    QWidget *column_ = nullptr;
    Content *content_ = nullptr;
    Taps *taps_ = nullptr;
    Header *header_ = nullptr;
    QWidget *footer_ = nullptr;
    StoryCaption *caption_ = nullptr;
    QString captionKey_;
    QToolButton *prev_ = nullptr;
    QToolButton *next_ = nullptr;
    QLineEdit *reply_ = nullptr;
    QString footerKey_;
    QString replyDraft_;
    framework::Timer frame_;   // repaints the bars while a story runs
    bool started_ = false;
    QPointer<RetainedPageScope> scope_;

    std::unique_ptr<platform::VideoPlayer> player_;
    framework::Subscription playerChanged_;
    int playerShow_ = 0;
    bool playerRunning_ = false;
};

// "Seen by 3" in the current language.
QString storySeenByText(qint64 count);

// Pushes the viewer as the page "story_viewer" at `index` of `authors` and
// finishes when it has closed; then the store refreshes. An empty row opens
// nothing.
QCoro::Task<void> openStoryViewer(QWidget *context, StoryAuthorList authors, int index);

} // namespace zelto
