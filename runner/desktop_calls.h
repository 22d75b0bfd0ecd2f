#pragma once
// The runner's side of the "zelto/desktop" channel: the unread badge, the
// window's attention request and the system's open-with chooser. The calls
// reach the desktop through DesktopPorts; the program uses the system's
// (SystemDesktopPorts), tests a recording one.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

namespace runner {

inline constexpr char kDesktopChannel[] = "zelto/desktop";

class DesktopPorts {
public:
    virtual ~DesktopPorts() = default;
    // Shows `count` on the program's badge; 0 removes it.
    virtual void showBadge(int count) = 0;
    // Asks for the user's attention when the window is visible and not in
    // front; true when it was asked.
    virtual bool flash() = 0;
    // Lets the user choose the application that opens the local file `path`;
    // true when the chosen application took it, false when the user cancelled
    // or the chooser is missing.
    virtual QCoro::Task<bool> openWith(QString path) = 0;
};

// Answers one call of the channel: "setUnreadBadge" (a 32-bit integer; any
// other value, and a negative one, counts as 0) replies true; "flashTaskbar"
// replies whether it flashed; "openWith" (a path as text) replies the
// chooser's outcome, or throws framework::PlatformException "invalid_path"
// for a missing or malformed path; any other method throws
// framework::MissingPluginException.
QCoro::Task<QVariant> HandleDesktopCall(DesktopPorts &ports, QString method, QVariant arguments);

// The desktop's own: the launcher-entry badge signal that docks read (and
// the window icon where no dock listens), QApplication::alert, and the
// desktop portal's application chooser.
class SystemDesktopPorts final : public DesktopPorts {
public:
    explicit SystemDesktopPorts(QWidget *window);
    ~SystemDesktopPorts() override;

    void showBadge(int count) override;
    bool flash() override;
    QCoro::Task<bool> openWith(QString path) override;

private:
    QPointer<QWidget> window_;
    QIcon baseIcon_;
};

// Installs the channel's handler over `ports` until the handle goes.
class DesktopChannel {
public:
    explicit DesktopChannel(std::shared_ptr<DesktopPorts> ports);
    ~DesktopChannel();
    DesktopChannel(const DesktopChannel &) = delete;
    DesktopChannel &operator=(const DesktopChannel &) = delete;
};

} // namespace runner
