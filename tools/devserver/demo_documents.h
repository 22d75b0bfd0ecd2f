#pragma once
// A large business document for the demo: a generated PDF of many pages
// served with byte ranges (ETag, If-Range) from its own port on 127.0.0.1,
// the host of the back office, so the document cache's resume can be tried
// by hand. With --drop-documents the first answer stops halfway and closes.

#include "testing/ranged_file_server.h"

#include <QCommandLineParser>
#include <QString>

#include <memory>

namespace devserver {

class DemoDocuments {
public:
    static constexpr int kPages = 300;
    static constexpr const char *kPath = "/documents/manual-300-pages.pdf";

    static void addOptions(QCommandLineParser &cli);
    // Starts the server; false when it could not listen.
    bool start(const QCommandLineParser &cli);
    // The document's address.
    QString url() const;

private:
    std::unique_ptr<testing_support::RangedFileServer> server_;
};

} // namespace devserver
