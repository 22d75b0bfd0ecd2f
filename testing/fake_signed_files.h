#pragma once
// Files served at signed addresses, as the chat server serves attachments:
// "PATH?sig=S&expires=E" answers the file only while E (seconds since 1970)
// lies ahead on the clock in force and S is the signature of PATH and E; an
// address without signature answers only a request with authorisation. The
// address without signature with "json=1" renews: {"url": a fresh address}.
// Refusals answer 401 or 403 with a JSON error.
//
//   SignedFiles files;
//   files.add("/f/report.pdf", bytes, "application/pdf");
//   server.setFallback([&](const RecordedRequest &r) { return files.answer(r); });

#include "testing/fake_server.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace testing_support {

class SignedFiles {
public:
    struct File {
        QByteArray bytes;
        QByteArray contentType;
    };

    // How long a renewed address is valid.
    qint64 renewedForSeconds = 3600;
    // Requests answered so far, by kind.
    int renewals = 0;
    int downloads = 0;

    void add(const QString &path, const QByteArray &bytes, const QByteArray &contentType = "application/octet-stream");
    bool has(const QString &path) const { return files_.contains(path); }
    // The signature of a path and an end.
    static QString signatureFor(const QString &path, qint64 expires);
    // "BASE + path?[extra&]sig=..&expires=.." for an end `expires`.
    static QString signedUrl(const QString &base, const QString &path, qint64 expires, const QString &extraQuery = {});
    // The current time on the clock in force, in seconds since 1970.
    static qint64 nowSeconds();
    // The answer to a request for a registered path; none for other paths.
    std::optional<FakeResponse> answer(const RecordedRequest &r, const QString &base);

private:
    QMap<QString, File> files_;
};

} // namespace testing_support
