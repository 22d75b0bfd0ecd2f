/*
 * Serves one generated PDF from a server of its own, and can delay and cut the back office's file
 * answers. Call addOptions before the command line is parsed, since start reads both options from
 * the parser. start also sets the process-wide flag that slowed checks for each answer.
 */
#include "tools/devserver/demo_documents.h"

#include "testing/pdf_fixtures.h"

#include <algorithm>

namespace devserver {

namespace {
const QCommandLineOption &dropDocumentsOption() {
    static const QCommandLineOption option(QStringLiteral("drop-documents"),
                                           QStringLiteral("Close the first answer of the large demo document halfway."));
    return option;
}

const QCommandLineOption &slowFilesOption() {
    static const QCommandLineOption option(
        QStringLiteral("slow-files"),
        QStringLiteral("Send the case files late, and stop each one's first answer halfway, so resuming can be tried."));
    return option;
}

bool demoSlowFiles = false;
} // namespace

void DemoDocuments::addOptions(QCommandLineParser &cli) {
    cli.addOption(dropDocumentsOption());
    cli.addOption(slowFilesOption());
}

void DemoDocuments::setSlowFiles(bool on) { demoSlowFiles = on; }

testing_support::FakeResponse DemoDocuments::slowed(const testing_support::RecordedRequest &request,
                                                    testing_support::FakeResponse answer) {
    if (!demoSlowFiles || request.path != QLatin1String("/api/mobile/file.php")) return answer;
    // Keeps a longer delay that the answer already carries.
    answer.delay = std::max(answer.delay, std::chrono::milliseconds(kSlowFileDelay));
    // A whole file (not a resumed range) is cut in half: the header still
    // names its full length, so the client sees the transfer end short.
    if (answer.status == 200 && answer.body.size() >= 2) {
        // The size has to be read before the cut: a body of 1001 bytes goes out as 500 under a
        // length of 1001. A body of one byte is left whole.
        const QByteArray length = QByteArray::number(answer.body.size());
        answer.body.truncate(answer.body.size() / 2);
        answer.withHeader("Content-Length", length).withHeader("Connection", "close");
    }
    return answer;
}

bool DemoDocuments::start(const QCommandLineParser &cli) {
    setSlowFiles(cli.isSet(slowFilesOption()));
    server_ = std::make_unique<testing_support::RangedFileServer>();
    const QByteArray pdf = testing_support::makePdf(kPages, QSizeF(595, 842), true);
    server_->setDocument(pdf, "\"manual-v1\"");
    if (cli.isSet(dropDocumentsOption())) server_->closeAfter = pdf.size() / 2;
    return server_->start();
}

// Empty until start() has created the server.
QString DemoDocuments::url() const { return server_ ? QString::fromUtf8(server_->url(kPath)) : QString(); }

} // namespace devserver
