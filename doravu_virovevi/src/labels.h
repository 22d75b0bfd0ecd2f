#pragma once
// The kit's own texts and date formats in Portuguese, English, Tagalog and
// Japanese, independent of the application's text tables.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace doravu_virovevi {

class QCalLabels {
public:
    // "pt", "en", "tl" or "ja".
    QString code = QStringLiteral("ja");

    // pt*, en*, tl* or fil* pick their language; every other code Japanese.
    static QCalLabels of(const QString &languageCode);
    bool ja() const { return code == QLatin1String("ja"); }

    QString today() const;
    QString prev() const;
    QString next() const;
    QString day() const;
    QString week() const;
    QString month() const;
    QString list() const;
    QString year() const;
    QString weekdays() const;
    QString workday() const;
    QString emptyMonth() const;
    QString holidayLegend() const;
    QString itemsLegend() const;
    QString allDay() const;

    QString weekdayShort(int weekday) const; // 0 Sunday ... 6 Saturday
    QString monthName(int month) const;      // 1-12
    QString firstOfMonth(QDate date) const;
    // kind "year", "week", "day", anything else a month.
    QString title(const QString &kind, QDate date, std::optional<QDate> weekStart = std::nullopt) const;
    QString time(const QDateTime &moment) const;
    QString hour(int hour) const;
    QString items(int n) const;

private:
    int column() const; // 0 pt, 1 ja, 2 en, 3 tl
    QString pick(const char *pt, const char *ja, const char *en, const char *tl) const;
    QString storedMonth(int month) const;
};

// English month and year, the second title line of the Japanese mini month.
class QCalLabelsEn {
public:
    QString month(QDate date) const;
};

} // namespace doravu_virovevi
