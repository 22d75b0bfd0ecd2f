/*
 * Builds the form that schedules one event or a short series. The title and description are made
 * once and keep their text, while everything below them sits in form_, which rebuild() empties and
 * fills again from the sheet's fields after each change. Chips, step buttons and the assignee
 * picker queue their change, because the rebuild removes the widget that sent it. The pickers and
 * submit() are coroutines that hold a QPointer and test it after each wait, since the sheet may be
 * gone by then. The preview and submit() both take their days from dates(), so the user sees the
 * days that are sent.
 */
#include "zelto/screens/calendar/add_event_sheet.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/session.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"

#include "framework/clock.h"
#include "framework/task.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

constexpr char32_t kAddEventMinus = 0xe11c;
constexpr char32_t kAddEventPlus = 0xe13d;
constexpr char32_t kAddEventX = 0xe1b2;

QString addEventText(const char *key) { return s(QString::fromLatin1(key)); }

// The description: two lines high when empty, growing with its text up to
// five, scrolling beyond.
class DescriptionField : public QPlainTextEdit {
public:
    static constexpr int kMinLines = 2;
    static constexpr int kMaxLines = 5;
    DescriptionField() {
        setObjectName(QStringLiteral("add-event-description"));
        // A change in the laid-out size drives the height while typing; the direct call below sets
        // the height of the empty field before any signal has come.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fit(); });
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QPlainTextEdit::resizeEvent(event);
        // fit() changes the height, and that resize arrives here too. Testing the width alone
        // keeps it from calling fit() again.
        if (event->oldSize().width() != event->size().width()) fit();  // the lines wrap anew
    }

private:
    void fit() {
        int lines = 0;
        // Counts lines as wrapped, not paragraphs: two paragraphs of 3 and 4 lines give 7, which
        // the clamp turns into 5. A block without a finished layout counts as one line.
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
            lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
        lines = std::clamp(lines, kMinLines, kMaxLines);
        const QFontMetricsF metrics(font());
        // Takes the larger metric and rounds up, so that a fractional line height doesn't cut off
        // the bottom of the last line.
        const int line = int(std::ceil(std::max(metrics.lineSpacing(), metrics.height())));
        const QMargins chrome = contentsMargins() + viewportMargins();
        const int h = line * lines + 2 * int(std::ceil(document()->documentMargin())) + 1 + chrome.top() + chrome.bottom();
        // Both bounds are compared first, so an unchanged height doesn't start another layout
        // pass.
        if (minimumHeight() != h || maximumHeight() != h) setFixedHeight(h);
    }
};

} // namespace

QStringList addEventDates(const QString &date, const QString &repeat, int count) {
    const std::optional<QDate> day = parseDayKey(date);
    // A count of zero or less still gives one date for the daily and weekly rules.
    const int n = std::max(1, count);
    QStringList out;
    if (repeat == u"daily" || repeat == u"weekly") {
        const int step = repeat == u"daily" ? 1 : 7;
        // Weekly from 5 March with a count of 3 gives 5, 12 and 19 March; daily gives 5, 6 and 7
        // March.
        for (int i = 0; i < n; ++i) out << (day ? dayKeyOf(day->addDays(qint64(i) * step)) : date);
    } else if (repeat == u"weekdays") {
        // The count plays no part in this rule: the week of the date decides which days come out.
        out = day ? weekdaysOfWeek(dayKeyOf(*day)) : QStringList{date};
    } else {
        out << date;
    }
    return out;
}

QString addEventPreview(const QStringList &dates) {
    QStringList shown;
    // The bound is the smaller of 3 and the list size, so a shorter list isn't read past its end.
    // The number in front is the full count: five dates show "5", three dates and the closing "
    // …".
    for (qsizetype i = 0; i < std::min<qsizetype>(3, dates.size()); ++i) shown << formatFormDate(dates[i]);
    const QString n = QString::number(dates.size());
    return zelto::tr(n + QStringLiteral(" evento(s): "), n + QStringLiteral("件: "), n + QStringLiteral(" event(s): ")) +
           shown.join(QStringLiteral(" · ")) + (dates.size() > 3 ? QStringLiteral(" …") : QString());
}

bool eventIsMine(const CalendarEvent &event) {
    if (event.isMine) return true;
    // An event without an assignee stops here. Otherwise it would be dereferenced below, where a
    // missing session compares as id 0 and so matches no nonzero assignee.
    if (!event.assignedUserId) return false;
    const std::optional<ChatUser> &me = Session::I().user();
    return *event.assignedUserId == (me ? me->id : 0);
}

AddEventSheet::AddEventSheet(QString initialDate, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("add-event-sheet"));
    // Only the first ten characters are kept, so text after the day, such as a time, is dropped. A
    // date that can't be parsed gives way to today in local time.
    date_ = parseDayKey(initialDate) ? initialDate.trimmed().left(10)
                                     : dayKeyOf(framework::Clock::I().wallNow().toLocalTime().date());
    // The signed-in user is the default assignee; without a session the field stays empty.
    if (const std::optional<ChatUser> &me = Session::I().user()) assigneeId_ = me->id;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 8, 16, 16);
    root->setSpacing(8);

    auto *handle = new QWidget;
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: #E2E8F0; border-radius: 2px;"));
    root->addWidget(handle, 0, Qt::AlignHCenter);

    auto *header = new QHBoxLayout;
    auto *heading = new QLabel(addEventText("hc_schedule_event"));
    heading->setObjectName(QStringLiteral("add-event-heading"));
    heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 800; color: #0F172A;"));
    header->addWidget(heading, 1);
    QPointer<AddEventSheet> self(this);
    // The button does nothing during a save, so it can't take the sheet away while submit() still
    // waits for a result to show.
    auto *close = new IconBtn(kAddEventX, [self] {
        if (self && !self->saving_) self->closeSheet();
    }, addEventText("common_cancel"), 32);
    close->setObjectName(QStringLiteral("add-event-close"));
    header->addWidget(close);
    root->addLayout(header);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("add-event-body"));
    body->setStyleSheet(QStringLiteral("#add-event-body { background: white; }"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    column->addWidget(new FieldLabel(addEventText("event_field_title")));
    title_ = new QLineEdit;
    title_->setObjectName(QStringLiteral("add-event-title"));
    // Typing only switches the button and never rebuilds the form. submit_ is null until the first
    // rebuild(), hence the test.
    connect(title_, &QLineEdit::textChanged, this, [this] {
        if (submit_) submit_->setEnabled(canSubmit());
    });
    column->addWidget(title_);
    column->addWidget(new FieldLabel(addEventText("event_field_description")));
    description_ = new DescriptionField;
    column->addWidget(description_);

    form_ = new QVBoxLayout;
    form_->setContentsMargins(0, 0, 0, 0);
    form_->setSpacing(6);
    column->addLayout(form_);
    column->addStretch(1);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    // Must come after title_, description_ and form_ are set, as rebuild() uses all three without
    // a null test, and before the size hint below is read, or the form would be measured empty.
    rebuild();
    // Tall enough for the whole form where the screen allows (the dialog caps it).
    scroll->setMinimumHeight(std::min(body->sizeHint().height() + 8, 600));
    // The sheet isn't on screen while its constructor runs, so the focus request waits for the
    // event loop.
    QMetaObject::invokeMethod(title_, [t = QPointer<QLineEdit>(title_)] {
        if (t) t->setFocus();
    }, Qt::QueuedConnection);
}

QSize AddEventSheet::sizeHint() const { return {460, QWidget::sizeHint().height()}; }

// A title of spaces alone counts as empty, and a running save blocks a second one.
bool AddEventSheet::canSubmit() const { return !saving_ && title_ && !title_->text().trimmed().isEmpty(); }

void AddEventSheet::setType(const QString &type) {
    type_ = type;
    rebuild();
}

// count_ is left alone, so switching from daily to none and back finds the same number of
// occurrences.
void AddEventSheet::setRepeat(const QString &repeat) {
    repeat_ = repeat;
    rebuild();
}

void AddEventSheet::stepCount(int delta) {
    const int next = count_ + delta;
    // A step that leaves the range 1 to kMaxCount is dropped, not clamped: from 11, a delta of +2
    // leaves 11.
    if (next < 1 || next > kMaxCount) return;
    count_ = next;
    rebuild();
}

void AddEventSheet::setAssignee(std::optional<qint64> id) {
    assigneeId_ = id;
    rebuild();
}

QCoro::Task<void> AddEventSheet::pickDate() {
    QPointer<AddEventSheet> self(this);
    auto ask = pickDateHook ? pickDateHook(this, date_) : zelto::pickDate(this, date_);
    const std::optional<QString> chosen = co_await std::move(ask);
    // From here on `this` may be dangling, so all access goes through self. A dialog left without
    // a choice gives no value, and the date stays.
    if (!self || !chosen) co_return;
    self->date_ = *chosen;
    self->rebuild();
}

QCoro::Task<void> AddEventSheet::pickStart() {
    QPointer<AddEventSheet> self(this);
    auto ask = pickTimeHook ? pickTimeHook(this, start_) : zelto::pickTime(this, start_);
    const std::optional<QString> chosen = co_await std::move(ask);
    if (!self || !chosen) co_return;
    self->start_ = *chosen;
    // A new start replaces the end as well, even one the user had picked before, so an end of
    // another length has to be chosen after the start.
    self->end_ = plusOneHour(*chosen);
    self->rebuild();
}

QCoro::Task<void> AddEventSheet::pickEnd() {
    QPointer<AddEventSheet> self(this);
    auto ask = pickTimeHook ? pickTimeHook(this, end_) : zelto::pickTime(this, end_);
    const std::optional<QString> chosen = co_await std::move(ask);
    if (!self || !chosen) co_return;
    self->end_ = *chosen;
    self->rebuild();
}

QCoro::Task<void> AddEventSheet::submit() {
    // Tested here as well as on the button, because submit() is public and can be called without a
    // click.
    if (!canSubmit()) co_return;
    QPointer<AddEventSheet> self(this);
    // Both flags are set before rebuild(), which reads them to lock the fields, show the spinner
    // and remove an earlier error.
    saving_ = true;
    failed_ = false;
    rebuild();
    // The end time comes before the start time in this call. Both are strings, so swapping them
    // would compile without a warning.
    auto series = ChatController::I().addEventSeries(assigneeId_, dates(), description_->toPlainText().trimmed(), end_,
                                                     start_, title_->text().trimmed(), type_);
    const int scheduled = co_await std::move(series);
    if (!self) co_return;
    // One scheduled date is enough to close: with 3 of 5 kept, the sheet closes and shows no
    // error.
    if (scheduled > 0) {
        self->closeSheet();
        co_return;
    }
    // Nothing was kept anywhere: the sheet stays with what was typed.
    self->saving_ = false;
    self->failed_ = true;
    self->rebuild();
}

void AddEventSheet::closeSheet() {
    // close() is the fallback for when closeDialog() reports that it closed nothing.
    if (!closeDialog(this)) close();
}

void AddEventSheet::rebuild() {
    // Deleting a layout item doesn't delete its widget, so the widget is handled on its own;
    // spacing items have none. Hiding and unparenting take it out at once, which leaves one child
    // per object name. deleteLater() keeps it alive until its signal handler has returned, as when
    // submit() gets here from the click of the button being replaced.
    while (QLayoutItem *item = form_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const bool editable = !saving_;
    title_->setEnabled(editable);
    description_->setEnabled(editable);
    QPointer<AddEventSheet> self(this);
    // Turns a coroutine method into a click handler. Nobody awaits the task, so it is handed to
    // detach(), and self is tested at the click, not when the handler is made.
    const auto later = [self](QCoro::Task<void> (AddEventSheet::*step)()) {
        return [self, step] {
            if (self) framework::detach((self.data()->*step)(), QStringLiteral("add event"));
        };
    };

    // While saving, the field gets an empty function instead of a handler. The casts give both
    // branches of the conditional one type.
    auto *date = new PickerField(addEventText("event_label_date"), formatFormDate(date_), task_glyphs::kCalendar,
                                 editable ? std::function<void()>(later(&AddEventSheet::pickDate)) : std::function<void()>());
    date->setObjectName(QStringLiteral("add-event-date"));
    form_->addWidget(date);

    auto *times = new QWidget;
    auto *timesRow = new QHBoxLayout(times);
    timesRow->setContentsMargins(0, 0, 0, 0);
    auto *start = new PickerField(addEventText("event_field_start"), start_, task_glyphs::kClock,
                                  editable ? std::function<void()>(later(&AddEventSheet::pickStart)) : std::function<void()>());
    start->setObjectName(QStringLiteral("add-event-start"));
    auto *end = new PickerField(addEventText("event_field_end"), end_, task_glyphs::kClock,
                                editable ? std::function<void()>(later(&AddEventSheet::pickEnd)) : std::function<void()>());
    end->setObjectName(QStringLiteral("add-event-end"));
    timesRow->addWidget(start, 1);
    timesRow->addWidget(end, 1);
    form_->addWidget(times);

    const auto deferred = [self](std::function<void(AddEventSheet &, const QString &)> apply) {
        // The chips are rebuilt by the change: apply it after their click finished.
        return [self, apply](const QString &value) {
            QMetaObject::invokeMethod(self, [self, apply, value] {
                if (self) apply(*self, value);
            }, Qt::QueuedConnection);
        };
    };
    form_->addWidget(new FieldLabel(addEventText("event_field_type")));
    auto *type = new ChoiceChips({{QStringLiteral("event"), addEventText("event_type_event")},
                                  {QStringLiteral("meeting"), addEventText("event_type_meeting")},
                                  {QStringLiteral("task"), addEventText("event_type_task")}},
                                 type_, deferred([](AddEventSheet &s, const QString &v) { s.setType(v); }), editable);
    type->setObjectName(QStringLiteral("add-event-type"));
    form_->addWidget(type);
    form_->addWidget(new FieldLabel(addEventText("event_repeat")));
    auto *repeat = new ChoiceChips({{QStringLiteral("none"), addEventText("event_repeat_none")},
                                    {QStringLiteral("daily"), addEventText("event_repeat_daily")},
                                    {QStringLiteral("weekly"), addEventText("event_repeat_weekly")},
                                    {QStringLiteral("weekdays"), addEventText("event_repeat_weekdays")}},
                                   repeat_, deferred([](AddEventSheet &s, const QString &v) { s.setRepeat(v); }),
                                   editable);
    repeat->setObjectName(QStringLiteral("add-event-repeat"));
    form_->addWidget(repeat);

    // The stepper appears only for the rules that use count_; the weekdays rule ignores it.
    if (repeat_ == u"daily" || repeat_ == u"weekly") {
        auto *row = new QWidget;
        auto *box = new QHBoxLayout(row);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(new QLabel(addEventText("event_occurrences")), 1);
        const auto step = [self](int delta) {
            return [self, delta] {
                QMetaObject::invokeMethod(self, [self, delta] {
                    if (self) self->stepCount(delta);
                }, Qt::QueuedConnection);
            };
        };
        auto *minus = new IconBtn(kAddEventMinus, step(-1), QStringLiteral("−"), 32);
        minus->setObjectName(QStringLiteral("add-event-minus"));
        // The buttons show the same limits that stepCount() enforces. It must still check them,
        // since a click queued at 11 can be followed by another before the rebuild disables the
        // button.
        minus->setEnabled(count_ > 1);
        auto *count = new QLabel(QString::number(count_));
        count->setObjectName(QStringLiteral("add-event-count"));
        count->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto *plus = new IconBtn(kAddEventPlus, step(+1), QStringLiteral("+"), 32);
        plus->setObjectName(QStringLiteral("add-event-plus"));
        plus->setEnabled(count_ < kMaxCount);
        box->addWidget(minus);
        box->addWidget(count);
        box->addWidget(plus);
        form_->addWidget(row);
    }
    if (repeat_ != u"none") {
        auto *preview = new QLabel(addEventPreview(dates()));
        preview->setObjectName(QStringLiteral("add-event-preview"));
        preview->setWordWrap(true);
        preview->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
        form_->addWidget(preview);
    }

    auto *assignee = new AssigneePicker(assigneeId_, [self](std::optional<qint64> id) {
        QMetaObject::invokeMethod(self, [self, id] {
            if (self) self->setAssignee(id);
        }, Qt::QueuedConnection);
    }, editable);
    assignee->setObjectName(QStringLiteral("add-event-assignee"));
    form_->addWidget(assignee);

    // failed_ is cleared only by the next submit(), so the message survives rebuilds caused by
    // other changes to the form.
    if (failed_) {
        auto *error = new QLabel(s(QStringLiteral("toast_event_not_scheduled")));
        error->setObjectName(QStringLiteral("add-event-error"));
        error->setWordWrap(true);
        error->setStyleSheet(QStringLiteral("color: #DC2626; font-weight: 600;"));
        form_->addWidget(error);
    }

    // Each rebuild makes a new button and points submit_ at it, so the title's handler reaches the
    // current one. During a save the label is empty and the spinner takes its place.
    submit_ = new QPushButton(saving_ ? QString() : addEventText("hc_schedule"));
    submit_->setObjectName(QStringLiteral("add-event-submit"));
    submit_->setMinimumHeight(40);
    submit_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2563EB; color: white; border: none; border-radius: 10px; font-weight: 700; }"
        "QPushButton:disabled { background: #94A3B8; }"));
    if (saving_) {
        auto *box = new QHBoxLayout(submit_);
        box->addWidget(new Spinner(16, QColor(Qt::white)), 0, Qt::AlignCenter);
    }
    submit_->setEnabled(canSubmit());
    connect(submit_, &QPushButton::clicked, this, later(&AddEventSheet::submit));
    form_->addSpacing(6);
    form_->addWidget(submit_);
}

QCoro::Task<void> showAddEventSheet(QWidget *context, QString dayKey) {
    auto shown = showAdaptiveSheet(context, [dayKey] { return new AddEventSheet(dayKey); });
    co_await std::move(shown);
}

} // namespace zelto
