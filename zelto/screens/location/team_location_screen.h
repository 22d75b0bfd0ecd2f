#pragma once
// Where the team was last seen: the people the chat server lists for the
// signed-in administrator, each with a status line, their live positions on
// a map, a refresh every 60 s, and the company's two connection-location
// rules (interval, retention). A tap on a person opens their location page.
//
// Children for widget tests: "team-map", "team-person-<user id>",
// "team-status-<user id>", "team-interval", "team-retention", "team-save",
// "team-message", "team-empty", "team-spinner", "app-bar".

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/map_scene.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace zelto {

class ZeltoMap;

// Gives a location page's title bar its white ground.
void locationWhiteBar(QWidget *bar);

class TeamLocationScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;
    static constexpr framework::Duration kRefresh{60000};

    // `embedded`: shown inside another screen, without a header of its own.
    // An empty label gives the title "Last seen".
    TeamLocationScreen(bool embedded, const QString &label, QWidget *parent = nullptr);
    ~TeamLocationScreen() override;
    bool embedded() const { return embedded_; }

    // Loads the people; only the newest load's reply is applied.
    QCoro::Task<void> _load();
    // Saves the two rules from the fields.
    QCoro::Task<void> _save();

    // The person readings, against `now`.
    static bool _isStale(const Json &person, const QDateTime &now);
    static Json _liveDevices(const Json &person, const QDateTime &now);
    static QString statusLine(const Json &person, const QDateTime &now);
    static QList<MapPin> _pins(const Json &people, const QDateTime &now);

    const std::optional<Json> &people() const { return people_; }
    QString message() const { return message_; }
    QLineEdit *intervalField() const { return interval_; }
    QLineEdit *retentionField() const { return retention_; }

    // The person's own page: the last precise position over their history.
    class UserLocationScreen;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // What the layout depends on: loaded, wide, anybody listed, any pin.
    struct Shape {
        bool loaded = false, wide = false, anyone = false, pins = false;
        bool operator==(const Shape &) const = default;
    };
    Shape shape(const QList<MapPin> &pins) const;
    void rebuild();
    // A later load: the people and the pins only, when the layout stays.
    void refreshPeople();
    // The person rows, the grid of person cards or the empty text.
    QWidget *peopleWidget(const Shape &shape);
    QString caption() const;
    QWidget *person(const Json &person, bool card);
    QWidget *rules();
    void openUser(qint64 userId, const QString &name);

    bool embedded_;
    QString label_;
    std::optional<Json> people_;
    QString message_;
    int loadTag_ = 0;
    int appliedTag_ = 0;
    int lastWidth_ = -1;
    framework::Timer refresh_;
    QLineEdit *interval_ = nullptr;
    QLineEdit *retention_ = nullptr;
    QWidget *rulesCard_ = nullptr;
    ZeltoMap *map_ = nullptr;
    QWidget *body_ = nullptr;
    QWidget *peopleBox_ = nullptr;
    QLabel *caption_ = nullptr;
    Shape shownShape_;
    QVBoxLayout *frame_ = nullptr;
};

class LocationHistoryView;

class TeamLocationScreen::UserLocationScreen : public QWidget {
    Q_OBJECT
public:
    UserLocationScreen(qint64 userId, const QString &name, QWidget *parent = nullptr);
    bool hasLastMap() const { return last_.has_value(); }
    LocationHistoryView *history() const { return history_; }

private:
    QCoro::Task<void> loadLast();

    qint64 userId_;
    QString name_;
    std::optional<Json> last_;
    QVBoxLayout *column_ = nullptr;
    LocationHistoryView *history_ = nullptr;
};

} // namespace zelto
