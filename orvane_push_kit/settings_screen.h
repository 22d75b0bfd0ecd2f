#pragma once
// The notification-preference screen: a card that tells whether this device
// can receive push, the document's intro, and one card per category with its
// push and e-mail switches (disabled with a lock when the category is locked).
// The categories, names and title come from the host's backend. A change is
// shown at once and saved; a refused save puts back that change alone (a
// change made meanwhile stays) and shows the save error in a snack bar.
//
// Children for widget tests: "push-settings-loading", "push-settings-error"
// with "push-settings-retry", "push-device-card" (or the placeholder
// "push-device-pending") with "push-device-state" and "push-device-enable",
// "push-intro", per category "push-category-<key>" holding "push-lock",
// "push-locked-reason" and the switches "push-switch-push" and
// "push-switch-email".

#include "orvane_push_kit/orvane_push_backend.h"
#include "orvane_push_kit/push.h"
#include "orvane_push_kit/texts.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace orvane_push_kit {

class OrvaneNotificationSettingsScreen : public QWidget {
    Q_OBJECT
public:
    using PermissionGetter = std::function<QCoro::Task<std::optional<PushPermissionStatus>>()>;
    using PermissionRequester = std::function<QCoro::Task<void>()>;

    // `backend` stays the host's; it must outlive the screen.
    OrvaneNotificationSettingsScreen(std::shared_ptr<OrvanePushBackend> backend, QString lang,
                                     PermissionGetter permissionGetter = {}, PermissionRequester permissionRequester = {},
                                     QWidget *parent = nullptr);

    OrvanePushTexts t() const { return OrvanePushTexts::of(lang_); }
    const std::optional<Json> &prefs() const { return _prefs; }
    bool loading() const { return _loading; }
    bool error() const { return _error; }
    bool permChecked() const { return _permChecked; }
    QString title() const;

    QCoro::Task<void> _load();
    QCoro::Task<void> _checkPerm();
    QCoro::Task<void> _enablePush();
    // Loads again, then reads the permission again (the pull to refresh).
    QCoro::Task<void> refresh();
    // Shows `value` for the category's channel at once and saves it.
    QCoro::Task<void> _toggle(QString key, QString channel, bool value);

private:
    void rebuild();
    QWidget *_deviceCard();
    QWidget *_categoryCard(const Json &category);

    std::shared_ptr<OrvanePushBackend> backend_;
    QString lang_;
    PermissionGetter permissionGetter_;
    PermissionRequester permissionRequester_;
    std::optional<Json> _prefs;
    bool _loading = true;
    bool _error = false;
    std::optional<PushPermissionStatus> permission_;
    bool _permChecked = false;
    // Per "key/channel", the number of the last change made to it.
    QMap<QString, quint64> lastTouch_;
    quint64 changes_ = 0;
    QLabel *title_ = nullptr;
    QVBoxLayout *body_ = nullptr;
};

} // namespace orvane_push_kit
