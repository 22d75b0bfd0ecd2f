#pragma once
// The four fake servers of the demo on 127.0.0.1, answering from one
// DemoServices: the devserver program and the screenshot tool both run them.
// With a state file they keep the demo session (token, back-office cookie),
// the accounts made by sign-up and their ports across restarts.

#include "testing/fake_server.h"
#include "tools/devserver/demo_calls.h"
#include "tools/devserver/demo_mail.h"
#include "tools/devserver/demo_office.h"
#include "tools/devserver/demo_ops.h"
#include "tools/devserver/demo_services.h"
#include "tools/devserver/demo_home.h"
#include "tools/devserver/demo_shell.h"
#include "tools/devserver/demo_state.h"
#include "tools/devserver/demo_partners.h"
#include "tools/devserver/demo_reports.h"
#include "tools/devserver/demo_updates.h"
#include "tools/devserver/demo_work.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <memory>
#include <vector>

namespace devserver {

class DemoServers {
public:
    DemoServers() = default;
    ~DemoServers();
    DemoServers(const DemoServers &) = delete;
    DemoServers &operator=(const DemoServers &) = delete;

    // Loads the workspace and starts listening; false with `error` set on failure.
    // With `log` each request is written to stderr in one line (no form values
    // and no headers: they carry the password and the token).
    bool start(const QString &workspacePath, const QString &password, bool log, QString &error,
               std::chrono::milliseconds colleagueEvery = std::chrono::seconds(25));

    // Keeps what start() set up in `path` (DemoState) and takes it up again at
    // the next start; `fresh` starts clean, replacing what the file held.
    // Without a call nothing is kept.
    void keepStateIn(const QString &path, bool fresh) {
        statePath_ = path;
        freshState_ = fresh;
    }

    // The back office's session cookie: "RIVUDAVAZARE" is given with each
    // sign-in, and again to a signed-in request that does not carry it.
    static constexpr const char *kCookieName = "RIVUDAVAZARE";
    QString cookie() const { return state_.cookie; }

    // The client's environment for these servers: ZELTO_..._BASE and its address.
    QList<QPair<QByteArray, QString>> environment() const { return environment_; }
    DemoServices &services() { return services_; }
    // The call API and the demo colleague who calls.
    DemoCalls &calls() { return calls_; }

    static QString randomText(int length);

private:
    void loadState();
    void saveState();
    // Notes the messages of a conversation answer, as the client was shown them.
    void noteShown(const RecordedRequest &request, const testing_support::FakeResponse &response);
    std::optional<nlohmann::ordered_json> shownMessage(qint64 conversationId, qint64 messageId) const;
    // The session cookie on a back-office answer that should carry it.
    void giveCookie(const RecordedRequest &request, testing_support::FakeResponse &response) const;

    QString statePath_;
    bool freshState_ = false;
    DemoState state_;
    std::map<qint64, std::map<qint64, nlohmann::ordered_json>> shown_;  // conversation -> id -> what a quote needs
    DemoServices services_;
    DemoOps ops_;  // in front of services_: history, operations, the demo agent
    DemoShell shell_;  // in front of ops_: the menu, more agents, the call history
    DemoHome home_;    // in front of shell_: the menu counters
    DemoCalls calls_;  // the call API, beside the chat API
    DemoOffice office_;  // the live office and the mail sign-on ticket
    DemoMail mail_;      // the mail service the ticket signs in to
    DemoReports reports_;  // the report centre and its reports
    DemoWork work_;      // the work pages and business modules
    DemoPartners partners_;  // the business-card service's card book
    DemoUpdates updates_;  // the program's own update server
    std::vector<std::unique_ptr<testing_support::FakeServer>> servers_;
    QList<QPair<QByteArray, QString>> environment_;
};

} // namespace devserver
