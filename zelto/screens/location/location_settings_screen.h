#pragma once
// The user's own connection-location page: the server's policy and the
// switch (personal policy), the last record on a map, the user's history,
// and, for those allowed, the team's locations, as settings tabs.
//
// Children for widget tests: "loc-settings-spinner", "loc-settings-error",
// "loc-company", "loc-switch", "loc-settings-message", "loc-last-line",
// "status-map", "loc-last-empty", "app-bar", and those of the tab layout.

#include "zelto/core/models/json_read.h"
#include "zelto/widgets/location_history.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QVBoxLayout;

namespace orvane_settings {
class OrvaneSettingsTabs;
}

namespace zelto {


class LocationSettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;

    // `initialTab`: "status", "history" or "team"; none shows the first tab.
    explicit LocationSettingsScreen(std::optional<QString> initialTab = std::nullopt, QWidget *parent = nullptr);

    QCoro::Task<void> _load();
    QCoro::Task<void> _toggle(bool on);
    QCoro::Task<void> _deleteAll();

    const std::optional<Json> &prefs() const { return prefs_; }
    bool busy() const { return busy_; }
    QString message() const { return message_; }
    orvane_settings::OrvaneSettingsTabs *tabs() const { return tabs_; }
    LocationHistoryView *history() const { return history_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void rebuildStatus();
    QWidget *_statusMain();
    QWidget *lastRecordCard();

    std::optional<QString> initialTab_;
    std::optional<Json> prefs_;
    bool busy_ = false;
    QString message_;
    bool tabsWithTeam_ = false;
    int statusWidth_ = -1;

    QVBoxLayout *column_ = nullptr;
    QWidget *body_ = nullptr;
    orvane_settings::OrvaneSettingsTabs *tabs_ = nullptr;
    QPointer<QWidget> statusHost_;
    QPointer<LocationHistoryView> history_;
};

} // namespace zelto
