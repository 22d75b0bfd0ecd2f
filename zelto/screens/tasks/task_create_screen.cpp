/*
 * Shows the page that creates a task and returns the new task's id to whoever opened it. The page
 * is drawn from one form state: a choice changes that state and rebuild makes the widgets anew,
 * while the three text editors are moved from the old form into the new one. load fetches the form
 * description first, and until it arrives there is a spinner or an error with a retry button.
 * submit sends the form once at a time and either closes the page or shows why it failed. Dialogs
 * and requests are awaited, so each coroutine checks that the page still exists before it touches
 * it again.
 */
#include "zelto/screens/tasks/task_create_screen.h"

#include "zelto/api/work_records.h"
#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/nav.h"
#include "zelto/core/session.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kCreatePeople = 0xe1a4;     // users
constexpr char32_t kCreatePaperclip = 0xe12d;  // paperclip
constexpr char32_t kCreateFile = 0xe0c0;       // file
constexpr char32_t kCreateAddPerson = 0xe1a2;  // user-plus

// Declarations only, without a selector: each editor wraps them in a rule for its own class, so
// that they do not reach child widgets of other classes.
const char *kCreateFieldStyle = "border: 1px solid #E2E8F0; border-radius: 10px; padding: 8px 10px; background: #FFFFFF;"
                                " color: #1E293B; font-size: 14px;";

// One option chip: a pill in the option's colour when selected.
class CreateChip final : public QPushButton {
public:
    // A chip does not change after this: selected_ and color_ are fixed, and a click leads to a
    // rebuild that makes new chips. The font is also written into the style sheet because a font
    // from a style sheet goes before one given with setFont.
    CreateChip(const QString &label, QColor color, bool selected, bool dot) : color_(color), selected_(selected), dot_(dot) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        const QFont font = kitFont(12, QFont::DemiBold);
        setFont(font);
        setStyleSheet(QStringLiteral("QPushButton { %1 }").arg(fontCss(font)));
        setFlat(true);
    }
    QSize sizeHint() const override {
        // Has to match the offsets in paintEvent: 14 pixels on each side, and 14 more for the dot
        // and its gap. A text 40 pixels wide gives 68 without a dot and 82 with one.
        const int text = QFontMetrics(font()).horizontalAdvance(this->text());
        return {14 + (dot_ ? 14 : 0) + text + 14, 32};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = selected_ ? 1.6 : 1.0;
        // The pen is centred on the path, so the shape is drawn in by half the border; otherwise
        // the outer half of the line would be cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        QColor fill = color_;
        fill.setAlphaF(0.10f);
        p.fillPath(path, selected_ ? fill : QColor(Qt::white));
        p.setPen(QPen(selected_ ? color_ : QColor(0xE2, 0xE8, 0xF0), border));
        p.drawPath(path);
        int x = 14;
        if (dot_) {
            p.setPen(Qt::NoPen);
            p.setBrush(color_);
            p.drawEllipse(QRectF(x, height() / 2.0 - 4, 8, 8));
            // The dot takes 8 pixels and the gap to the text 6, the 14 that sizeHint adds.
            x += 14;
        }
        p.setPen(selected_ ? color_ : QColor(0x47, 0x55, 0x69));
        p.setFont(font());
        // The right margin is 10 here against 14 in sizeHint, which leaves the text 4 spare pixels
        // at the hinted width.
        p.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QColor color_;
    bool selected_;
    bool dot_;
};

QLabel *createCaption(const QString &text) {
    auto *label = new FieldLabel(text);
    return label;
}

QLabel *createHelp(const QString &text) {
    auto *help = new QLabel(text);
    help->setWordWrap(true);
    help->setFont(kitFont(12));
    help->setStyleSheet(QStringLiteral("color: #64748B;"));
    return help;
}

// A white card of one section: the heading row, then the children.
QWidget *createSection(const QList<QWidget *> &children, std::optional<char32_t> icon, const QString &eyebrow) {
    auto *inside = new QWidget;
    auto *column = new QVBoxLayout(inside);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Without an eyebrow there is no heading row at all, and a given icon is not shown either.
    if (!eyebrow.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        if (icon) {
            auto *glyph = new QLabel(lucideGlyph(*icon));
            glyph->setFont(lucideFont(14));
            glyph->setStyleSheet(QStringLiteral("color: #64748B;"));
            row->addWidget(glyph);
        }
        auto *heading = new QLabel(eyebrow.toUpper());
        heading->setFont(kitFont(11, QFont::Bold, 1.0));
        heading->setStyleSheet(QStringLiteral("color: #64748B;"));
        row->addWidget(heading);
        row->addStretch(1);
        column->addLayout(row);
    }
    // Adding the children to this layout gives them to the card. That includes the page's own
    // editors, which rebuild has to take back before the card goes.
    for (QWidget *w : children) column->addWidget(w);
    return new QCard(inside, QMargins(14, 14, 14, 14), QMargins(0, 0, 0, 10));
}

QPushButton *createSmallX(const char *name) {
    auto *x = new QPushButton;
    x->setObjectName(QString::fromLatin1(name));
    x->setIcon(lucideIcon(task_glyphs::kX, palette::kSlate, 14));
    x->setFlat(true);
    x->setFixedSize(26, 26);
    x->setCursor(Qt::PointingHandCursor);
    return x;
}

} // namespace

// Builds the parts that last as long as the page: the bar, the empty body layout and the editors.
// rebuild uses all of them, so it can only run at the end. load is started last and goes on after
// the constructor has returned.
TaskCreateScreen::TaskCreateScreen(QString scope, std::optional<qint64> assignedUserId, QWidget *parent)
    : QWidget(parent), form_(std::move(scope)), assignedUserId_(assignedUserId) {
    setObjectName(QStringLiteral("task-create-screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#task-create-screen { background: #F1F5F9; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *barActions = new QWidget;
    auto *barRow = new QHBoxLayout(barActions);
    barRow->setContentsMargins(0, 0, 8, 0);
    // The spinner and the save button share the place in the bar; rebuild shows one of them,
    // depending on saving_.
    barSpinner_ = new Spinner(16, palette::kPrimary, barActions);
    barSpinner_->hide();
    barSave_ = new QPushButton(barActions);
    barSave_->setObjectName(QStringLiteral("task-create-save"));
    barSave_->setCursor(Qt::PointingHandCursor);
    barSave_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #0A58CA; border: none; font-weight: 600;"
                                           " font-size: 14px; padding: 6px 10px; } QPushButton:disabled { color: #CBD5E1; }"));
    barRow->addWidget(barSpinner_);
    barRow->addWidget(barSave_);
    bar_ = new QAppBar(QString(), {barActions});
    closeBtn_ = new QPushButton;
    closeBtn_->setObjectName(QStringLiteral("task-create-close"));
    closeBtn_->setIcon(lucideIcon(task_glyphs::kX, palette::kSlate, 20));
    closeBtn_->setToolTip(s(QStringLiteral("common_cancel")));
    closeBtn_->setFlat(true);
    closeBtn_->setFixedSize(40, 40);
    closeBtn_->setCursor(Qt::PointingHandCursor);
    bar_->setLeadingView(closeBtn_);
    root->addWidget(bar_);
    connect(closeBtn_, &QPushButton::clicked, this, [this] { leave(); });
    connect(barSave_, &QPushButton::clicked, this, [this] { framework::detach(submit(), QStringLiteral("task create")); });

    // Holds one widget at a time, the one in shown_: spinner, load error or form.
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    root->addLayout(body_, 1);

    // The editors live as long as the page; every rebuild puts them back into the form.
    titleCtl_ = new QLineEdit(this);
    titleCtl_->setObjectName(QStringLiteral("task-create-title"));
    titleCtl_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(QLatin1String(kCreateFieldStyle)));
    estimatedCtl_ = new QLineEdit(this);
    estimatedCtl_->setObjectName(QStringLiteral("task-create-estimated"));
    // Limits typing to whole numbers from 0 to 1000000. The field may stay empty, and it is sent
    // as text, not as a number.
    estimatedCtl_->setValidator(new QIntValidator(0, 1000000, estimatedCtl_));
    estimatedCtl_->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(QLatin1String(kCreateFieldStyle)));
    descriptionCtl_ = new QPlainTextEdit(this);
    descriptionCtl_->setObjectName(QStringLiteral("task-create-description"));
    descriptionCtl_->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(QLatin1String(kCreateFieldStyle)));
    const int line = QFontMetrics(descriptionCtl_->font()).lineSpacing();
    // Keeps the editor between three and eight lines, with 22 pixels added for the frame and
    // padding: a line spacing of 17 gives 73 to 158 pixels. Longer texts scroll inside it.
    descriptionCtl_->setMinimumHeight(line * 3 + 22);
    descriptionCtl_->setMaximumHeight(line * 8 + 22);
    // As plain children of the page the editors would appear at its top left corner; they stay
    // hidden until buildForm has put them into a layout.
    for (QWidget *w : {static_cast<QWidget *>(titleCtl_), static_cast<QWidget *>(estimatedCtl_),
                       static_cast<QWidget *>(descriptionCtl_)})
        w->hide();

    // Shows the waiting state at once, as there is neither a description nor an error yet.
    rebuild();
    framework::detach(load(), QStringLiteral("task create form"));
}

TaskCreateScreen::~TaskCreateScreen() = default;

QCoro::Task<std::optional<qint64>> TaskCreateScreen::open(QWidget *context, QString scope, std::optional<qint64> assignedUserId) {
    auto pushed = Nav::push(context, new TaskCreateScreen(scope, assignedUserId), QStringLiteral("task_create"));
    const QVariant result = co_await std::move(pushed);
    // An invalid result means the page was left without a task; close passes one when leave calls
    // it with an empty value.
    if (!result.isValid()) co_return std::nullopt;
    co_return result.toLongLong();
}

void TaskCreateScreen::close(const QVariant &result) {
    framework::Navigator *nav = framework::Navigator::of(this);
    // Pops only when this page is the one on top. With another page above it, pop would take that
    // one away and hand it this result.
    if (nav && nav->canPop() && nav->currentPage() == this) nav->pop(result);
}

void TaskCreateScreen::leave() {
    // While a request is under way the page stays, so that its answer can still be shown or
    // returned. submit calls close directly because saving_ is still true when it succeeds.
    if (!saving_) close({});
}

// ---- load

QCoro::Task<void> TaskCreateScreen::load() {
    QPointer<TaskCreateScreen> self(this);
    // Clearing the error first makes the rebuild show the spinner again when this runs from the
    // retry button.
    loadError_ = nullptr;
    rebuild();
    // The exception is kept and handled after the try block, so that one check of self covers both
    // outcomes before a member is touched.
    std::exception_ptr failure;
    Json reply;
    try {
        Api::GetOptions options;
        options.query = Json{{"task_scope", form_.scope.toStdString()}, {"ui_lang", AppLang::apiLang().toStdString()}};
        auto get = Api::I().revaveGet(TaskCreateForm::kPath, std::move(options));
        reply = co_await std::move(get);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been closed while the request ran; then the reply is dropped.
    if (!self) co_return;
    if (failure) {
        self->loadError_ = failure;
        self->rebuild();
        co_return;
    }
    // The person given by the opener goes first, else the signed-in user. applyLoaded ignores the
    // id when it is below 1 or not in the list.
    const qint64 preset = self->assignedUserId_.value_or(Session::I().userId());
    self->form_.applyLoaded(std::move(reply), preset);
    self->rebuild();
    // Comes after the rebuild, which has just moved the title editor into the form and shown it.
    self->titleCtl_->setFocus();
}

// ---- pickers

QCoro::Task<void> TaskCreateScreen::pickMoment(QString TaskCreateForm::*field) {
    // Asks for the day and then the time, and writes the moment into the member of the form that
    // `field` points to. Start and due share it this way and differ only in that pointer.
    QPointer<TaskCreateScreen> self(this);
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    // Both presets are read before the first dialog opens: a stored "2025-03-04T09:30" starts the
    // day dialog on that day and the time dialog at 09:30.
    const auto [day, time] = TaskCreateForm::momentPresets(form_.*field, todayKey());
    auto askDay = pickDate(this, day);
    const std::optional<QString> chosen = co_await std::move(askDay);
    // A cancelled day dialog ends the whole choice, and the stored moment stays as it was.
    if (!chosen || !self) co_return;
    auto askTime = pickTime(self, time);
    const std::optional<QString> at = co_await std::move(askTime);
    if (!self) co_return;
    // Nothing is stored until both dialogs are done. Cancelling only the time keeps the chosen day
    // and stores it with 10:00, such as "2025-03-04T10:00".
    self->form_.*field = *chosen + QLatin1Char('T') + at.value_or(QStringLiteral("10:00"));
    self->rebuild();
}

// Not a coroutine itself: it hands on the task of pickMoment, which the caller then has to await
// or detach.
QCoro::Task<void> TaskCreateScreen::pickStart() { return pickMoment(&TaskCreateForm::startAt); }
QCoro::Task<void> TaskCreateScreen::pickDue() { return pickMoment(&TaskCreateForm::dueAt); }

QCoro::Task<void> TaskCreateScreen::pickRecurrenceTime() {
    QPointer<TaskCreateScreen> self(this);
    // Starts at the stored time, or at 09:00 when there is none. That 09:00 is only a preset: the
    // field stays empty until the dialog is confirmed.
    auto ask = pickTime(this, form_.recurrenceTime.isEmpty() ? QStringLiteral("09:00") : form_.recurrenceTime);
    const std::optional<QString> at = co_await std::move(ask);
    if (!at || !self) co_return;
    self->form_.recurrenceTime = *at;
    self->rebuild();
}

QCoro::Task<void> TaskCreateScreen::pickRecurrenceUntil() {
    QPointer<TaskCreateScreen> self(this);
    auto ask = pickDate(this, form_.recurrenceUntil.isEmpty() ? todayKey() : form_.recurrenceUntil);
    const std::optional<QString> day = co_await std::move(ask);
    // Cancelling keeps the earlier end day. Only a day key is stored here, without a time, unlike
    // the start and due moments.
    if (!day || !self) co_return;
    self->form_.recurrenceUntil = *day;
    self->rebuild();
}

QCoro::Task<std::optional<TaskPerson>> TaskCreateScreen::pickPerson(QSet<qint64> exclude) {
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    // A copy that lives in the coroutine: the chosen id is looked up in it after the dialog, so
    // this part needs neither the page nor its form any more.
    const QList<TaskPerson> candidates = form_.candidates(exclude);
    QList<PersonEntry> entries;
    for (const TaskPerson &p : candidates) entries.append({p.id, p.name, p.sub, p.photo});
    auto ask = showPersonPicker(this, entries, false, std::nullopt);
    const std::optional<qint64> id = co_await std::move(ask);
    // Dismissing the sheet and an id below 1 both count as no choice, in line with applyLoaded,
    // where such an id names nobody.
    if (!id || *id < 1) co_return std::nullopt;
    for (const TaskPerson &p : candidates)
        if (p.id == *id) co_return p;
    co_return std::nullopt;
}

QCoro::Task<void> TaskCreateScreen::pickResponsible() {
    QPointer<TaskCreateScreen> self(this);
    // Nobody is left out here, so a secondary person can be chosen as well; chooseResponsible then
    // takes that person off the secondary list.
    auto ask = pickPerson({});
    const std::optional<TaskPerson> person = co_await std::move(ask);
    if (!person || !self) co_return;
    self->form_.chooseResponsible(*person);
    self->rebuild();
}

QCoro::Task<void> TaskCreateScreen::addSecondary() {
    QPointer<TaskCreateScreen> self(this);
    // Leaves out the responsible and those already added. addSecondary of the form does not look
    // for duplicates, so this set is what keeps a person from being listed twice.
    auto ask = pickPerson(form_.secondaryExcluded());
    const std::optional<TaskPerson> person = co_await std::move(ask);
    if (!person || !self) co_return;
    self->form_.addSecondary(*person);
    self->rebuild();
}

void TaskCreateScreen::pickFiles() {
    QPointer<TaskCreateScreen> self(this);
    QList<platform::PickedFile> picked;
    // A dialog that fails is reported in a toast and leaves the file list as it was.
    try {
        picked = platform::FileDialog::I().pickFiles(this, platform::FileKind::Any);
    } catch (const std::exception &e) {
        toast(QString::fromUtf8(e.what()));
        return;
    }
    // The page can be gone by the time the dialog returns, so it is checked before form_ is used.
    if (!self) return;
    // A cancelled dialog or a pick of files already listed adds nothing and needs no new widgets.
    if (form_.addFiles(picked) > 0) rebuild();
}

// ---- submit

QCoro::Task<void> TaskCreateScreen::submit() {
    // Two buttons start this, the one in the bar and the one under the form. The flag lets only
    // one request run, so a second click cannot create the task twice.
    if (saving_) co_return;
    const QString title = titleCtl_->text().trimmed();
    // Checked here, before saving_ is set, so a title of blanks ends with a message and the page
    // stays usable without a request.
    if (title.isEmpty()) {
        errorText_ = s(QStringLiteral("task_edit_error_title_required"));
        rebuild();
        co_return;
    }
    QPointer<TaskCreateScreen> self(this);
    saving_ = true;
    // The message of the last try goes away before the new one starts; the rebuild then disables
    // the inputs and shows the spinners.
    errorText_.reset();
    rebuild();

    std::exception_ptr failure;
    Json reply;
    try {
        // Built inside the try because multipart throws when a picked file can no longer be read;
        // that ends in the same error banner as a failed request.
        platform::MultipartForm body = form_.multipart(title, descriptionCtl_->toPlainText(), estimatedCtl_->text(),
                                                       AppLang::apiLang());
        auto post = Api::I().revaveMultipart(TaskCreateForm::kPath, std::move(body));
        reply = co_await std::move(post);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    const QString message = asStr(json_fields::at(reply, "message"));
    const qint64 taskId = asInt(json_fields::at(reply, "task_id"));
    // All three are needed: the request went through, the answer is no refusal, and it names a
    // task. An id of 0 or less counts as not created even when the request itself succeeded.
    if (!failure && !answerRefused(reply) && taskId > 0) {
        toast(message.isEmpty() ? s(QStringLiteral("toast_task_created")) : message);
        // The id becomes the page's result, which open turns back into a number. saving_ stays
        // true, so no further submit can start while the page goes.
        self->close(QVariant::fromValue<qint64>(taskId));
        co_return;
    }
    // Not created: everything typed and picked stays for another try.
    self->saving_ = false;
    if (!failure) {
        // A 2xx refusal, or a reply that names no task.
        QString why = message;
        // The texts are tried in order: the reply's "message", then its "error", then a general
        // sentence, so the banner is not left empty.
        if (why.isEmpty()) why = asStr(json_fields::at(reply, "error"));
        if (why.isEmpty()) why = zelto::tr("O servidor não criou a tarefa. Tente de novo.", "タスクが作成されませんでした。もう一度お試しください。",
                                           "The server did not create the task. Please try again.");
        self->errorText_ = why;
    } else {
        // Throwing the stored exception again is the way to get at its type. For an ApiException
        // the message in the reply's body is preferred to the general text; other exceptions show
        // their own text, such as the one naming an unreadable file.
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            const QString bodyMessage = asStr(json_fields::at(e.body, "message"));
            self->errorText_ = bodyMessage.isEmpty() ? apiErrorText(failure) : bodyMessage;
        } catch (const std::exception &e) {
            self->errorText_ = QString::fromUtf8(e.what());
        } catch (...) {
            self->errorText_ = QStringLiteral("unknown error");
        }
    }
    self->rebuild();
}

// ---- page

void TaskCreateScreen::rebuild() {
    const QString title = form_.data ? asStr(json_fields::at(*form_.data, "title")) : QString();
    bar_->setTitle(title.isEmpty() ? zelto::tr("Nova tarefa", "新しいタスク", "New task") : title);
    barSave_->setText(form_.t("submit", "Criar tarefa", "タスク作成", "Create task"));
    barSave_->setVisible(!saving_);
    // Without a description there is no form to send, so saving stays disabled while loading and
    // after a failed load.
    barSave_->setEnabled(form_.data.has_value() && !saving_);
    barSpinner_->setVisible(saving_);
    closeBtn_->setEnabled(!saving_);
    for (QWidget *w : {static_cast<QWidget *>(titleCtl_), static_cast<QWidget *>(estimatedCtl_),
                       static_cast<QWidget *>(descriptionCtl_)}) {
        w->setEnabled(!saving_);
        // The editors are taken out of the old form before it is retired. They would otherwise be
        // destroyed with it, and the typed text and these pointers would be lost.
        if (w->parentWidget() != this) {
            w->hide();
            w->setParent(this);
        }
    }

    // Read now because the old scroll area is dropped just below; 0 when no form was shown.
    const int keptScroll = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    if (shown_) {
        body_->removeWidget(shown_);
        retireWidget(shown_);
        // Both pointers are cleared together: scroll_ points to the same widget as shown_ when a
        // form is shown, and neither may outlive it.
        shown_ = nullptr;
        scroll_ = nullptr;
    }
    // Three states follow from two members: no description and no error means loading, no
    // description with an error offers a retry, and a description shows the form.
    if (!form_.data && !loadError_) {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        auto *spinner = new Spinner(20);
        spinner->setObjectName(QStringLiteral("task-create-spinner"));
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
        shown_ = holder;
    } else if (!form_.data) {
        auto *retry = new QPushButton(s(QStringLiteral("common_retry")));
        retry->setObjectName(QStringLiteral("task-create-retry"));
        retry->setFlat(true);
        retry->setCursor(Qt::PointingHandCursor);
        retry->setStyleSheet(QStringLiteral("QPushButton { color: #0A58CA; font-weight: 600; border: none; padding: 6px 10px; }"));
        // Starts load again, which clears the error and brings back the spinner. The choices in
        // form_ are not touched by a failed load.
        connect(retry, &QPushButton::clicked, this, [this] { framework::detach(load(), QStringLiteral("task create form")); });
        auto *empty = new EmptyState(apiErrorText(loadError_), task_glyphs::kAlert, retry);
        empty->setObjectName(QStringLiteral("task-create-load-error"));
        shown_ = empty;
    } else {
        scroll_ = new QScrollArea;
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // buildForm also takes the editors in again, so they belong to the scroll area's content
        // until the next rebuild.
        scroll_->setWidget(buildForm());
        scroll_->verticalScrollBar()->setValue(keptScroll);
        shown_ = scroll_;
    }
    body_->addWidget(shown_, 1);
}

QWidget *TaskCreateScreen::buildForm() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("task-create-form"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#task-create-form { background: #F1F5F9; }"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 12, 14, 24);
    column->setSpacing(0);
    QPointer<TaskCreateScreen> self(this);
    // Fixed for the life of these widgets: submit rebuilds whenever it changes saving_, so they do
    // not have to follow the flag.
    const bool on = !saving_;

    if (errorText_) {
        auto *banner = new QLabel(QStringLiteral("⚠  ") + *errorText_);
        banner->setObjectName(QStringLiteral("task-create-error"));
        banner->setWordWrap(true);
        // The text can come from the server or from an exception, so it is shown as it is and not
        // read as markup.
        banner->setTextFormat(Qt::PlainText);
        banner->setStyleSheet(QStringLiteral("QLabel { background: #FEF2F2; border: 1px solid #FCA5A5; border-radius: 10px;"
                                             " color: #B91C1C; padding: 10px 12px; font-size: 13px; }"));
        column->addWidget(banner);
        column->addSpacing(10);
    }

    // Makes one row of chips from an option list of the description; a missing list gives an empty
    // row. `choose` stores the value in the form, and `selected` decides which chip is drawn as
    // chosen.
    const auto chips = [&](const char *name, const char *key, const QString &selected, bool dot,
                           std::function<void(const QString &)> choose) {
        auto *box = new QWidget;
        box->setObjectName(QString::fromLatin1(name));
        auto *flow = new ChipFlowLayout(box, 6);
        for (const Json &o : form_.options(key)) {
            const QString value = asStr(json_fields::at(o, "value"));
            // An option without a readable colour falls back to blue.
            auto *chip = new CreateChip(asStr(json_fields::at(o, "label")),
                                        hexColor(asStr(json_fields::at(o, "color")), QColor::fromRgba(0xFF0D6EFD)),
                                        value == selected, dot);
            chip->setObjectName(QStringLiteral("chip-") + value);
            chip->setEnabled(on);
            // The value and the callback are copied into the handler because it runs long after
            // this function has returned. The rebuild after the choice is what moves the highlight
            // and, for the scope, adds or removes the official parts.
            connect(chip, &QPushButton::clicked, this, [this, value, choose] {
                choose(value);
                rebuild();
            });
            flow->addWidget(chip);
        }
        return box;
    };

    // The task itself.
    {
        QList<QWidget *> rows;
        rows << createCaption(form_.t("scope", "Tipo", "種類", "Type"));
        // The scope decides more than its own chip: "official" brings in the people section and
        // the department, here and in the fields that are sent.
        rows << chips("task-create-scopes", "scopes", form_.scope, false, [this](const QString &v) { form_.scope = v; });
        if (const QString help = form_.scopeHelp(); !help.isEmpty()) rows << createHelp(help);
        rows << createCaption(form_.t("name", "Nome", "名称", "Name") + QStringLiteral(" *"));
        rows << titleCtl_;
        rows << createCaption(form_.t("status", "Status", "ステータス", "Status"));
        rows << chips("task-create-statuses", "statuses", form_.status, false, [this](const QString &v) { form_.status = v; });
        rows << createCaption(form_.t("priority", "Prioridade", "優先度", "Priority"));
        rows << chips("task-create-priorities", "priorities", form_.priority, true, [this](const QString &v) { form_.priority = v; });
        rows << createCaption(form_.t("estimated", "Tempo estimado", "見積時間", "Estimated time") + QStringLiteral(" (") +
                              form_.t("minutes", "min", "分", "min") + QLatin1Char(')'));
        // Set on every rebuild because the editor is made in the constructor, before the
        // description with its placeholder has arrived.
        estimatedCtl_->setPlaceholderText(form_.label("estimated_placeholder"));
        rows << estimatedCtl_;
        if (const QString help = form_.label("estimated_help"); !help.isEmpty()) {
            QLabel *h = createHelp(help);
            // Caps the help at three lines plus 2 pixels, so a line spacing of 15 gives 47; a
            // longer text is cut off.
            h->setMaximumHeight(QFontMetrics(h->font()).lineSpacing() * 3 + 2);
            rows << h;
        }
        rows << createCaption(form_.t("description", "Descrição", "説明", "Description"));
        descriptionCtl_->setPlaceholderText(form_.label("optional"));
        rows << descriptionCtl_;
        column->addWidget(createSection(rows, std::nullopt, QString()));
    }
    // The editors were hidden explicitly, and Qt does not show such widgets along with their
    // parent, so each one is shown again now that it has its place in the layout.
    for (QWidget *w : {static_cast<QWidget *>(titleCtl_), static_cast<QWidget *>(estimatedCtl_),
                       static_cast<QWidget *>(descriptionCtl_)})
        w->show();

    // The people, for official tasks.
    if (form_.official()) {
        QList<QWidget *> rows;
        rows << createCaption(form_.t("responsible", "Responsável", "担当者", "Responsible") + QStringLiteral(" *"));
        auto *chevron = new QLabel(lucideGlyph(task_glyphs::kChevronDown));
        chevron->setFont(lucideFont(16));
        // Without a responsible the field shows the prompt and is marked as a placeholder, so the
        // prompt is not taken for a name.
        const bool none = !form_.responsible;
        // While saving, the field gets an empty callback instead of being disabled, which makes it
        // untappable. The callback holds a guarded pointer to the page and does nothing once the
        // page is gone.
        auto *assignee = new PickerField(form_.t("responsible", "Responsável", "担当者", "Responsible"),
                                         none ? form_.t("responsible_placeholder", "Escolher pessoa", "担当者を選択", "Choose person")
                                              : form_.responsible->name,
                                         task_glyphs::kUser,
                                         on ? std::function<void()>([self] {
                                             if (self) framework::detach(self->pickResponsible(), QStringLiteral("task responsible"));
                                         })
                                            : std::function<void()>(),
                                         chevron, none);
        assignee->setObjectName(QStringLiteral("task-create-assignee"));
        rows << assignee;
        rows << createCaption(form_.t("secondary", "Responsáveis secundários", "サブ担当者", "Secondary assignees"));
        if (const QString help = form_.label("secondary_help"); !help.isEmpty()) rows << createHelp(help);
        auto *wrap = new QWidget;
        auto *flow = new ChipFlowLayout(wrap, 6);
        for (const TaskPerson &p : form_.secondary) {
            auto *chip = new QWidget;
            chip->setObjectName(QStringLiteral("secondary-%1").arg(p.id));
            chip->setAttribute(Qt::WA_StyledBackground);
            // The rule names this one chip, so the background and border do not spread to the
            // label and the button inside it. The id keeps the object names apart, as a person is
            // listed once.
            chip->setStyleSheet(QStringLiteral("#secondary-%1 { background: #F1F5F9; border: 1px solid #E2E8F0; border-radius: 15px; }").arg(p.id));
            auto *row = new QHBoxLayout(chip);
            row->setContentsMargins(6, 2, 2, 2);
            row->setSpacing(4);
            if (!p.photo.isEmpty()) {
                Avatar::Fields f;
                f.url = p.photo;
                f.name = p.name;
                f.dimension = 20;
                row->addWidget(new Avatar(f));
            }
            auto *name = new QLabel(p.name);
            name->setFont(kitFont(12, QFont::DemiBold));
            row->addWidget(name);
            QPushButton *remove = createSmallX("secondary-remove");
            remove->setEnabled(on);
            // The id is copied because `p` refers to an element of the list that the handler
            // changes later.
            const qint64 id = p.id;
            connect(remove, &QPushButton::clicked, this, [this, id] {
                form_.removeSecondary(id);
                rebuild();
            });
            row->addWidget(remove);
            flow->addWidget(chip);
        }
        auto *add = new QPushButton(lucideIcon(kCreateAddPerson, palette::kPrimary, 14),
                                    form_.t("secondary_placeholder", "Adicionar pessoa", "担当者を追加", "Add person"));
        add->setObjectName(QStringLiteral("task-create-add-secondary"));
        add->setCursor(Qt::PointingHandCursor);
        add->setEnabled(on);
        add->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #0A58CA; border: 1px solid #BFDBFE; border-radius: 15px;"
                                          " padding: 5px 10px; font-weight: 600; }"));
        connect(add, &QPushButton::clicked, this, [this] { framework::detach(addSecondary(), QStringLiteral("task secondary")); });
        // The button goes into the same flow as the chips, so it follows the last person and wraps
        // with them.
        flow->addWidget(add);
        rows << wrap;
        QWidget *section = createSection(rows, kCreatePeople, form_.t("people", "Pessoas", "担当者", "People"));
        section->setObjectName(QStringLiteral("task-create-people"));
        column->addWidget(section);
    }

    // The schedule and the repetition.
    {
        QList<QWidget *> rows;
        auto *start = new PickerField(form_.t("start", "Início", "開始日", "Start"), TaskCreateForm::fmt(form_.startAt),
                                      task_glyphs::kCalendar,
                                      on ? std::function<void()>([self] {
                                          if (self) framework::detach(self->pickStart(), QStringLiteral("task start"));
                                      })
                                         : std::function<void()>(),
                                      nullptr, form_.startAt.isEmpty());
        start->setObjectName(QStringLiteral("task-create-start"));
        rows << start;
        // The clear button exists only while there is a due moment and is the field's trailing
        // view. Start has none: a start can be changed here but not emptied.
        QPushButton *clear = nullptr;
        if (!form_.dueAt.isEmpty()) {
            clear = createSmallX("task-create-due-clear");
            connect(clear, &QPushButton::clicked, this, [this] {
                form_.dueAt.clear();
                rebuild();
            });
        }
        auto *due = new PickerField(form_.t("due", "Prazo", "期限", "Due"), TaskCreateForm::fmt(form_.dueAt), task_glyphs::kFlag,
                                    on ? std::function<void()>([self] {
                                        if (self) framework::detach(self->pickDue(), QStringLiteral("task due"));
                                    })
                                       : std::function<void()>(),
                                    clear, form_.dueAt.isEmpty());
        due->setObjectName(QStringLiteral("task-create-due"));
        rows << due;
        if (form_.official()) {
            rows << createCaption(form_.t("department", "Departamento", "部署", "Department"));
            auto *department = new QComboBox;
            department->setObjectName(QStringLiteral("task-create-department"));
            const QString none = form_.label("optional");
            // The first entry carries an empty value and stands for no department. It is what an
            // empty form_.department finds, so a new form starts on it.
            department->addItem(none.isEmpty() ? QStringLiteral("—") : none, QString());
            for (const QString &d : form_.departments()) department->addItem(d, d);
            // findData gives -1 for a value that is not listed; that becomes index 0, the empty
            // entry.
            department->setCurrentIndex(std::max(0, department->findData(form_.department)));
            department->setEnabled(on);
            // activated comes only from the user, not from setCurrentIndex above. Nothing else on
            // the page depends on the department, so it is stored without a rebuild.
            connect(department, &QComboBox::activated, this, [this, department](int index) {
                form_.department = department->itemData(index).toString();
            });
            rows << department;
        }
        rows << createCaption(form_.t("recurrence", "Repetição", "繰り返し", "Repeat"));
        auto *recurrence = new QComboBox;
        recurrence->setObjectName(QStringLiteral("task-create-recurrence"));
        for (const Json &o : form_.options("recurrences"))
            recurrence->addItem(asStr(json_fields::at(o, "label")), asStr(json_fields::at(o, "value")));
        // Keeps the box in step with the form: when the description does not list the current
        // value, such as "none", it gets an entry "—" of its own at the top. Otherwise the box
        // would show a repetition that is not the stored one.
        if (recurrence->findData(form_.recurrence) < 0) recurrence->insertItem(0, QStringLiteral("—"), form_.recurrence);
        recurrence->setCurrentIndex(std::max(0, recurrence->findData(form_.recurrence)));
        recurrence->setEnabled(on);
        connect(recurrence, &QComboBox::activated, this, [this, recurrence](int index) {
            const QString value = recurrence->itemData(index).toString();
            // An option with an empty value is stored as "none", since the fields below and the
            // request compare with that word.
            form_.recurrence = value.isEmpty() ? QStringLiteral("none") : value;
            // Deferred: the box that emitted this goes with the rebuild.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        rows << recurrence;
        // The same test as in the form's fields: the two rows are shown exactly when their values
        // are sent.
        if (form_.recurrence != u"none") {
            auto *time = new PickerField(form_.t("recurrence_time", "Horário", "時刻", "Time"),
                                         form_.recurrenceTime.isEmpty() ? QStringLiteral("—") : form_.recurrenceTime,
                                         task_glyphs::kClock, [self] {
                                             if (self) framework::detach(self->pickRecurrenceTime(), QStringLiteral("task repeat time"));
                                         },
                                         nullptr, form_.recurrenceTime.isEmpty());
            time->setObjectName(QStringLiteral("task-create-recurrence-time"));
            // Only the shown text gets slashes; the form keeps the day key with its dashes, which
            // the date dialog reads and the request sends.
            QString untilText = form_.recurrenceUntil;
            untilText.replace(QLatin1Char('-'), QLatin1Char('/'));
            auto *until = new PickerField(form_.t("recurrence_until", "Até", "終了日", "Until"),
                                          untilText.isEmpty() ? QStringLiteral("—") : untilText, task_glyphs::kCalendar,
                                          [self] {
                                              if (self) framework::detach(self->pickRecurrenceUntil(), QStringLiteral("task repeat end"));
                                          },
                                          nullptr, form_.recurrenceUntil.isEmpty());
            until->setObjectName(QStringLiteral("task-create-recurrence-until"));
            rows << time << until;
        }
        column->addWidget(createSection(rows, task_glyphs::kCalendar, form_.t("schedule", "Agenda", "スケジュール", "Schedule")));
    }

    // The attachments.
    {
        QList<QWidget *> rows;
        // The index is both the row's name and the key for removing it. Each add or removal
        // rebuilds the rows, so the numbers match the list again: after file 0 of three is
        // removed, the others are 0 and 1.
        for (int i = 0; i < form_.files.size(); ++i) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("task-create-file-%1").arg(i));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto *icon = new QLabel(lucideGlyph(kCreateFile));
            icon->setFont(lucideFont(16));
            icon->setStyleSheet(QStringLiteral("color: #64748B;"));
            line->addWidget(icon);
            line->addWidget(new ElidedLabel(form_.files[i].name), 1);
            QPushButton *remove = createSmallX("task-create-file-remove");
            remove->setObjectName(QStringLiteral("task-create-file-remove-%1").arg(i));
            remove->setEnabled(on);
            // Takes the index by value; removeFile ignores one that is out of range.
            connect(remove, &QPushButton::clicked, this, [this, i] {
                form_.removeFile(i);
                rebuild();
            });
            line->addWidget(remove);
            rows << row;
        }
        auto *add = new QPushButton(lucideIcon(kCreatePaperclip, palette::kPrimary, 14),
                                    zelto::tr("Adicionar arquivo", "ファイルを追加", "Add file"));
        add->setObjectName(QStringLiteral("task-create-add-file"));
        add->setCursor(Qt::PointingHandCursor);
        add->setEnabled(on);
        add->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #0A58CA; border: 1px solid #BFDBFE; border-radius: 10px;"
                                          " padding: 7px 12px; font-weight: 600; }"));
        // Called directly, not detached: pickFiles is no coroutine and returns only after the file
        // dialog has closed.
        connect(add, &QPushButton::clicked, this, [this] { pickFiles(); });
        auto *addRow = new QWidget;
        auto *addLine = new QHBoxLayout(addRow);
        addLine->setContentsMargins(0, 0, 0, 0);
        addLine->addWidget(add);
        addLine->addStretch(1);
        rows << addRow;
        column->addWidget(createSection(rows, kCreatePaperclip, form_.t("attachments", "Anexos", "添付ファイル", "Attachments")));
    }

    column->addSpacing(6);
    // Does the same as the save button in the bar and carries the same text, for use at the end of
    // a long form. While saving, the icon makes room for the spinner.
    auto *submit = new QPushButton(saving_ ? QIcon() : lucideIcon(task_glyphs::kCheck, Qt::white, 16),
                                   form_.t("submit", "Criar tarefa", "タスク作成", "Create task"));
    submit->setObjectName(QStringLiteral("task-create-submit"));
    submit->setCursor(Qt::PointingHandCursor);
    submit->setEnabled(on);
    submit->setMinimumHeight(44);
    submit->setStyleSheet(QStringLiteral("QPushButton { background: #0A58CA; color: white; border: none; border-radius: 12px;"
                                         " font-weight: 700; font-size: 14px; } QPushButton:disabled { background: #93C5FD; }"));
    connect(submit, &QPushButton::clicked, this, [this] { framework::detach(this->submit(), QStringLiteral("task create")); });
    if (saving_) {
        auto *spin = new Spinner(16, QColor(Qt::white), submit);
        // Placed by hand because the button has no layout: at the height of 44, y 14 leaves the
        // same space above and below a spinner of 16, (44 - 16) / 2.
        spin->move(16, 14);
    }
    column->addWidget(submit);
    // Takes up the height that is left when the form is shorter than the page, so the sections
    // stay together at the top.
    column->addStretch(1);
    return page;
}

} // namespace zelto
