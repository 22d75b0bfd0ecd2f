#pragma once
// A large business document for the demo: a generated PDF of many pages
// served with byte ranges (ETag, If-Range) from its own port on 127.0.0.1,
// the host of the back office, so the document cache's resume can be tried
// by hand. With --drop-documents the first answer stops halfway and closes.
// With --slow-files the business files of the back office ("file.php": the
// case files) come late, and an answer from the first byte stops halfway and
// closes, so the document viewer fails with its partial file kept and
// "Try again" resumes from there.

#include "testing/fake_server.h"
#include "testing/ranged_file_server.h"

#include <QCommandLineParser>
#include <QString>

#include <chrono>

#include <memory>

namespace devserver {

class DemoDocuments {
public:
    static constexpr int kPages = 300;
    static constexpr const char *kPath = "/documents/manual-300-pages.pdf";

    static constexpr std::chrono::milliseconds kSlowFileDelay{1500};

    static void addOptions(QCommandLineParser &cli);
    // Starts the server (and takes --slow-files in force); false when it could not listen.
    bool start(const QCommandLineParser &cli);
    // The back office's answer for `request` as --slow-files sends it.
    static testing_support::FakeResponse slowed(const testing_support::RecordedRequest &request,
                                                testing_support::FakeResponse answer);
    static void setSlowFiles(bool on);
    // The document's address.
    QString url() const;

private:
    std::unique_ptr<testing_support::RangedFileServer> server_;
};

} // namespace devserver
