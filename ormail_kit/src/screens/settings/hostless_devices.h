#pragma once
// The connected devices: the app sessions in which the mailbox is open, each
// with a button that disconnects it. Disconnecting this device ends the
// kit's session here too (the service has already ended it) and returns the
// kit to its first page. A pull past the top (the wheel at the top) or F5
// reads the list again.
//
// Children for widget tests: "ormail-retry" (the error view), "devices-loading",
// "devices-empty", "devices-lead", one "device-<id>" (DeviceTile) per session
// with its "device-title", "device-this", "device-meta", "device-last",
// "device-ip", "device-badge" and "device-revoke" or "device-busy".

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/kit_pages.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace ormail_kit {

class DeviceTile : public QWidget {
    Q_OBJECT
public:
    // `context` gives the texts and colours (a widget inside the kit's view).
    DeviceTile(const DeviceSession &session, bool revoking, std::function<void()> onRevoke, const QWidget *context,
               QWidget *parent = nullptr);
    // The badge's icon: "user" for a platform holding "ios" in any case, else "inbox".
    static QString iconFor(const QString &platform);
    // The platform and "v" + the version, joined by " · "; empty when both are.
    static QString metaLine(const DeviceSession &session);
};

class DevicesScreen : public KitPage {
    Q_OBJECT
public:
    static constexpr int kPullToRefresh = 240;  // wheel units past the top

    explicit DevicesScreen(QWidget *parent = nullptr);

    const std::optional<std::vector<DeviceSession>> &sessions() const { return sessions_; }
    std::exception_ptr error() const { return error_; }
    const std::optional<QString> &revoking() const { return revoking_; }

    QCoro::Task<void> _load();
    QCoro::Task<void> _revoke(DeviceSession session);

protected:
    void localise(const L &l) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    MailApi api_;
    std::optional<std::vector<DeviceSession>> sessions_;
    std::exception_ptr error_;
    std::optional<QString> revoking_;
    QWidget *shown_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    int pull_ = 0;
    bool localised_ = false;
};

} // namespace ormail_kit
