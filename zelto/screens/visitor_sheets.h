#pragma once
// The sheets of a visitor conversation's menu and action bar: the visitor's
// profile and sales lead, the hand-off to a colleague or a department, an
// internal group about the visitor, a follow-up task and the e-mailed
// transcript. Each sheet talks to the chat server itself (siteRequest, which
// treats "ok": false as a refusal); a refused or failed request shows the
// server's word as a toast and keeps everything typed and chosen. A reply that
// arrives after the sheet closed changes nothing.
//
// Children for widget tests are named with each sheet.

#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/conversation.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QVBoxLayout;

namespace zelto {

class SearchField;

// A filled button that shows a small spinner instead of its text while busy.
// Its spinner is "sheet-button-spinner".
class BusyButton : public QWidget {
    Q_OBJECT
public:
    explicit BusyButton(const QString &text, std::optional<char32_t> icon = {}, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    QPushButton *button() const { return button_; }

signals:
    void clicked();

private:
    QPushButton *button_ = nullptr;
    QWidget *spinner_ = nullptr;
    QString text_;
    bool busy_ = false;
};

// ---- profile and lead

// The visitor's profile ("website_profile") with the lead section
// ("website_lead") and the visitor's other conversations; with `leadOnly` the
// header and the lead section only. Loads once, when built.
// Children: "site-profile-sheet", "site-profile-spinner", "site-profile-error",
// "site-profile-name", "site-profile-company", "site-profile-tag", rows
// "site-profile-row-" + key (email, phone, language, origin, page,
// department, assignee, device, started, messages; "lead", "status",
// "converted" in the lead section) with the value "site-profile-value",
// "site-profile-first-message", "site-lead-heading", "site-lead-ai",
// "site-lead-none", "site-lead-create", chips "site-lead-chip-" + status,
// "site-lead-open", "site-lead-unavailable", "site-history-heading", history
// rows "site-history-" + index.
class SiteProfileSheet : public QWidget {
    Q_OBJECT
public:
    SiteProfileSheet(Conversation conversation, bool leadOnly, std::function<void(qint64)> openConversation,
                     QWidget *parent = nullptr);

    // The profile request, run once by the constructor.
    QCoro::Task<void> load();
    // A lead request: "create", or "status" with the new status.
    QCoro::Task<void> lead(QString operation, QString status = {});

    const Json &data() const { return data_; }
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    const QString &error() const { return error_; }

private:
    void rebuild();
    QWidget *row(const QString &key, const QString &label, const QString &value, std::function<void()> onTap = {});
    void buildLead(QVBoxLayout *column);
    void buildHistory(QVBoxLayout *column);
    void open(qint64 conversationId);

    Conversation conversation_;
    bool leadOnly_ = false;
    std::function<void(qint64)> openConversation_;
    Json data_ = Json::object();
    bool loading_ = true;
    bool busy_ = false;
    QString error_;
    QWidget *body_ = nullptr;
};

// Shows the profile sheet; a tapped history row closes it and opens that
// conversation with `openConversation`. Completes when it closes.
QCoro::Task<void> showSiteProfile(QWidget *context, Conversation conversation, bool leadOnly,
                                  std::function<void(qint64)> openConversation);

// ---- colleagues' lists

// A list of colleagues painted as person rows, each ending with a mark
// (a tick for the chosen one, or a blue or grey selection circle). Object
// name given by the owner; rows carry the user id in PersonTileData::IdRole.
class SitePeopleList : public QWidget {
    Q_OBJECT
public:
    enum class Mark { tick, circle };
    SitePeopleList(Mark mark, QWidget *parent = nullptr);
    void setPeople(const QList<ChatUser> &people);
    void setChosen(const QList<qint64> &ids);
    QList<qint64> ids() const;
    QListView *view() const { return view_; }

signals:
    void tapped(qint64 id);

private:
    Mark mark_;
    QListView *view_ = nullptr;
    QStandardItemModel *model_ = nullptr;
};

// ---- hand-off

// Passes the conversation to a person or a department ("website_handoff")
// with an internal note. Children: "site-transfer-sheet",
// "site-transfer-title", "site-transfer-mode-person",
// "site-transfer-mode-department", "site-transfer-search" (a SearchField),
// "site-transfer-people" (a SitePeopleList), "site-transfer-departments"
// with rows "site-transfer-department-" + id ("site-transfer-tick" at the
// chosen one), "site-transfer-note", "site-transfer-go" (a BusyButton).
// Closes with true once the conversation went.
class SiteTransferSheet : public QWidget {
    Q_OBJECT
public:
    explicit SiteTransferSheet(Conversation conversation, QWidget *parent = nullptr);

    // The department list, asked once by the constructor.
    QCoro::Task<void> loadDepartments();
    // The submit action.
    QCoro::Task<void> go();

    void setToDepartment(bool toDepartment);
    void setSearch(const QString &text);
    void chooseUser(qint64 id);
    void chooseDepartment(qint64 id);
    bool toDepartment() const { return toDepartment_; }
    bool busy() const { return busy_; }
    bool canSubmit() const;
    const QList<QPair<qint64, QString>> &departments() const { return departments_; }

private:
    void refresh();
    void rebuildDepartments();

    Conversation conversation_;
    bool toDepartment_ = false;
    bool busy_ = false;
    std::optional<qint64> targetUser_;
    std::optional<qint64> department_;
    QList<QPair<qint64, QString>> departments_;
    QString search_;
    QWidget *modes_ = nullptr;
    QPushButton *personMode_ = nullptr;
    QPushButton *departmentMode_ = nullptr;
    SearchField *searchField_ = nullptr;
    SitePeopleList *people_ = nullptr;
    QWidget *departmentRows_ = nullptr;
    QPlainTextEdit *note_ = nullptr;
    BusyButton *button_ = nullptr;
};

// Shows the hand-off sheet; after a hand-off asks the engine for a forced
// workspace refresh. Completes when done.
QCoro::Task<void> showSiteTransfer(QWidget *context, Conversation conversation);

// ---- group

// An internal group about the visitor with chosen colleagues
// ("website_create_group"). Children: "site-group-sheet", "site-group-name",
// "site-group-search", "site-group-people" (a SitePeopleList),
// "site-group-note", "site-group-go" (a BusyButton). Closes with the new
// group's id (0 when the reply has none).
class SiteGroupSheet : public QWidget {
    Q_OBJECT
public:
    explicit SiteGroupSheet(Conversation conversation, QWidget *parent = nullptr);

    QCoro::Task<void> go();
    void setSearch(const QString &text);
    void toggleMember(qint64 id);
    const QList<qint64> &members() const { return members_; }
    bool busy() const { return busy_; }

private:
    void refresh();

    Conversation conversation_;
    bool busy_ = false;
    QString search_;
    QList<qint64> members_;
    QLineEdit *name_ = nullptr;
    SitePeopleList *people_ = nullptr;
    QPlainTextEdit *note_ = nullptr;
    BusyButton *button_ = nullptr;
};

// Shows the group sheet; for a new group (id above 0) refreshes the
// workspace and then opens the group with `openConversation`.
QCoro::Task<void> showSiteGroup(QWidget *context, Conversation conversation,
                                std::function<void(qint64)> openConversation);

// ---- task

// A follow-up task in the company's task list ("website_create_task").
// Children: "site-task-sheet", "site-task-title", "site-task-details",
// "site-task-due", "site-task-assignee" (a QComboBox: "Me", then the
// people), "site-task-go".
class SiteTaskSheet : public QWidget {
    Q_OBJECT
public:
    // The date picker: the earliest and latest selectable days and the one
    // shown first; none when cancelled. The default shows a calendar dialog.
    using DatePicker =
        std::function<QCoro::Task<std::optional<QDate>>(QWidget *context, QDate first, QDate last, QDate initial)>;
    static DatePicker pickDate;
    static QCoro::Task<std::optional<QDate>> calendarDialog(QWidget *context, QDate first, QDate last, QDate initial);

    explicit SiteTaskSheet(Conversation conversation, QWidget *parent = nullptr);

    QCoro::Task<void> go();
    QCoro::Task<void> chooseDue();
    void setAssignee(std::optional<qint64> id);
    const std::optional<QDate> &due() const { return due_; }
    bool busy() const { return busy_; }

private:
    void refresh();

    Conversation conversation_;
    std::optional<QDate> due_;
    std::optional<qint64> assignee_;
    bool busy_ = false;
    QList<ChatUser> people_;
    QLineEdit *title_ = nullptr;
    QPlainTextEdit *details_ = nullptr;
    QPushButton *dueButton_ = nullptr;
    QComboBox *assigneeBox_ = nullptr;
    BusyButton *button_ = nullptr;
};

QCoro::Task<void> showSiteTask(QWidget *context, Conversation conversation);

// ---- transcript

// The conversation's transcript to an e-mail address
// ("website_email_transcript"). Children: "site-email-sheet",
// "site-email-address", "site-email-mode-full", "site-email-mode-summary",
// "site-email-note", "site-email-go".
class SiteEmailSheet : public QWidget {
    Q_OBJECT
public:
    explicit SiteEmailSheet(Conversation conversation, QWidget *parent = nullptr);

    QCoro::Task<void> go();
    void setLatestOnly(bool latestOnly);
    bool latestOnly() const { return latestOnly_; }
    bool busy() const { return busy_; }

private:
    void refresh();

    Conversation conversation_;
    bool latestOnly_ = false;
    bool busy_ = false;
    QLineEdit *address_ = nullptr;
    QPushButton *full_ = nullptr;
    QPushButton *summary_ = nullptr;
    QPlainTextEdit *note_ = nullptr;
    BusyButton *button_ = nullptr;
};

QCoro::Task<void> showSiteEmail(QWidget *context, Conversation conversation);

} // namespace zelto
