#pragma once
// The bar at the top of a chat room: back (pushed rooms), the avatar, the
// title block (title with the AI marker, the website status pill, a panel's
// "new" badge; the external-party line; the subtitle line, which shows the
// live activity, the record and portal links, the presence with the custom
// status, or the subtitle of the kind) and the tool buttons: calls,
// translation, group settings, text size, search, and inside a desktop panel
// maximise/restore and close. Everything comes from headerModel().
//
// The header rebuilds as a whole when the conversation list or the panels
// change, and only the part each other source feeds: the subtitle line on
// this conversation's entry of the activity map (an event for another
// conversation changes nothing; while activity goes on the ticker and the
// faces take the new list in place), the custom-status text on the custom statuses, the
// translation button on the translation settings, the text-size pair on the
// text scale.
//
// Children for widget tests: "chat-room-back", "room-header-avatar",
// "room-header-title-block", "chat-room-title" (the title's label),
// "panel-new-<id>", "external-party", "room-header-subtitle",
// "header-activity", "header-status", "header-record-link",
// "header-portal-link", "call-audio", "call-video", "conv-translation-btn",
// "group-settings", "text-smaller", "text-bigger", "room-search-btn",
// "panel-max-<id>", "panel-close-<id>".

#include "zelto/core/chat_types.h"
#include "zelto/screens/chat_room/chat_room_header_model.h"

#include "framework/subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace zelto {

class IconBtn;

// What the header's taps call; tests put recording ones in place.
struct HeaderActions {
    std::function<void(QWidget *context, qint64 conversationId)> openChatInfo;
    std::function<void(QWidget *context, qint64 userId)> openUser;
    // A direct conversation's avatar: the story or, without stories, `info` at once.
    std::function<void(QWidget *context, qint64 userId, const QString &title, std::function<void()> info)> storyAvatarTap;
    std::function<void(QWidget *context, qint64 conversationId)> openGroupSettings;
    std::function<void(qint64 conversationId, bool video)> startCall;
    std::function<void(const QString &address)> openExternal;
    std::function<void(QWidget *context, qint64 conversationId, const QString &sendLang)> showTranslation;
    std::function<void()> textSmaller;
    std::function<void()> textBigger;
    std::function<void(qint64 conversationId)> toggleMaximize;
    std::function<void(qint64 conversationId)> closePanel;
    // The routes, the desktop pane and the text scale.
    static HeaderActions defaults();
};

class ChatRoomHeader : public QWidget {
    Q_OBJECT
public:
    static inline HeaderActions actions = HeaderActions::defaults();

    ChatRoomHeader(qint64 conversationId, bool embedded, QWidget *parent = nullptr);

    qint64 conversationId() const { return conversationId_; }
    // The back button (hidden in embedded rooms); the room pops its page on a click.
    QAbstractButton *backButton() const { return back_; }
    const HeaderModel &model() const { return model_; }

    // The room's search flag; the search button flips it.
    bool searching() const { return searching_; }
    void setSearching(bool searching);

    // How often each part was built (tests check that an event rebuilds only its part).
    int fullBuilds() const { return fullBuilds_; }
    int subtitleBuilds() const { return subtitleBuilds_; }

    // Builds the whole bar again from the engine and the panel.
    void rebuild();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The search button was tapped: the room shows or hides its search bar
    // (and clears the query when `searching` is false).
    void searchingChanged(bool searching);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activitiesChanged();
    void buildSubtitle();
    void buildStatus();
    void syncTranslation();
    void syncTextSize();
    void tapAvatar();
    int windowWidth() const;

    qint64 conversationId_;
    bool embedded_;
    bool searching_ = false;
    HeaderModel model_;
    std::optional<PanelInfo> panel_;
    int fullBuilds_ = 0;
    int subtitleBuilds_ = 0;

    QHBoxLayout *row_ = nullptr;
    QAbstractButton *back_ = nullptr;
    QWidget *backGap_ = nullptr;
    QWidget *avatarSlot_ = nullptr;
    QWidget *titleBlock_ = nullptr;
    QVBoxLayout *titleColumn_ = nullptr;
    QWidget *subtitleLine_ = nullptr;
    // What the subtitle line shows of the activity map; the ticker and the
    // faces while it shows activity (they take a new list in place).
    QList<Activity> shownActivities_;
    class ActivityTicker *ticker_ = nullptr;
    class TypingFaces *faces_ = nullptr;
    QWidget *buttons_ = nullptr;
    IconBtn *translation_ = nullptr;
    IconBtn *search_ = nullptr;
    IconBtn *smaller_ = nullptr;
    IconBtn *bigger_ = nullptr;
    QWidget *statusLabel_ = nullptr;
    QPointer<QWidget> watchedWindow_;

    framework::Subscription conversationsSub_;
    framework::Subscription activitySub_;
    framework::Subscription statusesSub_;
    framework::Subscription translationSub_;
    framework::Subscription textScaleSub_;
    framework::Subscription maximizedSub_;
};

} // namespace zelto
