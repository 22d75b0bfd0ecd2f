#include "tools/devserver/demo_documents.h"

#include "testing/pdf_fixtures.h"

namespace devserver {

namespace {
const QCommandLineOption &dropDocumentsOption() {
    static const QCommandLineOption option(QStringLiteral("drop-documents"),
                                           QStringLiteral("Close the first answer of the large demo document halfway."));
    return option;
}
} // namespace

void DemoDocuments::addOptions(QCommandLineParser &cli) { cli.addOption(dropDocumentsOption()); }

bool DemoDocuments::start(const QCommandLineParser &cli) {
    server_ = std::make_unique<testing_support::RangedFileServer>();
    const QByteArray pdf = testing_support::makePdf(kPages, QSizeF(595, 842), true);
    server_->setDocument(pdf, "\"manual-v1\"");
    if (cli.isSet(dropDocumentsOption())) server_->closeAfter = pdf.size() / 2;
    return server_->start();
}

QString DemoDocuments::url() const { return server_ ? QString::fromUtf8(server_->url(kPath)) : QString(); }

} // namespace devserver
