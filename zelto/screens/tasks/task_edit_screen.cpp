/*
 * Shows a form for changing one task's title, description, due date, priority and assignee, and
 * hands the saved result back to whoever opened it. open() pushes the screen, whose constructor
 * builds three stacked pages and starts loadForm(), which copies the fetched form into the fields.
 * Pickers and buttons change the edit state and then call rebuild(), which redraws the screen from
 * that state. save() sends the values and, on success, passes the result through close() to the
 * waiting open(). Coroutines here may resume after the screen is gone, so they check a QPointer
 * before touching members again.
 */
#include "zelto/screens/tasks/task_edit_screen.h"

#include "zelto/core/api.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelto {

namespace {


// Empties a slot so rebuild() can put a fresh widget in it. takeAt(0) hands over the layout item,
// which must be deleted here; deleting it does not delete the widget it wraps, so the widget goes
// separately to retireWidget().
void clearLayout(QVBoxLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) retireWidget(w);
        delete item;
    }
}

// Starts hidden; setBanner() shows it when there is text. Plain text format keeps error text that
// contains angle brackets from being rendered as markup.
QLabel *errorBanner(const char *name, QWidget *parent) {
    auto *banner = new QLabel(parent);
    banner->setObjectName(QString::fromLatin1(name));
    banner->setWordWrap(true);
    banner->setTextFormat(Qt::PlainText);
    banner->setStyleSheet(QStringLiteral("QLabel { background: #FEF2F2; border: 1px solid #FCA5A5; border-radius: 10px;"
                                         " color: #B91C1C; padding: 10px 12px; font-size: 13px; }"));
    banner->hide();
    return banner;
}

// No value hides the banner and empties it, so an old error cannot linger in the label. An empty
// but present string still shows the banner, with the glyph alone.
void setBanner(QLabel *banner, const std::optional<QString> &text) {
    banner->setVisible(text.has_value());
    // The alert glyph leads the text.
    banner->setText(text ? QStringLiteral("⚠  ") + *text : QString());
}

QPushButton *textButton(const QString &text, const char *name, char32_t icon, const QColor &color, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(lucideIcon(icon, color, 16));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 6px 8px;"
                                    " font-weight: 600; font-size: 13px; } QPushButton:disabled { color: #CBD5E1; }")
                         .arg(color.name()));
    return b;
}

// Bare declarations without a selector: each user wraps them in its own widget type, which keeps
// the border and padding off child widgets of other types.
const char *kFieldStyle = "border: 1px solid #E2E8F0; border-radius: 10px; padding: 8px 10px; background: #FFFFFF;"
                          " color: #1E293B; font-size: 14px;";

} // namespace

// Builds the bar and the pages once; later changes of state go through rebuild(). The form is
// fetched without being awaited, since a constructor cannot suspend.
TaskEditScreen::TaskEditScreen(QString taskId, QWidget *parent) : QWidget(parent), taskId_(std::move(taskId)) {
    setObjectName(QStringLiteral("task-edit-screen"));
    // A plain QWidget paints no background unless told to; with this flag it fills itself with the
    // palette's Window colour, set to white below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The app bar: close (X) and save.
    auto *barActions = new QWidget;
    auto *barRow = new QHBoxLayout(barActions);
    barRow->setContentsMargins(0, 0, 8, 0);
    barSave_ = new QPushButton(taskText("common_save"), barActions);
    barSave_->setObjectName(QStringLiteral("task-edit-bar-save"));
    barSave_->setCursor(Qt::PointingHandCursor);
    barSave_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #0A58CA; border: none; font-weight: 600;"
                                           " font-size: 14px; padding: 6px 10px; } QPushButton:disabled { color: #CBD5E1; }"));
    // Shares the bar with the save button. rebuild() shows exactly one of the two, depending on
    // saving_.
    barSpinner_ = new Spinner(16, palette::kPrimary, barActions);
    barSpinner_->hide();
    barRow->addWidget(barSpinner_);
    barRow->addWidget(barSave_);
    auto *bar = new QAppBar(taskText("task_edit_title"), {barActions});
    closeBtn_ = new QPushButton;
    closeBtn_->setObjectName(QStringLiteral("task-edit-close"));
    closeBtn_->setIcon(lucideIcon(task_glyphs::kX, palette::kSlate, 20));
    closeBtn_->setToolTip(taskText("common_cancel"));
    closeBtn_->setFlat(true);
    closeBtn_->setFixedSize(40, 40);
    closeBtn_->setCursor(Qt::PointingHandCursor);
    bar->setLeadingView(closeBtn_);
    root->addWidget(bar);
    connect(closeBtn_, &QPushButton::clicked, this, [this] { close(); });
    connect(barSave_, &QPushButton::clicked, this, [this] { framework::detach(save(), QStringLiteral("task edit save")); });

    // Page order matters, because rebuild() selects two of the pages by index: 0 is loading, 1 is
    // retry and 2 is the form, which buildForm() adds last. Inserting a page before these means
    // changing the indexes there.
    pages_ = new QStackedWidget(this);
    root->addWidget(pages_, 1);

    loadingPage_ = new QWidget;
    loadingPage_->setObjectName(QStringLiteral("task-edit-loading"));
    auto *loadingRow = new QHBoxLayout(loadingPage_);
    loadingRow->setContentsMargins(20, 20, 20, 20);
    loadingRow->addWidget(new Spinner(20), 0, Qt::AlignTop);
    auto *loadingText = new QLabel(taskText("task_edit_loading"), loadingPage_);
    loadingText->setStyleSheet(QStringLiteral("color: #64748B; font-size: 14px;"));
    loadingRow->addWidget(loadingText, 1, Qt::AlignTop);
    pages_->addWidget(loadingPage_);

    retryPage_ = new QWidget;
    auto *retryColumn = new QVBoxLayout(retryPage_);
    retryColumn->setContentsMargins(16, 16, 16, 16);
    retryColumn->setSpacing(12);
    retryBanner_ = errorBanner("task-edit-retry-banner", retryPage_);
    retryColumn->addWidget(retryBanner_);
    auto *retry = new QPushButton(taskText("common_retry"), retryPage_);
    retry->setObjectName(QStringLiteral("task-edit-retry"));
    retry->setIcon(lucideIcon(task_glyphs::kRefresh, palette::kPrimary, 16));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #0A58CA; border: 1px solid #93C5FD;"
                                        " border-radius: 10px; padding: 8px 16px; font-weight: 600; }"));
    connect(retry, &QPushButton::clicked, this, [this] { framework::detach(loadForm(), QStringLiteral("task edit form")); });
    retryColumn->addWidget(retry, 0, Qt::AlignLeft);
    retryColumn->addStretch(1);
    pages_->addWidget(retryPage_);

    // Must come after the loading and retry pages are added, so the form gets index 2, and before
    // rebuild(), which uses the form's widgets once a form is held.
    buildForm();
    rebuild();
    framework::detach(loadForm(), QStringLiteral("task edit form"));
}

TaskEditScreen::~TaskEditScreen() = default;

// Creates the widgets that last as long as the screen, and three empty slot layouts for the due,
// priority and assignee fields. rebuild() fills the slots, since those fields are recreated
// whenever the state changes.
void TaskEditScreen::buildForm() {
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    formPage_ = new QWidget;
    formPage_->setObjectName(QStringLiteral("task-edit-form"));
    auto *column = new QVBoxLayout(formPage_);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(4);

    banner_ = errorBanner("task-edit-banner", formPage_);
    column->addWidget(banner_);

    column->addWidget(new FieldLabel(taskText("task_edit_field_title"), formPage_));
    titleCtl_ = new QLineEdit(formPage_);
    titleCtl_->setObjectName(QStringLiteral("task-edit-title"));
    titleCtl_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(QLatin1String(kFieldStyle)));
    column->addWidget(titleCtl_);
    // Typing runs rebuild() so the lower save button follows whether the title is blank. The title
    // field itself is not recreated, so focus and cursor position survive each keystroke.
    connect(titleCtl_, &QLineEdit::textChanged, this, [this] { rebuild(); });

    column->addWidget(new FieldLabel(taskText("task_edit_field_description"), formPage_));
    descriptionCtl_ = new QPlainTextEdit(formPage_);
    descriptionCtl_->setObjectName(QStringLiteral("task-edit-description"));
    descriptionCtl_->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(QLatin1String(kFieldStyle)));
    // Lets the description be between four and ten lines tall, plus 24 pixels. With a line spacing
    // of 20 that gives a height from 104 to 224 pixels; longer text scrolls inside the box.
    const int line = descriptionCtl_->fontMetrics().lineSpacing();
    descriptionCtl_->setMinimumHeight(line * 4 + 24);
    descriptionCtl_->setMaximumHeight(line * 10 + 24);
    column->addWidget(descriptionCtl_);
    // The title's keyboard action moves on to the description.
    connect(titleCtl_, &QLineEdit::returnPressed, descriptionCtl_, [this] { descriptionCtl_->setFocus(); });

    column->addWidget(new FieldLabel(taskText("task_edit_field_due"), formPage_));
    dueSlot_ = new QVBoxLayout;
    dueSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(dueSlot_);
    auto *dueButtons = new QHBoxLayout;
    dueButtons->setSpacing(2);
    duePick_ = textButton(taskText("task_edit_due_pick"), "task-edit-due-pick", task_glyphs::kCalendar, palette::kPrimary, formPage_);
    dueTime_ = textButton(taskText("task_edit_due_time"), "task-edit-due-time", task_glyphs::kClock, palette::kPrimary, formPage_);
    dueClear_ = textButton(taskText("task_edit_due_clear"), "task-edit-due-clear", task_glyphs::kEraser, QColor(0xDC, 0x26, 0x26), formPage_);
    dueButtons->addWidget(duePick_);
    dueButtons->addWidget(dueTime_);
    dueButtons->addWidget(dueClear_);
    dueButtons->addStretch(1);
    column->addLayout(dueButtons);
    connect(duePick_, &QPushButton::clicked, this, [this] { framework::detach(pickDueDate(), QStringLiteral("task due date")); });
    connect(dueTime_, &QPushButton::clicked, this, [this] { framework::detach(pickDueTime(), QStringLiteral("task due time")); });
    // An empty dueAt_ means no due date. The rebuild then shows the placeholder and disables both
    // the time and the clear button.
    connect(dueClear_, &QPushButton::clicked, this, [this] {
        dueAt_.clear();
        rebuild();
    });

    column->addWidget(new FieldLabel(taskText("task_edit_field_priority"), formPage_));
    prioritySlot_ = new QVBoxLayout;
    prioritySlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(prioritySlot_);

    column->addWidget(new FieldLabel(taskText("task_edit_field_assignee"), formPage_));
    assigneeSlot_ = new QVBoxLayout;
    assigneeSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(assigneeSlot_);

    column->addSpacing(18);
    saveBtn_ = new QPushButton(formPage_);
    saveBtn_->setObjectName(QStringLiteral("task-edit-save"));
    saveBtn_->setMinimumHeight(44);
    saveBtn_->setCursor(Qt::PointingHandCursor);
    saveBtn_->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 10px;"
                                           " font-weight: 700; font-size: 14px; } QPushButton:disabled { background: #93C5FD; }"));
    column->addWidget(saveBtn_);
    connect(saveBtn_, &QPushButton::clicked, this, [this] { framework::detach(save(), QStringLiteral("task edit save")); });
    cancelBtn_ = new QPushButton(taskText("common_cancel"), formPage_);
    cancelBtn_->setObjectName(QStringLiteral("task-edit-cancel"));
    cancelBtn_->setCursor(Qt::PointingHandCursor);
    cancelBtn_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #64748B; border: none; padding: 10px;"
                                             " font-size: 14px; } QPushButton:disabled { color: #CBD5E1; }"));
    column->addWidget(cancelBtn_);
    connect(cancelBtn_, &QPushButton::clicked, this, [this] { close(); });
    column->addStretch(1);
    // The scroll area, not formPage_, becomes the page in the stack. That is why rebuild() picks
    // it by index: formPage_ is not a direct page, so setCurrentWidget() could not select it.
    scroll->setWidget(formPage_);
    pages_->addWidget(scroll);
}

// The single test for whether fields accept changes: no save running, a form loaded, and the form
// itself allowing edits. The null check must stay ahead of the canEdit read.
bool TaskEditScreen::editable() const { return !saving_ && editForm_ && editForm_->canEdit; }

// Looks in the list of assignees first, then falls back to the name the form carries for its
// current assignee, who may not be in that list. The fallback applies only while that person is
// still selected. An empty result makes rebuild() show the "not informed" text.
QString TaskEditScreen::assigneeName() const {
    if (!editForm_) return {};
    for (const TaskAssignee &a : editForm_->assignees)
        if (a.id == assigneeId_) return a.name;
    if (!editForm_->assignedUserName.isEmpty() && assigneeId_ == editForm_->assignedUserId) return editForm_->assignedUserName;
    return {};
}

// Brings every widget in line with the members, so callers set state first and then call this. It
// may run at any time after buildForm(), and leaves early when there is no form to draw.
void TaskEditScreen::rebuild() {
    // A blank title does not disable the bar's save button, unlike the lower one. Pressing it then
    // reaches the title check in save(), which explains the problem in the banner.
    const bool canSave = !saving_ && !loading_ && editForm_ && editForm_->canEdit;
    barSave_->setVisible(!saving_);
    barSave_->setEnabled(canSave);
    barSpinner_->setVisible(saving_);
    closeBtn_->setEnabled(!saving_);

    if (loading_) {
        pages_->setCurrentWidget(loadingPage_);
        return;
    }
    // No form after loading has ended means the fetch failed or the id was unusable, so the error
    // goes on the retry page. Everything below this block relies on editForm_ being set.
    if (!editForm_) {
        setBanner(retryBanner_, error_);
        pages_->setCurrentIndex(1);
        return;
    }
    pages_->setCurrentIndex(2);
    const bool on = editable();
    // Covers a failed save as well as a form that loaded but may not be edited; in the second case
    // the values stay visible with their fields disabled.
    setBanner(banner_, error_);
    titleCtl_->setEnabled(on);
    descriptionCtl_->setEnabled(on);

    clearLayout(dueSlot_);
    // The callbacks below belong to child widgets and can fire late, so they hold a guarded
    // pointer that turns null when the screen is destroyed.
    QPointer<TaskEditScreen> self(this);
    auto *due = new PickerField(taskText("task_label_due"), dueAt_.isEmpty() ? taskText("task_no_due_date") : formatStamp(dueAt_),
                                task_glyphs::kCalendar,
                                on ? std::function<void()>([self] {
                                    if (self) framework::detach(self->pickDueDate(), QStringLiteral("task due date"));
                                })
                                   : std::function<void()>(),
                                nullptr, dueAt_.isEmpty());
    due->setObjectName(QStringLiteral("task-edit-due"));
    due->setEnabled(on);
    dueSlot_->addWidget(due);
    duePick_->setEnabled(on);
    // A time needs a date to attach to, so this button stays off until a due date exists.
    // pickDueTime() makes the same check.
    dueTime_->setEnabled(on && !dueAt_.isEmpty());
    dueClear_->setEnabled(on && !dueAt_.isEmpty());

    clearLayout(prioritySlot_);
    QList<ChoiceChips::Option> options;
    for (const QString &p : editForm_->priorities) options << ChoiceChips::Option{p, priorityLabel(p)};
    // Choosing a chip stores the value and rebuilds, which replaces these very chips. Keep
    // rebuild() as the last step of the callback, as the widget it belongs to is retired by it.
    auto *chips = new ChoiceChips(options, priority_, [self](const QString &value) {
        if (!self) return;
        self->priority_ = value;
        self->rebuild();
    }, on);
    chips->setObjectName(QStringLiteral("task-edit-priority"));
    prioritySlot_->addWidget(chips);

    clearLayout(assigneeSlot_);
    const QString name = assigneeName();
    auto *chevron = new QLabel(lucideGlyph(task_glyphs::kChevronDown));
    chevron->setFont(lucideFont(14));
    chevron->setStyleSheet(QStringLiteral("color: #94A3B8; background: transparent;"));
    auto *assignee = new PickerField(taskText("task_label_responsible"), name.isEmpty() ? taskText("task_not_informed") : name, task_glyphs::kUser,
                                     on ? std::function<void()>([self] {
                                         if (self) framework::detach(self->pickAssignee(), QStringLiteral("task assignee"));
                                     })
                                        : std::function<void()>(),
                                     chevron, name.isEmpty());
    assignee->setObjectName(QStringLiteral("task-edit-assignee"));
    assignee->setEnabled(on);
    assigneeSlot_->addWidget(assignee);

    saveBtn_->setEnabled(on && !titleCtl_->text().trimmed().isEmpty());
    saveBtn_->setText(saving_ ? taskText("task_edit_saving") : taskText("common_save"));
    saveBtn_->setIcon(saving_ ? lucideIcon(task_glyphs::kRefresh, Qt::white, 16) : QIcon());
    cancelBtn_->setEnabled(!saving_);
}

// Without a valid result this is a cancel, which is ignored during a save so the outcome is not
// lost. It pops only when this screen is the current page, so a page lying on top of it is not
// closed by mistake.
void TaskEditScreen::close(const QVariant &result) {
    if (saving_ && !result.isValid()) return;
    framework::Navigator *nav = framework::Navigator::of(this);
    if (nav && nav->canPop() && nav->currentPage() == this) nav->pop(result);
}

// Waits until the pushed screen is popped. Cancelling pops an invalid QVariant, whose type does
// not match, so the caller gets nullopt; only a completed save yields a TaskSaveResult.
QCoro::Task<std::optional<TaskSaveResult>> TaskEditScreen::open(QWidget *context, QString taskId) {
    auto pushed = Nav::push(context, new TaskEditScreen(taskId), QStringLiteral("task_edit/") + taskId);
    const QVariant result = co_await std::move(pushed);
    if (result.metaType() != QMetaType::fromType<TaskSaveResult>()) co_return std::nullopt;
    co_return result.value<TaskSaveResult>();
}

// Rethrows the stored exception to sort it by type. For an ApiException the HTTP status is tried
// first, then the error code; any other exception gets the generic text with its description.
QString TaskEditScreen::humanize(const std::exception_ptr &failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        // A 403 marked as an authentication failure is not reported as a missing permission; it
        // falls through to the code lookup below.
        if (e.status == 403 && !e.authFailure) return taskText("task_edit_forbidden");
        if (e.status == 404) return taskText("task_edit_error_not_found");
        if (e.status == 0) return apiErrorText(failure);
        // When there is no code, the message is tried as one. For example, an empty code with the
        // message "invalid_due_at" still gives the invalid due date text, while an unknown message
        // is inserted into the generic text.
        QString code = e.code();
        if (code.isEmpty()) code = e.message;
        if (code == u"title_required") return taskText("task_edit_error_title_required");
        if (code == u"invalid_due_at") return taskText("task_edit_error_invalid_due");
        if (code == u"invalid_priority") return taskText("task_edit_error_invalid_priority");
        if (code == u"invalid_assignee") return taskText("task_edit_error_invalid_assignee");
        if (code == u"nothing_to_update") return taskText("task_edit_no_changes");
        if (code == u"task_not_found") return taskText("task_edit_error_not_found");
        return s(QStringLiteral("task_edit_error_generic"), {code.isEmpty() ? QStringLiteral("erro") : code});
    } catch (...) {
        return s(QStringLiteral("task_edit_error_generic"), {framework::describeError(failure)});
    }
}

// Runs at start and again from the retry button. It shows the loading page, fetches the form and
// copies it into the edit state, and ends in rebuild(), which picks the form or the retry page.
QCoro::Task<void> TaskEditScreen::loadForm() {
    QPointer<TaskEditScreen> self(this);
    bool ok = false;
    // Surrounding spaces are accepted, so " 42 " becomes 42. Text such as "abc" or an empty id
    // fails to parse and ends on the retry page without a request.
    const qint64 id = taskId_.trimmed().toLongLong(&ok);
    if (!ok) {
        loading_ = false;
        error_ = taskText("task_edit_error_not_found");
        rebuild();
        co_return;
    }
    loading_ = true;
    error_.reset();
    rebuild();
    std::exception_ptr failure;
    try {
        auto fetch = TasksApi::fetchEditForm(id);
        TaskEditForm form = co_await std::move(fetch);
        if (!self) co_return;
        editForm_ = form;
        // setText() would emit textChanged and so call rebuild() while the remaining values are
        // not yet copied. With signals blocked, the single rebuild at the end draws the complete
        // form.
        titleCtl_->blockSignals(true);
        titleCtl_->setText(form.title);
        titleCtl_->blockSignals(false);
        descriptionCtl_->setPlainText(form.description);
        priority_ = form.priority;
        dueAt_ = form.dueAt;
        assigneeId_ = form.assignedUserId;
        // Not a failed load: editForm_ is set, so rebuild() shows the form page with this text in
        // its banner and the fields disabled.
        if (!form.canEdit) error_ = taskText("task_edit_forbidden");
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed again here, because a fetch that throws skips the check inside the try block, and the
    // screen may have closed in the meantime.
    if (!self) co_return;
    if (failure) error_ = humanize(failure);
    loading_ = false;
    rebuild();
}

// Changes the date and keeps the time of day. With dueAt_ at "2030-03-14 16:30:00", picking
// 2030-03-20 gives "2030-03-20 16:30:00". With no due date the picker opens on today and the time
// becomes 10:00.
QCoro::Task<void> TaskEditScreen::pickDueDate() {
    if (!editable()) co_return;
    QPointer<TaskEditScreen> self(this);
    QString preset = dueAt_.section(QLatin1Char(' '), 0, 0);
    if (preset.isEmpty()) preset = dayKeyOf(framework::Clock::I().wallNow().date());
    auto picking = pickDate(this, preset);
    const std::optional<QString> day = co_await std::move(picking);
    if (!day || !self) co_return;
    // Read after the wait, so the time comes from the current value and not from the one the
    // picker opened with. Splitting an empty string gives one piece, which leads to the default
    // time.
    const QStringList pieces = self->dueAt_.split(QLatin1Char(' '));
    const QString time = pieces.size() > 1 && pieces[1].size() >= 5 ? pieces[1].left(5) : QStringLiteral("10:00");
    self->dueAt_ = *day + QLatin1Char(' ') + time + QStringLiteral(":00");
    self->rebuild();
}

// Changes the time and keeps the date: "2030-03-14 16:30:00" with 09:15 picked becomes "2030-03-14
// 09:15:00". Seconds are set to zero, as in pickDueDate().
QCoro::Task<void> TaskEditScreen::pickDueTime() {
    if (!editable() || dueAt_.isEmpty()) co_return;
    QPointer<TaskEditScreen> self(this);
    const QStringList pieces = dueAt_.split(QLatin1Char(' '));
    auto picking = pickTime(this, pieces.size() > 1 ? pieces[1] : QStringLiteral("10:00"));
    const std::optional<QString> time = co_await std::move(picking);
    if (!time || !self) co_return;
    QString day = self->dueAt_.split(QLatin1Char(' ')).value(0);
    // The due date was present before the picker opened, but it is read again after the wait; if
    // it has been emptied since, today is used.
    if (day.isEmpty()) day = todayKey();
    self->dueAt_ = day + QLatin1Char(' ') + *time + QStringLiteral(":00");
    self->rebuild();
}

// Offers the people listed in the form and takes avatars from the known chat users, leaving the
// address empty for anyone not found there.
QCoro::Task<void> TaskEditScreen::pickAssignee() {
    if (!editForm_ || !editable()) co_return;
    QPointer<TaskEditScreen> self(this);
    const QHash<qint64, ChatUser> users = usersById();
    QList<PersonEntry> people;
    for (const TaskAssignee &a : editForm_->assignees)
        people << PersonEntry{a.id, a.name, a.department, users.contains(a.id) ? users.value(a.id).avatarUrl : QString()};
    auto sheet = showPersonPicker(this, std::move(people), false, assigneeId_);
    const std::optional<qint64> chosen = co_await std::move(sheet);
    // A dismissed sheet or an id of zero or less leaves the assignee as it was, so this picker can
    // replace the assignee but not remove one.
    if (!self || !chosen || *chosen <= 0) co_return;
    self->assigneeId_ = *chosen;
    self->rebuild();
}

// Validates, locks the screen, sends the edit and then either closes with the result or unlocks
// with a message. Each exit after the lock must reset saving_, or the fields and the close button
// stay disabled; the one exception is a screen that no longer exists.
QCoro::Task<void> TaskEditScreen::save() {
    if (saving_) co_return;
    QPointer<TaskEditScreen> self(this);
    if (titleCtl_->text().trimmed().isEmpty()) {
        error_ = taskText("task_edit_error_title_required");
        rebuild();
        co_return;
    }
    error_.reset();
    // Set before the first suspension, so a second press while the request is running returns at
    // the top. The rebuild then disables the fields and shows the spinner.
    saving_ = true;
    rebuild();
    if (!editForm_) {
        saving_ = false;
        rebuild();
        co_return;
    }
    std::exception_ptr failure;
    std::optional<TaskSaveResult> saved;
    try {
        // The loaded form is passed along with the current field values. The outcome has three
        // forms: an exception is a failure, an empty optional is reported as no changes, and a
        // value is a completed save.
        auto call = TasksApi::saveEdit(*editForm_, titleCtl_->text(), descriptionCtl_->toPlainText(), priority_, dueAt_, assigneeId_);
        saved = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        saving_ = false;
        error_ = humanize(failure);
        rebuild();
        co_return;
    }
    if (!saved) {
        saving_ = false;
        error_ = taskText("task_edit_no_changes");
        rebuild();
        co_return;
    }
    // The lock is released before closing, and the valid result is what open() recognises and
    // returns to its caller.
    saving_ = false;
    close(QVariant::fromValue(*saved));
}

} // namespace zelto
