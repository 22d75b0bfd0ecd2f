/*
 * Edits or creates one calendar event: a model holds the values and the rules that tie them
 * together, and a page shows them and writes user input back. Most handlers change the model and
 * then call sync(), which redraws the widgets from it, while the text fields and the controls
 * inside the agenda frame write to the model without a sync. Pickers, saving and deleting run as
 * coroutines that watch the page through a QPointer, since it can be destroyed while they wait. A
 * successful save or delete bumps the shared app state and closes the page.
 */
#include "ormail_kit/src/screens/calendar_editor.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/calendar_screen.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/date_time_pickers.h"

#include "framework/flow_layout.h"
#include "framework/task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ormail_kit {

namespace {

// Reads one list leniently: a value that is not an array gives an empty list, and items that are
// not objects are skipped. An item whose id does not parse as a whole number is kept with id 0.
std::vector<CalendarAudiences::Entry> entries(const Json &audiences, const char *key) {
    std::vector<CalendarAudiences::Entry> out;
    const Json &list = member(audiences, key);
    if (!list.is_array()) return out;
    for (const Json &item : list) {
        if (!item.is_object()) continue;
        CalendarAudiences::Entry e;
        bool ok = false;
        e.id = _s(member(item, "id")).toLongLong(&ok);
        if (!ok) e.id = 0;
        e.name = _s(member(item, "name"));
        e.canContribute = _b(member(item, "canContribute"));
        out.push_back(std::move(e));
    }
    return out;
}

bool hasId(const std::vector<CalendarAudiences::Entry> &list, qint64 id) {
    return std::any_of(list.begin(), list.end(), [id](const CalendarAudiences::Entry &e) { return e.id == id; });
}

// Pads both parts to two digits and drops the seconds, so QTime(9, 5) gives "09:05", the form the
// model keeps its times in.
QString clockOf(const QTime &t) {
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// A colour circle of the palette; the chosen one framed with a check mark.
class EditorSwatch : public QPushButton {
public:
    EditorSwatch(const QColor &colour, const QColor &frame) : colour_(colour), frame_(frame) {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        // Qt toggles a checkable button on each click, so clicking the chosen swatch would uncheck
        // it; the sync() that follows the click sets the check again from the model's colour.
        setCheckable(true);
        setFlat(true);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 30 pixel disc leaves 7 on each side of the 44 pixel button. The frame grows it by 3,
        // to 4..40, and its 2 pixel pen reaches 3..41, still inside the widget. The 18 pixel check
        // mark at 13 is centred too, as 13 + 18 + 13 = 44.
        const QRectF disc(7, 7, 30, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawEllipse(disc);
        if (isChecked()) {
            p.setPen(QPen(frame_, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(disc.adjusted(-3, -3, 3, 3));
            p.drawImage(QPointF(13, 13), iconImage(QStringLiteral("check"), 18, Qt::white, devicePixelRatioF()));
        }
    }

private:
    QColor colour_;
    QColor frame_;
};

// The object name also goes into the style's selector, so it must be valid as a style sheet id.
// The button has no parent until the caller puts it in a layout.
QPushButton *tapField(const QString &objectName, const QString &icon, const QTokens &t) {
    auto *b = new QPushButton;
    b->setObjectName(objectName);
    b->setFixedHeight(48);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(::QIcon(QPixmap::fromImage(iconImage(icon, 18, t.muted))));
    b->setStyleSheet(QStringLiteral("QPushButton#%1 { text-align: left; padding: 0 12px; border: 1px solid %2; border-radius: 10px; "
                                    "background: %3; color: %4; font-size: 14px; }")
                         .arg(objectName, cssColor(t.line), cssColor(t.surface), cssColor(t.ink)));
    return b;
}

QLabel *caption(const QString &text, const QTokens &t) {
    auto *label = new QLabel(text);
    // Without this, QLabel guesses the format and could render a text that looks like markup as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600; margin-top: 6px;").arg(cssColor(t.muted)));
    return label;
}

} // namespace

CalendarAudiences CalendarAudiences::fromJson(const Json &audiences) {
    CalendarAudiences a;
    a.canPublish = _b(member(audiences, "canPublish"));
    a.calendars = entries(audiences, "calendars");
    a.people = entries(audiences, "people");
    a.departments = entries(audiences, "departments");
    a.manageUrl = _s(member(audiences, "manageUrl"));
    return a;
}

// The entries must stay lower case with a leading "#", because the constructor and sync() compare
// colours as text. The first entry is the fallback for an event whose colour is not in the list.
const QStringList &EventEditorModel::swatches() {
    static const QStringList list{QStringLiteral("#1a73e8"), QStringLiteral("#188038"), QStringLiteral("#e37400"),
                                  QStringLiteral("#d93025"), QStringLiteral("#9334e6"), QStringLiteral("#12b5cb"),
                                  QStringLiteral("#e52592"), QStringLiteral("#5f6368")};
    return list;
}

EventEditorModel::EventEditorModel(std::optional<cal::Ev> event, QDate day, const Json &audiences)
    : event_(std::move(event)), audiences_(CalendarAudiences::fromJson(audiences)) {
    // An event's own calendar stays on offer even when the user may not contribute to it, so
    // merely opening the event does not move it to another calendar.
    const qint64 ownAgenda = event_ ? event_->calendarId() : 0;
    for (const CalendarAudiences::Entry &c : audiences_.calendars)
        if (c.canContribute || c.id == ownAgenda) writable_.push_back(c);
    if (event_) {
        const CalEvent &e = event_->event;
        title = e.title;
        location = e.location;
        notes = e.notes;
        // A stored date that cannot be read falls back to the day the page was opened for.
        date = cal::_parseYmd(e.date).value_or(day);
        // endDate is set just for events that span several days; for others it stays empty.
        if (event_->multi()) endDate = cal::_parseYmd(event_->last());
        allDay = e.allDay;
        start = e.start;
        end = e.end;
        // The service sends the six digits with or without the "#".
        QString lower = e.color.toLower();
        if (!lower.startsWith(QLatin1Char('#'))) lower.prepend(QLatin1Char('#'));
        // A stored "1A73E8" has become "#1a73e8" by now and matches the first swatch. A colour
        // outside the palette is replaced by the first swatch, and the next save sends that one.
        color = swatches().contains(lower) ? lower : swatches().front();
        scope = event_->isRevave() ? QStringLiteral("revave") : QStringLiteral("personal");
        audience = event_->audience();
        calendarId = event_->calendarId();
        people = event_->userIds();
    } else {
        date = day;
        // Calendar id 0 stands for no calendar, here when there is none the user can write to.
        calendarId = writable_.empty() ? 0 : writable_.front().id;
    }
    settleShown();
}

// Makes the ids agree with what the boxes show: an id missing from its list is replaced by the
// first entry, which is also the one a box displays then. An id whose box is hidden is left as it
// is. front() needs a non-empty list, so this relies on showsRevaveBox() and showsDepartments()
// being false when their list is empty.
void EventEditorModel::settleShown() {
    if (showsRevaveBox() && !hasId(writable_, calendarId)) calendarId = writable_.front().id;
    if (showsDepartments() && !hasId(audiences_.departments, departmentId)) departmentId = audiences_.departments.front().id;
}

// A change of scope can bring up the agenda box, so the ids are settled again before anyone reads
// them. An empty value counts as "personal".
void EventEditorModel::setScope(const QString &value) {
    scope = value.isEmpty() ? QStringLiteral("personal") : value;
    settleShown();
}

// Choosing "department" can bring up the department box, whose id may never have been set, hence
// the settling. An empty value counts as "everyone".
void EventEditorModel::setAudience(const QString &value) {
    audience = value.isEmpty() ? QStringLiteral("everyone") : value;
    settleShown();
}

// Adds an absent id at the end and removes a present one, so the ids are saved in the order they
// were chosen.
void EventEditorModel::togglePerson(qint64 id) {
    const auto it = std::find(people.begin(), people.end(), id);
    if (it == people.end()) people.push_back(id);
    else people.erase(it);
}

// Turning all-day off needs times to show, so an event without a start gets 09:00 to 10:00,
// replacing the end as well. Turning it on leaves the times in the model, and turning it off again
// brings them back; saveMap() sends them empty meanwhile.
void EventEditorModel::setAllDay(bool on) {
    if (!on && start.isEmpty()) {
        start = QStringLiteral("09:00");
        end = QStringLiteral("10:00");
    }
    allDay = on;
}

// An end date counts only when it lies after the start: with the start on 10 May, an endDate of 11
// May is returned, while 10 May or 8 May gives nothing. endDate itself is not cleared, so moving
// the start to an earlier day can make it count again.
std::optional<QDate> EventEditorModel::shownEndDate() const {
    if (endDate && *endDate > date) return endDate;
    return std::nullopt;
}

// The range is built around the event's own date rather than today, so an old event still lies
// inside it: a date in 2025 gives 1 January 2020 to 1 January 2030.
EventEditorModel::Range EventEditorModel::dateRange() const {
    return {QDate(date.year() - 5, 1, 1), date, QDate(date.year() + 5, 1, 1)};
}

// The first day is the event's date, and an end date that lies before it is not used as the
// initial day, which keeps the initial day from preceding the range.
EventEditorModel::Range EventEditorModel::endDateRange() const {
    const QDate initial = endDate && *endDate >= date ? *endDate : date;
    return {date, initial, QDate(date.year() + 5, 1, 1)};
}

// Turns the stored text into a QTime by way of minutes since midnight: "13:30" is 810 minutes, or
// 48600 seconds, added to 00:00. An empty time opens the picker at 09:00.
QTime EventEditorModel::pickerStart(bool isEnd) const {
    const QString &text = isEnd ? end : start;
    if (text.isEmpty()) return QTime(9, 0);
    return QTime(0, 0).addSecs(qint64(cal::_toMin(text)) * 60);
}

void EventEditorModel::pickStart(const QTime &t) {
    start = clockOf(t);
    const int startMin = t.hour() * 60 + t.minute();
    // An end that is missing or not after the new start moves to one hour after it; a later end
    // stays. With an end of 10:00 (600), picking 14:30 (870) gives 930, which is 15:30.
    if (end.isEmpty() || cal::_toMin(end) <= startMin) end = cal::_fmtMin(startMin + 60);
}

void EventEditorModel::pickEnd(const QTime &t) { end = clockOf(t); }

// Values that do not apply are sent empty or as 0 instead of being left out; the id is the
// exception, present just when an existing event is edited.
Json EventEditorModel::saveMap() const {
    Json m = Json::object();
    if (event_) m["id"] = event_->event.id.toStdString();
    m["title"] = title.trimmed().toStdString();
    m["date"] = cal::_ymd(date).toStdString();
    // Uses the shown end date, not the stored one, so a leftover end on or before the start goes
    // out as empty.
    m["endDate"] = shownEndDate() ? cal::_ymd(*shownEndDate()).toStdString() : std::string();
    m["allDay"] = allDay;
    m["start"] = allDay ? std::string() : start.toStdString();
    m["end"] = allDay ? std::string() : end.toStdString();
    m["location"] = location.trimmed().toStdString();
    m["notes"] = notes.toStdString();
    m["color"] = color.toStdString();
    m["scope"] = scope.toStdString();
    // The model keeps its calendar, people and department while the user switches scope or
    // audience, so the choices survive switching back; the tests here and below hold back those
    // that are not in effect.
    m["calendarId"] = scope == QLatin1String("revave") ? calendarId : qint64(0);
    m["audience"] = audience.toStdString();
    Json ids = Json::array();
    if (audience == QLatin1String("people"))
        for (qint64 id : people) ids.push_back(id);
    m["userIds"] = ids;
    m["departmentId"] = audience == QLatin1String("department") ? departmentId : qint64(0);
    return m;
}

// ---- the page

EventEditor::EventEditor(std::optional<cal::Ev> event, QDate day, Json audiences, QWidget *parent)
    : KitPage(QStringLiteral("ormail-ev-editor"), QString(), parent), api_(AppState::I()), m_(std::move(event), day, audiences) {}

// The widgets are created here and not in the constructor, so none of them exists before this
// runs; sync() does nothing until build() has set built_.
void EventEditor::localise(const L &l) {
    setTitle(l.t(m_.event() ? "cal_edit_event" : "cal_new_event"));
    build(l);
}

// Each text field and the all-day box get their value before their signal is connected, so
// building the page does not write back into the model.
void EventEditor::build(const L &l) {
    const QTokens &t = QTokens::of(this);
    QPointer<EventEditor> self(this);
    saveBar_ = new QPushButton(l.t("save"));
    saveBar_->setObjectName(QStringLiteral("ormail-ev-save-bar"));
    saveBar_->setProperty("ormailRole", QStringLiteral("text"));
    saveBar_->setCursor(Qt::PointingHandCursor);
    // This button and the one at the foot of the page start the same coroutine, whose saving flag
    // turns a second click away.
    connect(saveBar_, &QPushButton::clicked, this, [self] { if (self) framework::detach(self->_save(), QStringLiteral("mail event save")); });
    addBarAction(saveBar_);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(6);
    scroll->setWidget(inner);
    body()->addWidget(scroll, 1);

    column->addWidget(caption(l.t("cal_ev_title"), t));
    title_ = new QLineEdit(m_.title);
    title_->setObjectName(QStringLiteral("ormail-ev-title"));
    title_->setPlaceholderText(l.t("cal_ev_title_ph"));
    connect(title_, &QLineEdit::textChanged, this, [this](const QString &text) { m_.title = text; });
    column->addWidget(title_);

    visibility_ = new QWidget;
    auto *visColumn = new QVBoxLayout(visibility_);
    visColumn->setContentsMargins(0, 0, 0, 0);
    visColumn->setSpacing(6);
    visColumn->addWidget(caption(l.t("cal_visibility"), t));
    scope_ = new QComboBox;
    scope_->setObjectName(QStringLiteral("ormail-ev-scope"));
    scope_->addItem(l.t("cal_personal_only"), QStringLiteral("personal"));
    scope_->addItem(l.t("cal_shared_agenda"), QStringLiteral("revave"));
    // activated fires on a user's choice and not on setCurrentIndex(), so sync() can set the index
    // without coming back here.
    connect(scope_, &QComboBox::activated, this, [this](int i) {
        m_.setScope(scope_->itemData(i).toString());
        sync();
    });
    visColumn->addWidget(scope_);
    revave_ = new QFrame;
    revave_->setObjectName(QStringLiteral("ormail-ev-revave"));
    // The selector names the frame, which keeps the border off the widgets inside it.
    revave_->setStyleSheet(QStringLiteral("QFrame#ormail-ev-revave { border: 1px solid %1; border-radius: 12px; }").arg(cssColor(t.line)));
    revaveColumn_ = new QVBoxLayout(revave_);
    revaveColumn_->setContentsMargins(12, 8, 12, 12);
    revaveColumn_->setSpacing(6);
    visColumn->addWidget(revave_);
    column->addWidget(visibility_);

    column->addWidget(caption(l.t("cal_ev_date"), t));
    date_ = tapField(QStringLiteral("ormail-ev-date"), QStringLiteral("calendar"), t);
    connect(date_, &QPushButton::clicked, this, [self] { if (self) framework::detach(self->_pickDate(), QStringLiteral("mail event date")); });
    column->addWidget(date_);
    column->addWidget(caption(l.t("cal_ev_end_date"), t));
    auto *endRow = new QHBoxLayout;
    endDate_ = tapField(QStringLiteral("ormail-ev-end-date"), QStringLiteral("calendar"), t);
    connect(endDate_, &QPushButton::clicked, this, [self] { if (self) framework::detach(self->_pickEndDate(), QStringLiteral("mail event end date")); });
    endRow->addWidget(endDate_, 1);
    endClear_ = new QIconButton(QStringLiteral("x"), [this] {
        m_.endDate.reset();
        sync();
    }, l.t("cancel"));
    endClear_->setObjectName(QStringLiteral("ormail-ev-end-clear"));
    endRow->addWidget(endClear_);
    column->addLayout(endRow);

    allDay_ = new QCheckBox(l.t("cal_allday"));
    allDay_->setObjectName(QStringLiteral("ormail-ev-allday"));
    allDay_->setChecked(m_.allDay);
    connect(allDay_, &QCheckBox::toggled, this, [this](bool on) {
        m_.setAllDay(on);
        sync();
    });
    column->addWidget(allDay_);
    times_ = new QWidget;
    auto *timesRow = new QHBoxLayout(times_);
    timesRow->setContentsMargins(0, 0, 0, 0);
    timesRow->setSpacing(12);
    // The first pass makes the start field and the second the end field. isEnd is captured by
    // value, so each click handler keeps its own side.
    for (const bool isEnd : {false, true}) {
        auto *box = new QVBoxLayout;
        box->addWidget(caption(l.t(isEnd ? "cal_ev_end" : "cal_ev_start"), t));
        QPushButton *field = tapField(QString::fromLatin1(isEnd ? "ormail-ev-end" : "ormail-ev-start"), QStringLiteral("clock"), t);
        connect(field, &QPushButton::clicked, this, [self, isEnd] { if (self) framework::detach(self->_pickTime(isEnd), QStringLiteral("mail event time")); });
        (isEnd ? end_ : start_) = field;
        box->addWidget(field);
        timesRow->addLayout(box, 1);
    }
    column->addWidget(times_);

    column->addWidget(caption(l.t("cal_ev_location"), t));
    location_ = new QLineEdit(m_.location);
    location_->setObjectName(QStringLiteral("ormail-ev-location"));
    location_->setPlaceholderText(l.t("cal_ev_loc_ph"));
    connect(location_, &QLineEdit::textChanged, this, [this](const QString &text) { m_.location = text; });
    column->addWidget(location_);

    column->addWidget(caption(l.t("cal_ev_color"), t));
    auto *swatchBox = new QWidget;
    auto *flow = new framework::FlowLayout(swatchBox, 10);
    const QStringList &colours = EventEditorModel::swatches();
    for (int i = 0; i < colours.size(); ++i) {
        auto *swatch = new EditorSwatch(QColor(colours[i]), QColor(colours[i]).darker(130));
        swatch->setObjectName(QStringLiteral("ormail-ev-swatch-%1").arg(i));
        const QString colour = colours[i];
        connect(swatch, &QPushButton::clicked, this, [this, colour] {
            m_.color = colour;
            sync();
        });
        flow->addWidget(swatch);
        // sync() pairs this list with the palette by index, so the swatches must be added in
        // palette order.
        swatches_.push_back(swatch);
    }
    column->addWidget(swatchBox);

    column->addWidget(caption(l.t("cal_ev_notes"), t));
    notes_ = new QPlainTextEdit(m_.notes);
    notes_->setObjectName(QStringLiteral("ormail-ev-notes"));
    // The field is between three and six text lines high plus 16 pixels: a line spacing of 20
    // gives 76 to 136.
    const int line = notes_->fontMetrics().lineSpacing();
    notes_->setMinimumHeight(line * 3 + 16);
    notes_->setMaximumHeight(line * 6 + 16);
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { m_.notes = notes_->toPlainText(); });
    column->addWidget(notes_);

    save_ = new QPushButton(l.t("save"));
    save_->setObjectName(QStringLiteral("ormail-ev-save"));
    save_->setProperty("ormailRole", QStringLiteral("elevated"));
    save_->setFixedHeight(44);
    // The theme's raised style pads its minimum height past this button's own height.
    save_->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; max-height: 44px; padding: 0px 22px; }"));
    save_->setCursor(Qt::PointingHandCursor);
    connect(save_, &QPushButton::clicked, this, [self] { if (self) framework::detach(self->_save(), QStringLiteral("mail event save")); });
    column->addSpacing(10);
    column->addWidget(save_);
    // A new event has nothing to delete, so the button is made only when editing, and sync() tests
    // the pointer before using it.
    if (m_.event()) {
        const QColor danger = QColor::fromRgba(kDanger);
        delete_ = new QPushButton(l.t("act_trash"));
        delete_->setObjectName(QStringLiteral("ormail-ev-delete"));
        delete_->setProperty("ormailRole", QStringLiteral("text"));
        delete_->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("trash"), 16, danger))));
        delete_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(danger)));
        delete_->setCursor(Qt::PointingHandCursor);
        connect(delete_, &QPushButton::clicked, this, [self] { if (self) framework::detach(self->_delete(), QStringLiteral("mail event delete")); });
        column->addWidget(delete_, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    // Set only once the widgets exist, as sync() touches them, and before the call to sync(),
    // which would otherwise return at once.
    built_ = true;
    rebuildRevaveBox();
    sync();
}

// Empties the frame and fills it again from the model, so it can be called after any change to
// scope, audience or people.
void EventEditor::rebuildRevaveBox() {
    // takeAt() hands the layout item to the caller, who must delete it, but the item does not own
    // its widget. The widget goes through deleteLater() so that it is not destroyed while events
    // for it are still being handled.
    while (QLayoutItem *item = revaveColumn_->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    // Returning with an empty column matters: sync() reads the column's count to tell whether the
    // box is currently built.
    if (!m_.showsRevaveBox()) return;
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const CalendarAudiences &a = m_.audiences();
    revaveColumn_->addWidget(caption(l.t("cal_agenda"), t));
    auto *agenda = new QComboBox;
    agenda->setObjectName(QStringLiteral("ormail-ev-agenda"));
    for (const auto &c : m_.writable()) agenda->addItem(c.name, c.id);
    // findData() gives -1 for an id that is not listed, and max() turns that into the first entry.
    agenda->setCurrentIndex(std::max(0, agenda->findData(m_.calendarId)));
    connect(agenda, &QComboBox::activated, this, [this, agenda](int i) { m_.setCalendarId(agenda->itemData(i).toLongLong()); });
    revaveColumn_->addWidget(agenda);

    revaveColumn_->addWidget(caption(l.t("cal_invite_people"), t));
    auto *audience = new QComboBox;
    audience->setObjectName(QStringLiteral("ormail-ev-audience"));
    audience->addItem(l.t("cal_no_extra_people"), QStringLiteral("everyone"));
    audience->addItem(l.t("cal_chosen_people"), QStringLiteral("people"));
    audience->addItem(l.t("cal_department"), QStringLiteral("department"));
    audience->setCurrentIndex(std::max(0, audience->findData(m_.audience)));
    connect(audience, &QComboBox::activated, this, [this, audience](int i) {
        m_.setAudience(audience->itemData(i).toString());
        // The rebuild removes the very box that sent this signal, so it is queued to run after the
        // handler has returned. With the page as context, Qt drops the call if the page is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this] { rebuildRevaveBox(); }, Qt::QueuedConnection);
    });
    revaveColumn_->addWidget(audience);

    if (m_.audience == QLatin1String("people") && !a.people.empty()) {
        auto *chips = new QWidget;
        auto *flow = new framework::FlowLayout(chips, 8);
        for (const auto &person : a.people) {
            // An invited person who is missing from the audience list gets no chip, but the id
            // stays in the model and is still saved.
            const bool chosen = std::find(m_.people.begin(), m_.people.end(), person.id) != m_.people.end();
            const qint64 id = person.id;
            // The chosen state is passed in when the chip is made; after a toggle, the queued
            // rebuild makes the chips anew with the current state.
            auto *chip = new QChip(person.name, {}, [this, id] {
                m_.togglePerson(id);
                QMetaObject::invokeMethod(this, [this] { rebuildRevaveBox(); }, Qt::QueuedConnection);
            }, chosen);
            chip->setObjectName(QStringLiteral("ormail-ev-person-%1").arg(id));
            flow->addWidget(chip);
        }
        revaveColumn_->addWidget(chips);
    }
    if (m_.showsDepartments()) {
        auto *department = new QComboBox;
        department->setObjectName(QStringLiteral("ormail-ev-department"));
        for (const auto &d : a.departments) department->addItem(d.name, d.id);
        department->setCurrentIndex(std::max(0, department->findData(m_.departmentId)));
        connect(department, &QComboBox::activated, this,
                [this, department](int i) { m_.setDepartmentId(department->itemData(i).toLongLong()); });
        revaveColumn_->addWidget(department);
    }
    auto *hint = new QLabel(l.t("cal_linked_hint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(cssColor(t.muted)));
    revaveColumn_->addWidget(hint);
    if (!a.manageUrl.isEmpty()) {
        auto *manage = new QPushButton(l.t("cal_manage_agendas"));
        manage->setObjectName(QStringLiteral("ormail-ev-manage"));
        manage->setProperty("ormailRole", QStringLiteral("text"));
        manage->setCursor(Qt::PointingHandCursor);
        // The handler keeps its own copy of the address, since the reference it was read through
        // ends with this call.
        const QString address = a.manageUrl;
        connect(manage, &QPushButton::clicked, this, [address] { framework::detach(openCalendarLink(address), QStringLiteral("mail calendar link")); });
        revaveColumn_->addWidget(manage, 0, Qt::AlignLeft);
    }
}

// Brings the widgets in line with the model and may be called after any change to it. The title,
// location and notes fields are left alone, so text being typed and its cursor are not disturbed.
void EventEditor::sync() {
    if (!built_) return;
    const L l = L::of(this);
    visibility_->setVisible(m_.showsVisibility());
    scope_->setCurrentIndex(m_.scope == QLatin1String("revave") ? 1 : 0);
    const bool boxShown = m_.showsRevaveBox();
    // Rebuilds only when the box has to appear or disappear; a box that stays shown keeps its
    // widgets, and one that stays hidden stays empty.
    if (boxShown != (revaveColumn_->count() > 0)) rebuildRevaveBox();
    revave_->setVisible(boxShown);
    date_->setText(cal::_fmt(l, m_.date, QStringLiteral("EEE, d MMM y")));
    const std::optional<QDate> shownEnd = m_.shownEndDate();
    endDate_->setText(shownEnd ? cal::_fmt(l, *shownEnd, QStringLiteral("EEE, d MMM y")) : QStringLiteral("—"));
    // Follows the stored end date rather than the shown one: an end on or before the start shows a
    // dash, yet can still be cleared.
    endClear_->setVisible(m_.endDate.has_value());
    {
        // toggled also fires on a change made by code, so without the blocker the handler would
        // run setAllDay() and sync() again from in here.
        const QSignalBlocker block(allDay_);
        allDay_->setChecked(m_.allDay);
    }
    times_->setVisible(!m_.allDay);
    start_->setText(m_.start.isEmpty() ? QStringLiteral("--:--") : m_.start);
    end_->setText(m_.end.isEmpty() ? QStringLiteral("--:--") : m_.end);
    for (int i = 0; i < int(swatches_.size()); ++i) swatches_[size_t(i)]->setChecked(EventEditorModel::swatches()[i] == m_.color);
    for (QPushButton *b : {saveBar_, save_, delete_})
        if (b) b->setEnabled(!m_.saving);
}

QCoro::Task<void> EventEditor::_pickDate() {
    QPointer<EventEditor> self(this);
    const EventEditorModel::Range r = m_.dateRange();
    auto picking = pickDate(this, r.initial, r.first, r.last);
    const std::optional<QDate> picked = co_await std::move(picking);
    // The page is tested before any member is touched, and an empty result leaves the model as it
    // was. The stored end date is not adjusted here; shownEndDate() ignores it if the new date has
    // reached it.
    if (!self || !picked) co_return;
    m_.date = *picked;
    sync();
}

QCoro::Task<void> EventEditor::_pickEndDate() {
    QPointer<EventEditor> self(this);
    const EventEditorModel::Range r = m_.endDateRange();
    auto picking = pickDate(this, r.initial, r.first, r.last);
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    // Picking the start date itself is stored but counts as a single day, because shownEndDate()
    // asks for a later one.
    m_.endDate = *picked;
    sync();
}

QCoro::Task<void> EventEditor::_pickTime(bool isEnd) {
    QPointer<EventEditor> self(this);
    auto picking = pickTime(this, m_.pickerStart(isEnd));
    const std::optional<QTime> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    // Picking a start can also move the end, so both fields are refreshed afterwards.
    if (isEnd) m_.pickEnd(*picked);
    else m_.pickStart(*picked);
    sync();
}

QCoro::Task<void> EventEditor::_save() {
    QPointer<EventEditor> self(this);
    const L l = L::of(this);
    // Nothing is awaited between this test and setting the flag, so two clicks in a row cannot
    // both get past it.
    if (m_.saving) co_return;
    if (m_.title.trimmed().isEmpty()) {
        toast(this, l.t("cal_ev_need_title"), {}, true);
        co_return;
    }
    m_.saving = true;
    sync();
    // The map is taken before the wait, so text typed while the request runs is not part of it.
    const Json map = m_.saveMap();
    try {
        auto saving = api_.saveEvent(map);
        co_await std::move(saving);
        if (!self) co_return;
        AppState::I().bump();
        toast(this, l.t("cal_ev_saved"));
        close(true);
    } catch (...) {
        if (!self) co_return;
        // Only a failure lowers the flag, which enables the buttons for another try with the
        // fields as they are. After a success it stays set while the page closes, so the event
        // cannot be sent twice.
        m_.saving = false;
        sync();
        toast(this, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
    }
}

QCoro::Task<void> EventEditor::_delete() {
    QPointer<EventEditor> self(this);
    if (!m_.event()) co_return;
    const L l = L::of(this);
    auto asking = confirm(this, l.t("cal_ev_del_t"), l.t("cal_ev_del_m"), l.t("act_trash"), true);
    const bool confirmed = co_await std::move(asking);
    // Nothing is sent unless the user confirmed and the page still exists, as the event's id is
    // read from the page's model.
    if (!self || !confirmed) co_return;
    try {
        auto deleting = api_.deleteEvent(m_.event()->event.id);
        co_await std::move(deleting);
        if (!self) co_return;
        AppState::I().bump();
        toast(this, l.t("cal_ev_deleted"));
        close(true);
    } catch (...) {
        if (!self) co_return;
        // The page stays open after a failed delete, with the model unchanged.
        toast(this, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
    }
}

} // namespace ormail_kit
