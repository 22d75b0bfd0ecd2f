#pragma once
// The four fake servers of the demo on 127.0.0.1, answering from one
// DemoServices: the devserver program and the screenshot tool both run them.

#include "testing/fake_server.h"
#include "tools/devserver/demo_office.h"
#include "tools/devserver/demo_ops.h"
#include "tools/devserver/demo_services.h"
#include "tools/devserver/demo_home.h"
#include "tools/devserver/demo_shell.h"
#include "tools/devserver/demo_updates.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace devserver {

class DemoServers {
public:
    // Loads the workspace and starts listening; false with `error` set on failure.
    // With `log` each request is written to stderr in one line (no form values
    // and no headers: they carry the password and the token).
    bool start(const QString &workspacePath, const QString &password, bool log, QString &error,
               std::chrono::milliseconds colleagueEvery = std::chrono::seconds(25));

    // The client's environment for these servers: ZELTO_..._BASE and its address.
    QList<QPair<QByteArray, QString>> environment() const { return environment_; }
    DemoServices &services() { return services_; }

    static QString randomText(int length);

private:
    DemoServices services_;
    DemoOps ops_;  // in front of services_: history, operations, the demo agent
    DemoShell shell_;  // in front of ops_: the menu, more agents, the call history
    DemoHome home_;    // in front of shell_: the menu counters
    DemoOffice office_;  // the live office and the mail sign-on ticket
    DemoUpdates updates_;  // the program's own update server
    std::vector<std::unique_ptr<testing_support::FakeServer>> servers_;
    QList<QPair<QByteArray, QString>> environment_;
};

} // namespace devserver
