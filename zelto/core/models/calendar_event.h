#pragma once
// A work-calendar event as the engine keeps it; dates and times stay the
// server's texts.

#include "zelto/core/models/json_read.h"

#include <QString>

#include <optional>

namespace zelto {

struct CalendarEvent {
    QString id;
    QString title;
    QString description;
    // The day of the event (year-month-day as the server wrote it).
    QString dateKey;
    QString time;
    QString siteUrl;
    QString assignedUserName;
    QString endTime;
    QString location;
    QString typeLabel;
    bool isMine = false;
    std::optional<qint64> assignedUserId;
    std::optional<qint64> createdByUserId;

    static CalendarEvent fromJson(const Json &m, qint64 index = 0);
    Json toJson() const;
};

} // namespace zelto
