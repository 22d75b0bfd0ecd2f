#pragma once
// One instance per user. The first start listens on a per-user local socket;
// a later start hands its command line to it and ends. Another process of the
// same user can also ask the instance to quit for an update (the installer).

#include "framework/clock.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <chrono>

namespace runner {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process is the instance; later starts reach it
        Secondary,  // another instance runs and received the arguments
        Alone,      // neither listening nor handing over worked: run without the guard
    };

    // `name`: the socket's name; by default a socket in the user's runtime
    // directory, which only that user can reach.
    explicit SingleInstance(QString name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultName();

    // The one message that asks the running instance to quit for an update;
    // anything else on the socket is a command line or is dropped.
    static constexpr char kQuitRequest[] = "ZELTO-QuitForUpdate";
    // Sends the quit request to the instance listening on `name`; true once
    // it was delivered.
    static bool sendQuitRequest(const QString &name, std::chrono::milliseconds timeout = std::chrono::seconds(3));

    // How long a later start may take to hand over its whole command line
    // before its connection is dropped.
    static constexpr framework::Duration kFrameWait{5000};

    // Becomes the instance, or hands `args` to the running one. Blocks for at
    // most `timeout` (start-up, before the event loop runs).
    Role claim(const QStringList &args, std::chrono::milliseconds timeout = std::chrono::seconds(3));

    // Stops being the instance: a later start becomes the instance itself
    // instead of handing its command line to this process.
    void release();

    const QString &name() const { return name_; }

signals:
    // The command line of a later start, in the primary instance.
    void argumentsReceived(const QStringList &args);
    // Another process asked the instance to quit for an update.
    void quitRequested();

private:
    static bool deliver(const QString &name, const QByteArray &frame, std::chrono::milliseconds timeout);
    bool listen();
    void accept();

    QString name_;
    QLocalServer server_;
};

} // namespace runner
