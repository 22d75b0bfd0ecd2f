#pragma once
// What the story viewer plays, without a window: the row of authors, the
// current story, its display time and progress on the clock, pause and hold,
// moving between stories and authors, fetching the photo (and the next one
// ahead), and the seen report. The viewer's widget lays this out, runs the
// video player it asks for and forwards taps, keys and focus.

#include "zelto/api/stories_store.h"

#include "framework/clock.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace zelto {

class StoryPlayback : public QObject {
    Q_OBJECT
public:
    static constexpr framework::Duration kShowTime{6000};       // text, photo, a story being prepared
    static constexpr framework::Duration kErrorTime{4000};      // media that failed
    static constexpr framework::Duration kPhotoLimit{40000};    // waiting for a photo
    static constexpr framework::Duration kVideoInitLimit{25000};

    StoryPlayback(StoryAuthorList authors, int initialIndex, QObject *parent = nullptr);
    ~StoryPlayback() override;

    // Shows the first story (the author's first unseen one).
    void start();

    int authorIndex() const { return a_; }
    int storyIndex() const { return s_; }
    const StoryAuthorList &authors() const { return authors_; }
    StoryAuthorPtr author() const;
    // The current author's stories; mine come from the store's own entry.
    QList<StoryItemPtr> items() const;
    StoryItemPtr story() const;
    bool ownAuthor() const;

    // 0 to 1 through the display time of the current story.
    double progress() const;
    framework::Duration displayTime() const { return display_; }
    bool running() const { return running_; }
    bool paused() const { return paused_; }
    // Paused, or on a page that is not the visible one: nothing runs.
    bool halted() const { return paused_ || !pageActive_; }
    bool loading() const { return loading_; }
    bool mediaError() const { return mediaError_; }
    const QString &imageFile() const { return imageFile_; }
    int showNumber() const { return show_; }
    // The file or address of the video to play for the current story, empty
    // when the current story is no video waiting for its player.
    QString videoSource() const { return videoSource_; }

    void next();
    void prev();
    void pause();
    void resume();
    void togglePause() { paused_ ? resume() : pause(); }
    // The caption translating: playback holds meanwhile.
    void setBusy(bool busy);
    // The reply field's focus pauses playback while it lasts.
    void setReplyFocus(bool focused);
    // A sheet of the viewer (report, viewers, delete) holds playback while it
    // is open and its action runs: the reply field losing focus to it does
    // not let the story go on underneath.
    void setSheetOpen(bool open);
    // The viewer's page hidden behind another one stops playback (no story
    // runs out, none is seen); shown again, it goes on unless paused.
    void setPageActive(bool active);
    void close() { emit closeRequested(); }
    // The current story again, its index clamped to the author's list (after
    // a story of the list went away).
    void reshow();
    // Takes every story of that id out of the current author's list as this
    // playback holds it; then goes on to the next author when none is left,
    // else shows the story now at the index.
    void removeStory(qint64 storyId);
    // New inputs: starts at `initialIndex`'s first unseen story on the next show.
    void reset(StoryAuthorList authors, int initialIndex);

    // The player of show `show` is ready with a length in ms (below 1: unknown).
    void videoStarted(int show, qint64 playerDurationMs);
    void videoFailed(int show);

signals:
    void changed();
    void closeRequested();
    void authorShown(qint64 userId);

private:
    void show();
    void runFrom(double value);
    void stopProgress();
    // Runs the current story on from where it stands, when nothing holds it.
    void proceed();
    void onStore();
    void onDone() { next(); }
    void finishPhoto(int show, std::optional<QString> file);
    void prefetchNext();
    static int firstUnseen(const QList<StoryItemPtr> &items);

    int authorWithStories(int from, int step) const;
    StoryAuthorList authors_;
    int a_ = 0;
    int s_ = 0;
    bool paused_ = false;
    bool held_ = false;
    bool pausedBeforeHold_ = false;
    bool replyFocus_ = false;
    bool sheetOpen_ = false;
    bool pageActive_ = true;
    bool mediaError_ = false;
    bool loading_ = false;
    bool waitingPhoto_ = false;
    bool stalled_ = false;  // a video with nothing to play
    QString imageFile_;
    QString videoSource_;
    int show_ = 0;
    QString shownStatus_;
    framework::Duration display_{kShowTime};
    double base_ = 0;
    bool running_ = false;
    framework::TimePoint runStart_{};
    framework::Timer done_;
    framework::Timer limit_;  // the photo wait or the video start
};

} // namespace zelto
