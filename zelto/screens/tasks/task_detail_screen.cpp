/*
 * Shows one task as a page: status, people, dates, description, buttons to advance or edit it, and
 * its comments with an input. The task is read afresh from the engine's list by id on each redraw,
 * with the result of the last saved edit laid over it. Comments and the right to edit come from
 * separate requests and live in members. Whatever changes, the coroutines and the list listener
 * end in rebuild(), which makes a new app bar and body from that state. Only the scroll area and
 * the comment input live through a rebuild, so the members must be set before it is called.
 */
#include "zelto/screens/tasks/task_detail_screen.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/screens/tasks/task_edit_screen.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/fitted_lines.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelto {

namespace {


// Searches the engine's list from the start and hands back a copy, so the result stays usable
// after the list changes. None means the engine does not hold the task at the moment.
std::optional<TaskItem> engineTask(const QString &id) {
    for (const TaskItem &t : ChatController::I().tasks.value())
        if (t.id == id) return t;
    return std::nullopt;
}

// Titles, descriptions and comments are typed by users, so the format is fixed to plain text: with
// Qt's automatic detection, a body such as "<b>x</b>" would be rendered as markup. Wrapping is on
// by default; callers turn it off for short labels.
QLabel *plain(const QString &text, int size, QFont::Weight weight, const QColor &color, QWidget *parent = nullptr) {
    auto *l = new QLabel(text, parent);
    l->setFont(kitFont(size, weight));
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return l;
}

// The button is made without a parent and gets one when the caller adds it to a layout that is
// installed on a widget.
QPushButton *detailButton(const QString &text, const char *name, char32_t icon, const QString &style, const QColor &iconColor) {
    auto *b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(lucideIcon(icon, iconColor, 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(42);
    b->setStyleSheet(style);
    return b;
}

// One comment: the author's avatar, name, a "you" pill, the time, the body.
class CommentRow : public QWidget {
public:
    explicit CommentRow(const TaskComment &c) {
        setObjectName(QStringLiteral("task-comment"));
        // The dash is for display only. The avatar's seed below takes the author as received, not
        // the dash.
        const QString author = c.author.isEmpty() ? QStringLiteral("—") : c.author;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        Avatar::Fields a;
        a.name = author;
        a.seed = Json(c.author.toStdString());
        a.size = AvatarSize::sm;
        row->addWidget(new Avatar(a, this), 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        auto *name = new ElidedLabel(author, this);
        name->setFont(kitFont(13, QFont::Bold));
        name->setStyleSheet(QStringLiteral("color: #1E293B;"));
        // The stretch gives the name the spare width, and the name is cut with an ellipsis when
        // that is too little, so a long one does not push the pill and the time out of the row.
        head->addWidget(name, 1);
        if (c.mine) head->addWidget(new Pill(zelto::tr("você", "あなた", "you"), palette::kPrimary, palette::kBlueTint, false, {}, this));
        auto *when = plain(formatStamp(c.createdAt), 11, QFont::Normal, palette::kMuted, this);
        when->setWordWrap(false);
        head->addWidget(when);
        column->addLayout(head);
        auto *body = plain(c.body, 14, QFont::Normal, QColor(0x33, 0x41, 0x55), this);
        body->setObjectName(QStringLiteral("task-comment-body"));
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(body);
        row->addLayout(column, 1);
    }
};

} // namespace

// The order matters: rebuild() replaces bar_, reads the scroll bar and moves commentInput_, so all
// three exist before the first call. A QCoro task runs at once up to its first wait, so load() and
// ensure() have already begun when the constructor returns.
TaskDetailScreen::TaskDetailScreen(QString taskId, QWidget *parent) : QWidget(parent), taskId_(std::move(taskId)) {
    setObjectName(QStringLiteral("task-detail-screen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    setPalette(pal);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    bar_ = new QAppBar(taskText("task_detail_title"));
    root->addWidget(bar_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    root->addWidget(scroll_, 1);

    commentInput_ = new QPlainTextEdit(this);
    commentInput_->setObjectName(QStringLiteral("task-detail-comment-input"));
    commentInput_->setPlaceholderText(taskText("task_comment_hint"));
    commentInput_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #E2E8F0; border-radius: 10px; padding: 6px 8px;"
                                                " background: white; color: #1E293B; font-size: 14px; }"));
    // Hidden until commentsBlock() places it; otherwise it would float over the page as a child
    // that is in no layout.
    commentInput_->hide();
    // One line to four: the field grows with its text.
    framework::fitToLines(commentInput_, 1, 4);
    connect(commentInput_, &QPlainTextEdit::textChanged, this, [this] {
        // The same test as in commentsBlock(), repeated here because typing does not rebuild the
        // page. Text of blanks alone counts as empty.
        if (sendBtn_) sendBtn_->setEnabled(!sending_ && !commentInput_->toPlainText().trimmed().isEmpty());
    });

    ChatController::I().tasks.listen(this, [this](const QList<TaskItem> &) { rebuild(); });
    rebuild();
    framework::detach(load(), QStringLiteral("task detail"));
    // ensure() draws the spinner before its first wait, so a task the engine lacks shows as being
    // looked for, not as missing.
    if (!engineTask(taskId_)) framework::detach(ensure(), QStringLiteral("task detail ensure"));
}

TaskDetailScreen::~TaskDetailScreen() = default;

// The id is taken by value, as a reference could dangle while the coroutine waits for the page to
// close. Task "42" is pushed under the name "task/42".
QCoro::Task<void> TaskDetailScreen::open(QWidget *context, QString taskId) {
    auto pushed = Nav::push(context, new TaskDetailScreen(taskId), QStringLiteral("task/") + taskId);
    co_await std::move(pushed);
}

// The tasks API calls here take a number while the engine's ids are text. "42" gives 42; an id
// that is not wholly a number gives none, and load() and send() then return without a request.
std::optional<qint64> TaskDetailScreen::numericId() const {
    bool ok = false;
    const qint64 id = taskId_.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

// Lays the saved fields over a copy made through JSON, so what the edit result does not carry
// keeps the engine's value. Without a task there is nothing to lay them over and the result is
// none, even if an edit was saved.
std::optional<TaskItem> TaskDetailScreen::merge(const std::optional<TaskItem> &task, const std::optional<TaskSaveResult> &saved) {
    if (!task || !saved) return task;
    Json m = task->toJson();
    m["title"] = saved->title.toStdString();
    m["description"] = saved->description.toStdString();
    m["priority"] = saved->priority.toStdString();
    m["due_date"] = saved->dueAt.toStdString();
    // An assignee id below 1 is not written, so the engine's id remains.
    if (saved->assignedUserId >= 1) m["assigned_user_id"] = saved->assignedUserId;
    m["assigned_user_name"] = saved->assignedUserName.toStdString();
    m["updated_at"] = saved->updatedAt.toStdString();
    TaskItem merged = TaskItem::fromJson(m);
    // The engine's status stays as it is, whatever text it holds.
    merged.status = task->status;
    return merged;
}

std::optional<TaskItem> TaskDetailScreen::task() const { return merge(engineTask(taskId_), savedEdit_); }

// Fetches the comments, then the edit form, one after the other. The two fail apart: a failed
// comment request leaves its message for commentsBlock() and the form is still asked for.
QCoro::Task<void> TaskDetailScreen::load() {
    const std::optional<qint64> id = numericId();
    if (!id) co_return;
    // The page can be closed during any wait, which destroys it while the coroutine goes on. So
    // self is checked after each wait before a member is touched.
    QPointer<TaskDetailScreen> self(this);
    try {
        auto fetch = TasksApi::fetchComments(*id);
        const auto [comments, canWrite] = co_await std::move(fetch);
        if (!self) co_return;
        self->comments_ = comments;
        self->canWrite_ = canWrite;
    } catch (...) {
        if (!self) co_return;
        self->commentsError_ = apiErrorText(std::current_exception());
    }
    // Draws the comments or their error now, without waiting for the second request.
    self->rebuild();
    try {
        auto fetch = TasksApi::fetchEditForm(*id);
        const TaskEditForm form = co_await std::move(fetch);
        if (!self) co_return;
        // Until this is set the page has no edit entries, neither in the bar nor in the body.
        self->canEdit_ = form.canEdit;
        self->rebuild();
    } catch (...) {
        // Without the form there are no edit entries.
    }
}

// Looks for a task the engine does not hold, in two steps: first that task alone, then, if it is
// still absent, the whole list. Errors are dropped because the outcome is judged by the list: the
// last rebuild() shows the task if it arrived, and the not-found page if not.
QCoro::Task<void> TaskDetailScreen::ensure() {
    QPointer<TaskDetailScreen> self(this);
    ensuring_ = true;
    rebuild();
    // A local copy, since taskId_ goes with the page and the id is still needed after a wait.
    const QString id = taskId_;
    try {
        auto asked = ChatController::I().ensureTask(id);
        co_await std::move(asked);
        if (self && !engineTask(id)) {
            auto refresh = ChatController::I().refreshTasks();
            co_await std::move(refresh);
        }
    } catch (...) {
    }
    if (!self) co_return;
    // Cleared on failure as well as success; otherwise the spinner would turn forever.
    self->ensuring_ = false;
    self->rebuild();
}

// Replaces the app bar and the body with new ones made from the current members. It may be called
// at any time after the constructor has set up its widgets, and keeps the reading position.
void TaskDetailScreen::rebuild() {
    // Read before the old body is taken out, because the scroll bar's range, and with it the
    // value, changes with the content.
    const int scrolled = scroll_->verticalScrollBar()->value();
    const std::optional<TaskItem> t = task();
    QList<QWidget *> actions;
    if (canEdit_ && t) {
        QPointer<TaskDetailScreen> self(this);
        auto *edit = new IconBtn(task_glyphs::kPencil, [self] {
            if (self) framework::detach(self->openEdit(), QStringLiteral("task edit"));
        }, taskText("task_edit_action"));
        edit->setObjectName(QStringLiteral("task-detail-edit"));
        actions << edit;
    }
    auto *oldBar = bar_;
    bar_ = new QAppBar(taskText("task_detail_title"), actions);
    // replaceWidget() hands back the old layout item, which the caller then owns. Deleting it does
    // not delete the old bar, which is dealt with on the next line.
    delete layout()->replaceWidget(oldBar, bar_);
    retireWidget(oldBar);

    // The comment input outlives the rebuilt body, with its text, its cursor
    // and, while the user types in it, the keyboard.
    const bool typing = commentInput_->hasFocus();
    // The input has to leave the old body before that is retired: as its child it would be
    // destroyed with it, along with the unsent text.
    if (inputHost_) inputHost_->removeWidget(commentInput_);
    commentInput_->setParent(this);
    commentInput_->hide();
    // takeWidget() passes ownership of the old body to us. send() calls rebuild() from within the
    // clicked signal of a button in that body, so a plain delete here would destroy the button
    // while its signal is still running. On the first call there is no body yet.
    if (body_) retireWidget(scroll_->takeWidget());
    body_ = t ? content(*t) : notFound();
    scroll_->setWidget(body_);
    // The new bar is shown and takes its height before the old place is
    // restored: until then the list stands taller by the bar, its range is
    // shorter by as much and the place is cut down to it.
    bar_->show();
    layout()->activate();
    scroll_->verticalScrollBar()->setValue(scrolled);
    // Reparenting and hiding cost the input its focus, so it is given back, but only if the new
    // body shows the input. When the task has vanished or writing is not allowed, the input stays
    // hidden and gets no focus.
    if (typing && commentInput_->isVisibleTo(this)) commentInput_->setFocus(Qt::OtherFocusReason);
}

// Stands in for the content while task() gives none: a spinner as long as ensure() is at work, the
// not-found message afterwards.
QWidget *TaskDetailScreen::notFound() {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 60, 24, 24);
    column->setSpacing(8);
    if (ensuring_) {
        auto *spin = new Spinner(28, palette::kPrimary, page);
        spin->setObjectName(QStringLiteral("task-detail-spinner"));
        column->addWidget(spin, 0, Qt::AlignHCenter);
    } else {
        auto *block = new QWidget(page);
        block->setObjectName(QStringLiteral("task-detail-not-found"));
        auto *inner = new QVBoxLayout(block);
        inner->setSpacing(6);
        auto *icon = new QLabel(lucideGlyph(task_glyphs::kX), block);
        icon->setFont(lucideFont(36));
        icon->setStyleSheet(QStringLiteral("color: #CBD5E1;"));
        icon->setAlignment(Qt::AlignCenter);
        inner->addWidget(icon);
        auto *title = plain(taskText("task_not_found"), 16, QFont::DemiBold, palette::kInk, block);
        title->setAlignment(Qt::AlignCenter);
        inner->addWidget(title);
        auto *hint = plain(taskText("task_not_found_hint"), 13, QFont::Normal, palette::kSlateLight, block);
        hint->setAlignment(Qt::AlignCenter);
        inner->addWidget(hint);
        column->addWidget(block);
    }
    column->addStretch(1);
    return page;
}

// Builds the body for one state of the task and keeps no link to t. Button handlers that need the
// task read it again when clicked, since t may be gone or out of date by then.
QWidget *TaskDetailScreen::content(const TaskItem &t) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("task-detail-content"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 14, 16, 24);
    column->setSpacing(12);
    QPointer<TaskDetailScreen> self(this);

    std::optional<QString> site;
    // The task's own address wins; only without one is the description searched for a link.
    if (!t.siteUrl.isEmpty()) site = t.siteUrl;
    else site = extractFirstUrl(t.description);
    const bool overdue = isTaskOverdue(t, startOfToday());
    const bool done = t.status == u"DONE";

    if (done) {
        auto *banner = new QWidget(page);
        banner->setObjectName(QStringLiteral("task-detail-banner"));
        banner->setStyleSheet(QStringLiteral("#task-detail-banner { background: #ECFDF5; border: 1px solid #A7F3D0; border-radius: 12px; }"));
        auto *row = new QHBoxLayout(banner);
        row->setContentsMargins(14, 10, 14, 10);
        auto *icon = new QLabel(lucideGlyph(task_glyphs::kCheck), banner);
        icon->setFont(lucideFont(20));
        icon->setStyleSheet(QStringLiteral("color: #047857;"));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plain(taskText("task_completed_banner"), 14, QFont::Bold, QColor(0x04, 0x78, 0x57), banner));
        if (!t.updatedAt.isEmpty()) {
            auto *at = plain(s(QStringLiteral("task_completed_at"), {formatStamp(t.updatedAt)}), 12, QFont::Normal,
                             QColor(0x06, 0x5F, 0x46), banner);
            at->setObjectName(QStringLiteral("task-detail-completed-at"));
            texts->addWidget(at);
        }
        row->addLayout(texts, 1);
        column->addWidget(banner);
    }

    // Heading: title and pills.
    auto *title = plain(t.title, 20, QFont::Bold, palette::kInk);
    title->setObjectName(QStringLiteral("task-detail-title"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *pills = new QWidget;
    pills->setObjectName(QStringLiteral("task-detail-pills"));
    auto *flow = new QHBoxLayout(pills);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setSpacing(6);
    const QColor statusFg = t.status == u"DOING" ? QColor(0xB4, 0x53, 0x09) : done ? QColor(0x04, 0x78, 0x57) : QColor(0x0A, 0x58, 0xCA);
    const QColor statusBg = t.status == u"DOING" ? QColor(0xFF, 0xFB, 0xEB) : done ? QColor(0xEC, 0xFD, 0xF5) : QColor(0xEF, 0xF6, 0xFF);
    flow->addWidget(new Pill(taskStatusLabel(t.status), statusFg, statusBg));
    if (!t.priority.isEmpty()) flow->addWidget(new Pill(priorityLabel(t.priority), priorityFg(t.priority), priorityBg(t.priority), false, task_glyphs::kFlag));
    if (!t.kind.isEmpty()) flow->addWidget(new Pill(kindLabel(t.kind), QColor(0x47, 0x55, 0x69), QColor(0xF1, 0xF5, 0xF9)));
    if (overdue)
        flow->addWidget(new Pill(taskText("board_filter_overdue"), QColor(0xDC, 0x26, 0x26), QColor(0xFE, 0xF2, 0xF2), false, task_glyphs::kAlert));
    flow->addStretch(1);
    column->addWidget(new DetailCard({title, pills}));

    // People.
    const QHash<qint64, ChatUser> users = usersById();
    // None both for a missing id and for an id that is not among the known users. The responsible
    // person's row is therefore also given the name stored in the task.
    const auto userOf = [&users](const std::optional<qint64> &id) -> std::optional<ChatUser> {
        if (!id || !users.contains(*id)) return std::nullopt;
        return users.value(*id);
    };
    column->addWidget(new DetailCard({new PersonRow(taskText("task_label_responsible"), userOf(t.assignedUserId), t.assignedUserName),
                                      new PersonRow(taskText("task_label_created_by"), userOf(t.createdByUserId))},
                                     taskText("task_section_people")));

    // Dates.
    const QColor dueColor = overdue ? QColor(0xDC, 0x26, 0x26) : t.dueDate.isEmpty() ? palette::kMuted : palette::kInk;
    QList<QWidget *> dates;
    // The due row is there even without a date, with a text saying so, while the start and update
    // rows are left out when empty.
    auto *due = new InfoRow(task_glyphs::kCalendar, taskText("task_label_due"), t.dueDate.isEmpty() ? taskText("task_no_due_date") : formatStamp(t.dueDate), dueColor);
    due->setObjectName(QStringLiteral("task-detail-due"));
    dates << due;
    if (!t.startAt.isEmpty()) dates << new InfoRow(task_glyphs::kPlay, taskText("task_label_start"), formatStamp(t.startAt), palette::kInk);
    if (!t.updatedAt.isEmpty()) dates << new InfoRow(task_glyphs::kClock, taskText("task_label_updated"), formatStamp(t.updatedAt), palette::kInk);
    column->addWidget(new DetailCard(dates, taskText("task_section_dates")));

    // Description.
    const QString description = t.description.trimmed();
    // The description was trimmed first, so one of blanks alone gets the muted "no description"
    // text.
    auto *text = plain(description.isEmpty() ? taskText("task_no_description") : description, 14, QFont::Normal,
                       description.isEmpty() ? palette::kMuted : QColor(0x33, 0x41, 0x55));
    text->setObjectName(QStringLiteral("task-detail-description"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(new DetailCard({text}, taskText("task_section_description")));

    if (!done) {
        const QString label = t.status == u"TODO" ? taskText("task_mark_doing") : t.status == u"DOING" ? taskText("task_mark_done") : taskText("task_update");
        auto *advanceBtn = detailButton(label, "task-detail-advance", t.status == u"TODO" ? task_glyphs::kPlay : task_glyphs::kCheck,
                                  QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 10px;"
                                                 " font-weight: 700; font-size: 14px; }"),
                                  Qt::white);
        connect(advanceBtn, &QPushButton::clicked, this, [self] {
            if (self) self->advance();
        });
        column->addWidget(advanceBtn);
    }
    if (canEdit_) {
        auto *edit = detailButton(taskText("task_edit_action"), "task-detail-edit-button", task_glyphs::kPencil,
                            QStringLiteral("QPushButton { background: white; color: #0A58CA; border: 1px solid #93C5FD;"
                                           " border-radius: 10px; font-weight: 600; font-size: 14px; }"),
                            palette::kPrimary);
        connect(edit, &QPushButton::clicked, this, [self] {
            if (self) framework::detach(self->openEdit(), QStringLiteral("task edit"));
        });
        column->addWidget(edit);
    }
    if (site && !site->isEmpty()) {
        auto *link = detailButton(taskText("task_view_on_site"), "task-detail-site", task_glyphs::kGlobe,
                            QStringLiteral("QPushButton { background: transparent; color: #0A58CA; border: none; font-weight: 600; }"),
                            palette::kPrimary);
        // The handler holds its own copy, because site is a local that is gone by the time of the
        // click.
        const QString address = *site;
        connect(link, &QPushButton::clicked, this, [address] { framework::detach(Nav::openExternal(address), QStringLiteral("task site")); });
        column->addWidget(link, 0, Qt::AlignLeft);
    }
    // With no comments, no right to write and no error the whole section is left out, heading
    // included. The input then stays hidden where rebuild() parked it.
    if (!comments_.isEmpty() || canWrite_ || commentsError_) column->addWidget(commentsBlock());
    column->addStretch(1);
    return page;
}

// Builds the comment section and, if writing is allowed, moves the long-lived input into it. Call
// it only from a rebuild, after the input has been taken out of the previous section.
QWidget *TaskDetailScreen::commentsBlock() {
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("task-detail-comments"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel *count = nullptr;
    if (!comments_.isEmpty()) {
        count = plain(QString::number(comments_.size()), 11, QFont::DemiBold, palette::kMuted);
        count->setWordWrap(false);
    }
    column->addWidget(new SectionLabel(taskText("task_comments"), count, QMargins(2, 6, 2, 0)));
    if (commentsError_) {
        auto *error = plain(*commentsError_, 13, QFont::Normal, QColor(0xDC, 0x26, 0x26));
        error->setObjectName(QStringLiteral("task-detail-comments-error"));
        column->addWidget(error);
    }
    if (!comments_.isEmpty()) {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (int i = 0; i < comments_.size(); ++i) {
            // The line goes before each row but the first, so three comments get two lines and
            // none at the edges of the card.
            if (i > 0) {
                auto *line = new QWidget(list);
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background: #F1F5F9;"));
                rows->addWidget(line);
            }
            rows->addWidget(new CommentRow(comments_[i]));
        }
        column->addWidget(new QCard(list, QMargins(0, 0, 0, 0)));
    }
    if (canWrite_) {
        // Locked while a comment is on its way: send() clears the field on success, and anything
        // typed in the meantime would be lost.
        commentInput_->setEnabled(!sending_);
        // Needed because rebuild() hid the input explicitly, and such a widget does not reappear
        // with its new parent.
        commentInput_->show();
        column->addWidget(commentInput_);
        // Remembered so that the next rebuild() can take the input out of this layout.
        inputHost_ = column;
        QPointer<TaskDetailScreen> self(this);
        auto *send = new QPushButton(taskText("common_send"));
        send->setObjectName(QStringLiteral("task-detail-send"));
        send->setCursor(Qt::PointingHandCursor);
        send->setMinimumHeight(38);
        send->setIcon(lucideIcon(sending_ ? task_glyphs::kRefresh : task_glyphs::kSend, Qt::white, 16));
        send->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 10px;"
                                           " font-weight: 700; padding: 0 18px; } QPushButton:disabled { background: #93C5FD; }"));
        // The button is new but the input's text is not, so its state is worked out here and not
        // left to the next keystroke.
        send->setEnabled(!sending_ && !commentInput_->toPlainText().trimmed().isEmpty());
        connect(send, &QPushButton::clicked, this, [self] {
            if (self) framework::detach(self->send(), QStringLiteral("task comment"));
        });
        // From here on the input's textChanged handler switches this button and no longer the
        // previous one.
        sendBtn_ = send;
        column->addWidget(send, 0, Qt::AlignRight);
    }
    return block;
}

void TaskDetailScreen::advance() {
    const std::optional<TaskItem> t = task();
    if (!t || t->status == u"DONE") return;
    const QString next = t->status == u"TODO" ? QStringLiteral("DOING") : QStringLiteral("DONE");
    // The engine holds the task without the saved edit laid over it.
    framework::detach(ChatController::I().updateTaskStatus(engineTask(taskId_).value_or(*t), next), QStringLiteral("task status"));
}

// Posts the trimmed text, then fetches the comments again, so the list shows what the server
// holds, not a row made up locally. Without a numeric id, without text or during another send it
// does nothing.
QCoro::Task<void> TaskDetailScreen::send() {
    const std::optional<qint64> id = numericId();
    const QString text = commentInput_->toPlainText().trimmed();
    if (!id || text.isEmpty() || sending_) co_return;
    QPointer<TaskDetailScreen> self(this);
    // Set before the first wait, so a second click returns at the check above and the comment is
    // not posted twice.
    sending_ = true;
    commentsError_.reset();
    rebuild();
    // Keeps the two failures apart. If the post fails, its message is shown and the text stays in
    // the field for another try; if only the fetch after it fails, the comment has been sent and
    // no error is shown.
    bool posted = false;
    try {
        auto post = TasksApi::postComment(*id, text);
        co_await std::move(post);
        posted = true;
    } catch (...) {
        if (self) self->commentsError_ = apiErrorText(std::current_exception());
    }
    if (self && posted) {
        self->commentInput_->clear();
        try {
            auto fetch = TasksApi::fetchComments(*id);
            const auto [comments, canWrite] = co_await std::move(fetch);
            if (self) {
                self->comments_ = comments;
                self->canWrite_ = canWrite;
            }
        } catch (...) {
            // The list stays as it was.
        }
    }
    if (!self) co_return;
    // Reached after success and failure alike. Without it the input and the button would stay
    // disabled.
    self->sending_ = false;
    self->rebuild();
}

// Waits for the edit page. None means that it closed without a saved result, and nothing changes
// here.
QCoro::Task<void> TaskDetailScreen::openEdit() {
    QPointer<TaskDetailScreen> self(this);
    auto editing = TaskEditScreen::open(this, taskId_);
    const std::optional<TaskSaveResult> saved = co_await std::move(editing);
    if (!saved || !self) co_return;
    // Kept so that task() shows the new values at once, while the engine's list still holds the
    // old ones; the refresh started below runs on without being waited for.
    self->savedEdit_ = saved;
    self->rebuild();
    toast(taskText("task_edit_saved"));
    framework::detach(ChatController::I().refreshTasks(), QStringLiteral("refreshTasks"));
}

} // namespace zelto
