#pragma once
// A conversation's details: the header (photo, name, presence, subtitle), the
// quick actions (mute, pin, members or manage, leave), and the tabs About,
// Media, Files and Links. About describes the other party (a colleague, an AI
// agent, a business context, a portal, a website visitor) or lists a group's
// members with leave and delete. The conversation is looked up in the engine
// at every rebuild, never copied.
//
// Each load is tagged: only the answer of the newest load of a kind is
// applied, and nothing is applied after the screen closed.
//
// Children for widget tests: "app-bar", "chat-info-title", "chat-info-subtitle",
// "chat-info-agent-pill", "chat-info-tile-<key>" (QuickActionTile; keys
// "mute", "unmute", "pin", "unpin", "members", "manage", "leave"),
// "underline-tabs", "chat-info-about", "chat-info-group-error",
// "chat-info-retry", "chat-info-member-<id>", "chat-info-leave",
// "chat-info-delete", "chat-info-no-info", "chat-info-row-<label>" (InfoLine),
// "chat-info-spinner", the tab views of shared_media.h.

#include "zelto/core/models/conversation.h"
#include "zelto/core/models/json_read.h"
#include "zelto/widgets/placeholder_screen.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zelto {

class QAppBar;
class UnderlineTabs;

// What the header and the About tab read of the other party: the loaded
// profile, else the other user's record, else an empty map.
Json chatInfoProfile(const std::optional<Conversation> &conv, const std::optional<Json> &profile);
// The keys of the quick-action tiles, left to right.
QStringList chatInfoTiles(const std::optional<Conversation> &conv, bool muted, bool pinned, bool canManage);
// The header photo; none for a group without one.
std::optional<QString> chatInfoPhoto(const Conversation &conv, const Json &profile, const std::optional<Json> &group);
// The subtitle under the name (empty: none).
QString chatInfoSubtitle(const std::optional<Conversation> &conv, const Json &profile, const std::optional<Json> &group);
// A group's members: owners, then admins, then the others, each by name.
QList<Json> sortedGroupMembers(const Json &group);
// The badge of a member: "Owner", "Admin", "guest" or empty.
QString groupMemberBadge(const Json &member);
// The back-office address that a business context's "entity_url" opens.
QString contextEntityAddress(const QString &entityUrl);

class ChatInfoScreen : public QWidget {
    Q_OBJECT
public:
    ChatInfoScreen(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent = nullptr);

    qint64 conversationId() const { return conversationId_; }
    int selectedTab() const { return tab_; }
    bool busy() const { return busy_; }
    const std::optional<Json> &groupData() const { return group_; }
    const std::optional<QList<Json>> &sharedItems() const { return shared_; }
    const std::optional<QList<Json>> &links() const { return links_; }

    // Chooses a tab; the Media, Files and Links tabs load what they show on first use.
    void selectTab(int index);
    QCoro::Task<void> loadAbout();
    QCoro::Task<void> leave();
    QCoro::Task<void> remove();
    QCoro::Task<void> manage();
    // Opens the attachment of a shared item in the viewer.
    void openAttachment(const Json &item, bool download);

private:
    std::optional<Conversation> conv() const;
    QCoro::Task<void> loadMedia();
    QCoro::Task<void> loadLinks();
    QCoro::Task<void> groupAction(bool deleting);
    QCoro::Task<void> toggleMute(bool muted);
    void rebuild();
    void rebuildContent();
    QWidget *header(const std::optional<Conversation> &conv, const Json &profile);
    QWidget *quickActions(const std::optional<Conversation> &conv);
    QWidget *tabContent(const std::optional<Conversation> &conv, const Json &profile);
    QWidget *groupAbout(const Conversation &conv);
    QWidget *about(const std::optional<Conversation> &conv, const Json &profile);
    QWidget *mediaTab();
    QWidget *filesTab();
    QWidget *linksTab();
    QWidget *retry(const QString &message, int tab);
    QWidget *spinnerBlock();
    // A list view in the scrolling page: as high as the page, so that with
    // the header scrolled away the tabs stay on top and the list scrolls.
    QWidget *pageHigh(QWidget *list);

    qint64 conversationId_;
    OpenConversationFn onOpen_;
    QAppBar *bar_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *headerSlot_ = nullptr;
    QVBoxLayout *quickSlot_ = nullptr;
    QVBoxLayout *contentSlot_ = nullptr;
    UnderlineTabs *tabs_ = nullptr;
    QWidget *busySpinner_ = nullptr;

    int tab_ = 0;
    std::optional<Json> profile_;
    std::optional<Json> group_;
    std::optional<QString> groupError_;
    bool groupLoading_ = false;
    std::optional<QList<Json>> shared_;
    std::optional<QString> sharedError_;
    std::optional<QList<Json>> links_;
    std::optional<QString> linksError_;
    bool busy_ = false;
    quint64 aboutLoad_ = 0, mediaLoad_ = 0, linksLoad_ = 0;
    bool rebuildQueued_ = false;
};

} // namespace zelto
