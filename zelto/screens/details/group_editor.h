#pragma once
// The group editor: one form that creates a group (conversation id 0) or
// manages an existing one. It edits the name and the photo, ticks members,
// creates the guest invitation link, and leaves or deletes the group. After a
// failure the form keeps everything the user entered.
//
// Children for widget tests: "group-name" (QLineEdit), "group-search"
// (SearchField), "group-avatar", "group-member-caption", "group-member-<id>"
// (SlimRow), "group-no-members", "group-invite", "group-invite-url",
// "group-invite-copy", "group-invite-share", "group-leave", "group-delete",
// "group-save" (QPushButtons), "group-error" (ErrorBox), "group-loading",
// "group-load-error" (EmptyState), "group-retry".

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/placeholder_screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelto {

class QAppBar;
class SearchField;

class GroupEditor : public QWidget {
    Q_OBJECT
public:
    // The photo the picker asks for: at most this many pixels on each side, JPEG at this quality.
    static constexpr int kPhotoMaxSide = 1024;
    static constexpr int kPhotoQuality = 85;

    GroupEditor(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent = nullptr);
    ~GroupEditor() override;

    bool isCreate() const { return conversationId_ < 1; }
    qint64 conversationId() const { return conversationId_; }

    // The people a load answer offers: its members, then its addable
    // contacts, the first entry per id, without ids that are missing, not
    // numbers or below 1.
    static QList<Json> candidatesOf(const Json &answer);
    // The rows of the member list: without `meId`, matching `query` (trimmed,
    // any case) in name, full name, romaji name, role, role label and search
    // terms, sorted by name.
    static QList<Json> filtered(const QList<Json> &candidates, const QString &query, qint64 meId);
    // The one badge of a member row: "Owner", "Admin" (edit mode only), "guest", or empty.
    static QString badgeOf(const Json &member, bool create, qint64 creatorId, const QSet<qint64> &adminIds);

    // The state, for the screen's owner and tests.
    const QList<qint64> &selectedIds() const { return selected_; }
    bool canManage() const { return canManage_; }
    bool saving() const { return saving_; }
    bool loading() const { return loading_; }
    const std::optional<QString> &error() const { return error_; }
    const QString &inviteUrl() const { return inviteUrl_; }
    const QString &photoUrl() const { return photoUrl_; }

    // The actions of the controls.
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    QCoro::Task<void> pickPhoto();
    QCoro::Task<void> invite();
    QCoro::Task<void> leave();
    QCoro::Task<void> remove();
    void toggle(qint64 id);

private:
    QCoro::Task<void> removal(bool deleting);
    // Reads a picked image, made at most kPhotoMaxSide on each side, as JPEG; none when it cannot be read.
    static QCoro::Task<std::optional<QByteArray>> reducedPhoto(QString path);
    void refresh();
    void rebuildIdentity();
    void rebuildMembers();
    void rebuildFooter();
    void refreshBottom();
    void setError(std::optional<QString> error);
    QString failureText(const std::exception_ptr &error, bool forbiddenToo) const;
    qint64 meId() const;

    qint64 conversationId_;
    OpenConversationFn onOpen_;

    QAppBar *bar_ = nullptr;
    QWidget *loadingView_ = nullptr;
    QWidget *errorHolder_ = nullptr;
    QScrollArea *form_ = nullptr;
    QWidget *avatarHolder_ = nullptr;
    QLineEdit *name_ = nullptr;
    SearchField *search_ = nullptr;
    QLabel *caption_ = nullptr;
    QWidget *members_ = nullptr;
    QWidget *footer_ = nullptr;
    QWidget *bottom_ = nullptr;
    QPushButton *saveButton_ = nullptr;

    bool loading_ = false;
    std::optional<QString> loadError_;
    bool saving_ = false;
    std::optional<QString> error_;
    bool canManage_ = true;
    QList<qint64> selected_;  // in the order the ids were added
    QList<Json> candidates_;
    QSet<qint64> adminIds_;
    qint64 creatorId_ = 0;
    QString query_;
    std::optional<QString> photoToken_;
    QString photoUrl_;
    bool photoChanged_ = false;
    bool uploadingPhoto_ = false;
    QString inviteUrl_;
    bool generatingInvite_ = false;
};

// A new group; its callback opens the new group's conversation.
class CreateGroupScreen : public GroupEditor {
    Q_OBJECT
public:
    explicit CreateGroupScreen(OpenConversationFn onOpen, QWidget *parent = nullptr)
        : GroupEditor(0, std::move(onOpen), parent) {}
};

// An existing group, given by its conversation id.
class GroupSettingsScreen : public GroupEditor {
    Q_OBJECT
public:
    GroupSettingsScreen(qint64 conversationId, OpenConversationFn onOpen, QWidget *parent = nullptr)
        : GroupEditor(conversationId, std::move(onOpen), parent) {}
};

} // namespace zelto
