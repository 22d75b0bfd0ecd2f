/*
 * Draws the page of one calendar event, which it looks up by id in the list held by ChatController
 * for each redraw instead of keeping its own copy. The constructor builds the fixed frame of app
 * bar and scroll area and then listens to that list; a change leads to rebuild, which swaps the
 * page for either the event's cards or the not-found view. If the id is missing at the start, one
 * reload runs in the background, and loading_ makes the not-found view show a spinner until it
 * ends. Success and failure of that reload end in the same redraw.
 */
#include "zelto/screens/calendar/event_detail_screen.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/calendar/add_event_sheet.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kEventGlyphPin = 0xe111, kEventGlyphExternal = 0xe0b9, kEventGlyphMissing = 0xe2be;
// Dark is for real values, grey for the placeholder texts shown when a date or time is missing.
const QColor kEventDark(0x1E, 0x29, 0x3B), kEventGrey(0x94, 0xA3, 0xB8);

QString eventText(const char *key) { return s(QString::fromLatin1(key)); }

// Returns a copy, so the page being built does not depend on the list staying unchanged. If an id
// occurs twice, the first event wins.
std::optional<CalendarEvent> findEvent(const QString &id) {
    for (const CalendarEvent &e : ChatController::I().events.value())
        if (e.id == id) return e;
    return std::nullopt;
}

} // namespace

// The end is added only when the start text is not already a span: "09:00" with end "10:00" gives
// "09:00 - 10:00", while "09:00-10:00" is kept as it is. An empty start is replaced by the
// to-be-defined text.
QString eventTimeText(const CalendarEvent &event) {
    QString out = event.time.isEmpty() ? eventText("event_time_tbd") : event.time;
    if (!event.endTime.isEmpty() && !event.time.contains(QLatin1Char('-'))) out += QStringLiteral(" - ") + event.endTime;
    return out;
}

// An explicit site address goes before one found in the description. An empty result means the
// page has no link button.
std::optional<QString> eventLink(const CalendarEvent &event) {
    if (!event.siteUrl.isEmpty()) return event.siteUrl;
    return extractFirstUrl(event.description);
}

EventDetailScreen::EventDetailScreen(QString eventId, QWidget *parent) : QWidget(parent), eventId_(std::move(eventId)) {
    setObjectName(QStringLiteral("event-detail"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#event-detail { background: #F8FAFC; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *bar = new QAppBar(eventText("event_detail_title"));
    bar->setObjectName(QStringLiteral("event-detail-app-bar"));
    root->addWidget(bar);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("event-detail-body"));
    host->setStyleSheet(QStringLiteral("#event-detail-body { background: #F8FAFC; }"));
    // Must be set before the listener and the reload below, since rebuild adds its page to this
    // layout.
    body_ = new QVBoxLayout(host);
    body_->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(host);
    root->addWidget(scroll, 1);

    // Covers edits as well as removal: when the event leaves the list, the open page turns into
    // the not-found view.
    ChatController::I().events.listen(this, [this](const QList<CalendarEvent> &) { rebuild(); });
    if (!findEvent(eventId_)) {
        // Set before the reload starts, because a coroutine may run some way, or even to its end,
        // inside this call and clears the flag itself. Setting it afterwards could leave the
        // spinner up for good.
        loading_ = true;
        framework::detach(reloadOnce(), QStringLiteral("event detail reload"));
    }
    rebuild();
}

QCoro::Task<void> EventDetailScreen::open(QWidget *context, QString eventId) {
    // The id is copied into the screen, not moved, because the same string also forms the route
    // name in this expression, and the order in which arguments are evaluated is not fixed.
    auto pushed = Nav::push(context, new EventDetailScreen(eventId), QStringLiteral("event/") + eventId);
    co_await std::move(pushed);
}

QCoro::Task<void> EventDetailScreen::reloadOnce() {
    // Taken before the first suspension, since the user can leave the page while the reload is
    // under way.
    QPointer<EventDetailScreen> self(this);
    try {
        auto reload = ChatController::I().refreshCalendar();
        co_await std::move(reload);
    } catch (...) {
        // The not-found view tells the user to sync again.
    }
    if (!self) co_return;
    self->loading_ = false;
    // Needed even when the reload brought no change to the list, because this redraw is what
    // replaces the spinner with the final view.
    self->rebuild();
}

// Page swap used by the constructor, the listener and the reload. Nothing in the old page is
// reused, so state kept in its widgets, such as a text selection, is lost.
void EventDetailScreen::rebuild() {
    if (page_) {
        page_->hide();
        // Leaving the parent also takes the page out of body_, so the layout holds one page at a
        // time. The widget itself lives on until the event loop deletes it.
        page_->setParent(nullptr);
        page_->deleteLater();
    }
    const std::optional<CalendarEvent> event = findEvent(eventId_);
    page_ = event ? content(*event) : notFound();
    body_->addWidget(page_);
}

// Builds the cards from top to bottom and leaves out parts that have no data. `event` belongs to
// the caller and is valid only during this call, so a handler that runs later must copy what it
// needs.
QWidget *EventDetailScreen::content(const CalendarEvent &event) {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QHash<qint64, ChatUser> users = usersById();
    const bool mine = eventIsMine(event);
    const std::optional<QString> link = eventLink(event);

    auto *title = new QLabel(event.title);
    title->setObjectName(QStringLiteral("event-detail-title"));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: 700; color: #0F172A;"));
    QList<QWidget *> head{title};
    // The row of pills is created only if it will hold at least one; an empty one would still take
    // up space in the card.
    if (!event.typeLabel.isEmpty() || mine) {
        auto *pills = new QWidget;
        auto *row = new QHBoxLayout(pills);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        if (!event.typeLabel.isEmpty()) {
            // Raises the first letter and leaves the rest, so "site visit" becomes "Site visit". A
            // label of one character is used unchanged.
            const QString label = event.typeLabel.size() > 1 ? event.typeLabel.left(1).toUpper() + event.typeLabel.mid(1) : event.typeLabel;
            auto *type = new Pill(label, QColor(0x0A, 0x58, 0xCA), QColor(0xEF, 0xF6, 0xFF));
            type->setObjectName(QStringLiteral("event-detail-type"));
            row->addWidget(type);
        }
        if (mine) {
            auto *me = new Pill(eventText("event_label_my_event"), QColor(0x47, 0x55, 0x69), QColor(0xF1, 0xF5, 0xF9));
            me->setObjectName(QStringLiteral("event-detail-mine"));
            row->addWidget(me);
        }
        row->addStretch(1);
        head << pills;
    }
    column->addWidget(new DetailCard(head));

    auto *date = new InfoRow(task_glyphs::kCalendar, eventText("event_label_date"),
                             event.dateKey.isEmpty() ? eventText("event_no_date") : formatEventDate(event.dateKey),
                             event.dateKey.isEmpty() ? kEventGrey : kEventDark);
    date->setObjectName(QStringLiteral("event-detail-date"));
    auto *time = new InfoRow(task_glyphs::kClock, eventText("event_label_time"), eventTimeText(event),
                             event.time.isEmpty() ? kEventGrey : kEventDark);
    time->setObjectName(QStringLiteral("event-detail-time"));
    QList<QWidget *> when{date, time};
    if (!event.location.isEmpty()) {
        auto *place = new InfoRow(kEventGlyphPin, eventText("event_label_location"), event.location, kEventDark);
        place->setObjectName(QStringLiteral("event-detail-location"));
        when << place;
    }
    column->addWidget(new DetailCard(when, eventText("event_section_when")));

    // One known fact about people is enough for the card. With only a creator, the row of the
    // responsible person is still drawn, with no user and an empty name.
    if (event.assignedUserId || !event.assignedUserName.isEmpty() || event.createdByUserId) {
        std::optional<ChatUser> assignee;
        // An id that is not among the known users leaves the assignee empty; the name stored on
        // the event is passed along in either case.
        if (event.assignedUserId && users.contains(*event.assignedUserId)) assignee = users.value(*event.assignedUserId);
        auto *who = new PersonRow(eventText("task_label_responsible"), assignee, event.assignedUserName);
        who->setObjectName(QStringLiteral("event-detail-assignee"));
        QList<QWidget *> people{who};
        if (event.createdByUserId) {
            // The creator has no stored name to fall back on, so an unknown id gives a row without
            // a user.
            std::optional<ChatUser> creator;
            if (users.contains(*event.createdByUserId)) creator = users.value(*event.createdByUserId);
            auto *by = new PersonRow(eventText("task_label_created_by"), creator);
            by->setObjectName(QStringLiteral("event-detail-creator"));
            people << by;
        }
        auto *card = new DetailCard(people, eventText("event_section_people"));
        card->setObjectName(QStringLiteral("event-detail-people"));
        column->addWidget(card);
    }

    // A description of nothing but spaces or line breaks counts as empty and gets the grey
    // placeholder.
    const QString text = event.description.trimmed();
    auto *description = new QLabel(text.isEmpty() ? eventText("event_no_observations") : text);
    description->setObjectName(QStringLiteral("event-detail-description"));
    description->setWordWrap(true);
    description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    description->setStyleSheet(text.isEmpty() ? QStringLiteral("color: #94A3B8;") : QStringLiteral("color: #334155;"));
    column->addWidget(new DetailCard({description}, eventText("event_section_description")));

    if (link) {
        auto *button = new QPushButton(eventText("event_view_on_site"));
        button->setObjectName(QStringLiteral("event-detail-link"));
        button->setIcon(lucideIcon(kEventGlyphExternal, QColor(0x25, 0x63, 0xEB), 16));
        button->setMinimumHeight(38);
        button->setStyleSheet(QStringLiteral("QPushButton { background: #EFF6FF; color: #2563EB; border: none; border-radius: 10px; font-weight: 700; }"));
        // Copied by value because `link` ends with this method while the button stays on the page.
        const QString address = *link;
        // The button is its own context and the handler does not touch the screen, so a rebuild
        // that deletes the button also ends the connection.
        connect(button, &QPushButton::clicked, button, [address] { framework::detach(Nav::openExternal(address), QStringLiteral("event link")); });
        column->addWidget(button);
    }
    column->addStretch(1);
    return page;
}

// Serves two states: a spinner while the first reload runs, and the final message with its hint
// afterwards. The object name "event-detail-missing" is set only in the second, so the two can be
// told apart.
QWidget *EventDetailScreen::notFound() {
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    if (loading_) {
        auto *spinner = new Spinner(20, QColor(0x0D, 0x6E, 0xFD));
        spinner->setObjectName(QStringLiteral("event-detail-spinner"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        page->setObjectName(QStringLiteral("event-detail-missing"));
        auto *icon = new QLabel;
        icon->setPixmap(lucideIcon(kEventGlyphMissing, QColor(0xCB, 0xD5, 0xE1), 28).pixmap(28, 28));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new QLabel(eventText("event_not_found"));
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(QStringLiteral("font-weight: 700; color: #334155;"));
        column->addWidget(title);
        auto *hint = new QLabel(eventText("event_not_found_hint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: #64748B;"));
        column->addWidget(hint);
    }
    // Together with the stretch at the top, this centres the content vertically.
    column->addStretch(1);
    return page;
}

} // namespace zelto
