#pragma once
// What the announcements screen shows, without the window: the page of
// "api/mobile/revave/v1/announcements_page.php" (the stored copy first, then
// the fresh one), the read, scope and search filters, and marking one
// announcement read. Each load carries a number: the stored copy and the
// answer of a load that a newer one overtook are dropped. A mark-read answer
// that says "ok": false leaves the announcement unread.

#include "zelto/core/models/json_read.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>

#include <exception>
#include <optional>

namespace zelto {

class AnnouncementsState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSearchDelay{400};
    static inline const QString kPath = QStringLiteral("api/mobile/revave/v1/announcements_page.php");

    explicit AnnouncementsState(QObject *parent = nullptr);

    QCoro::Task<void> load();
    // Marks the announcement read unless it is, or a request for it is in flight.
    QCoro::Task<void> markRead(qint64 id);

    // ui_lang, read (once chosen, even empty), scope (non-empty), q (trimmed, non-empty).
    Json query() const;
    void setRead(const QString &value);
    // The chosen scope, or empty for all.
    void setScope(const QString &value);
    // The search field's text: committed and loaded kSearchDelay after the last change.
    void setSearchText(const QString &text);

    const std::optional<Json> &data() const { return data_; }
    const std::exception_ptr &error() const { return error_; }
    QList<Json> items() const;
    const Json &labels() const;
    // The read chip's value that shows selected.
    QString selectedRead() const;
    const QString &scope() const { return scope_; }
    const QSet<qint64> &marking() const { return marking_; }
    // The item of `id` in the page shown, or none.
    std::optional<Json> item(qint64 id) const;

signals:
    void changed();

private:
    Json *findItem(qint64 id);

    std::optional<Json> data_;
    std::exception_ptr error_;
    std::optional<QString> read_;
    QString scope_, search_, pending_;
    QSet<qint64> marking_;
    quint64 loadNo_ = 0;
    framework::Timer debounce_;
};

} // namespace zelto
