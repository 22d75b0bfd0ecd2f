#pragma once
// The work calendar as the back office's work endpoint sends it (the
// "calendar" action): a range of items with their source groups, labels,
// open weekdays and holidays; and the back office's clock. The back office
// keeps Japan wall-clock times without a zone; revaveNow and revaveWall keep
// them as wall-clock fields in a zone-free QDateTime (spec Qt::UTC, never a
// local time, which could fall into a daylight-saving gap). Compare them
// with each other and with day keys, not with instants; parseTs turns the
// same texts into local instants.

#include "zelto/core/models/json_read.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace zelto {

// The back office's wall clock now (UTC + 9 h), to the second.
QDateTime revaveNow();
// "YYYY-MM-DD HH:MM[:SS]" (or with "T") at the start of the text, on the
// back office's wall clock; anything after it is ignored. None otherwise.
std::optional<QDateTime> revaveWall(const QString &text);

struct CalSource {
    QString type;   // the item type the group filters
    QString label;
    QColor accent;
};

class CalItem {
public:
    explicit CalItem(Json map = Json::object()) : raw_(map.is_object() ? std::move(map) : Json::object()) {}
    const Json &raw() const { return raw_; }
    QString id() const;
    QString title() const;
    QString subtitle() const;
    QString description() const;
    QString type() const;  // "calendarType", else "type", else "event"
    QString typeLabel() const;
    QString source() const;
    qint64 sourceId() const;
    QString dateKey() const;
    std::optional<QDateTime> start() const;
    std::optional<QDateTime> end() const;
    bool hasTime() const;
    bool allDay() const;
    bool closed() const;
    QString assignedName() const;
    QString location() const;
    QString webUrl() const;  // "view_url", else "site_url"
    QColor accent() const;
    QColor surface() const;
    QString statusLabel() const;
    QColor statusFg() const;
    QColor statusBg() const;

private:
    Json raw_;
};

class CalendarRange {
public:
    explicit CalendarRange(Json reply = Json::object());
    const Json &raw() const { return raw_; }
    const QList<CalItem> &items() const { return items_; }
    const QList<CalSource> &sources() const { return sources_; }
    const QHash<QString, QString> &labels() const { return labels_; }

    QString l(const QString &key, const QString &fallback) const;
    // 0 = Sunday .. 6 = Saturday in order of first appearance; Monday to Friday when none is valid.
    QList<int> openWeekdays() const;
    QMap<QString, Json> holidays() const;
    bool canCreate() const;
    QString webUrl() const;

private:
    Json raw_;
    QList<CalItem> items_;
    QList<CalSource> sources_;
    QHash<QString, QString> labels_;
};

} // namespace zelto
