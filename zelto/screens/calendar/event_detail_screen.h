#pragma once
// One event of the work calendar, read from the engine's calendar events
// list and following its changes: title and kind, when and where, the
// people, the description and a link to the event's page. An event the list
// does not hold makes one reload of the engine's calendar; still missing, the
// page says so.
//
// Children for widget tests: "event-detail-app-bar" (QAppBar),
// "event-detail-title", "event-detail-type" / "event-detail-mine" (Pill),
// "event-detail-date", "event-detail-time", "event-detail-location"
// (InfoRow), "event-detail-people", "event-detail-assignee",
// "event-detail-creator" (PersonRow), "event-detail-description",
// "event-detail-link", "event-detail-spinner", "event-detail-missing".

#include "zelto/core/models/calendar_event.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zelto {

// "10:00 - 11:00" from the time text and the end time ("TBD" without a time).
QString eventTimeText(const CalendarEvent &event);
// The site address, else the first address in the description.
std::optional<QString> eventLink(const CalendarEvent &event);

class EventDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit EventDetailScreen(QString eventId, QWidget *parent = nullptr);
    // Pushes the screen for `eventId`; completes when it closed.
    static QCoro::Task<void> open(QWidget *context, QString eventId);

    bool loading() const { return loading_; }
    const QString &eventId() const { return eventId_; }

private:
    QCoro::Task<void> reloadOnce();
    void rebuild();
    QWidget *content(const CalendarEvent &event);
    QWidget *notFound();

    QString eventId_;
    bool loading_ = false;
    QVBoxLayout *body_ = nullptr;
    QWidget *page_ = nullptr;
};

} // namespace zelto
