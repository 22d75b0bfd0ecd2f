#pragma once
// The answers of the demo servers: one demo account and a small workspace
// read from a JSON file.

#include "testing/fake_server.h"

#include <QString>

namespace devserver {

using Json = nlohmann::ordered_json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

class DemoServices {
public:
    // Reads the workspace file; returns false and sets `error` when it cannot.
    bool load(const QString &path, QString &error);

    // The demo sign-in: the account's e-mail and this password.
    void setCredentials(const QString &password, const QString &token);
    QString email() const;

    // POST "modules/chat/api", by its "action".
    FakeResponse chat(const RecordedRequest &request) const;
    // The back office: the sign-in, error reports, then the workspace's "revave" routes.
    FakeResponse revave(const RecordedRequest &request) const;
    // "METHOD /path" routes of one section of the workspace ("quenda", "mail").
    FakeResponse routes(const char *section, const RecordedRequest &request) const;

private:
    FakeResponse login(const QString &email, const QString &password) const;
    // POST "api/mobile/client_error.php": logs the report's first line, answers ok.
    FakeResponse clientError(const RecordedRequest &request) const;
    bool authorized(const RecordedRequest &request) const;

    Json workspace_;
    QString password_;
    QString token_;
};

} // namespace devserver
