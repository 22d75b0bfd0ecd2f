/*
 * Serves an invented update: a version one minor step above the installed one, a text payload in
 * place of an installer, and a manifest tying them together by hash and signature. start() must
 * run first, since it fills the version, payload and signature that manifest() and answer() read,
 * and settles the address that manifest() and environment() hand out.
 */
#include "tools/devserver/demo_updates.h"

#include <QCryptographicHash>
#include <QStringList>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

namespace {
constexpr int kOfferedBuild = 2;
} // namespace

// Anything after "+" is cut before the split, and a missing or non-numeric part counts as 0:
// "1.4.2+7" gives "1.5.0" and "3" gives "3.1.0".
QString DemoUpdates::nextVersion(const QString &installed) {
    const QStringList parts = installed.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return QStringLiteral("%1.%2.0").arg(major).arg(minor + 1);
}

bool DemoUpdates::start(QString &error, quint16 port) {
    version_ = nextVersion(QStringLiteral(ZELTO_DEMO_INSTALLED_VERSION));
    installer_ = "ZELTO " + version_.toUtf8() + " demo installer: it only stands in for the Windows installer.\n";
    // Signs the exact bytes of installer_, so the payload has to be final here; a later change to
    // it would no longer match the signature in the manifest.
    signature_ = signer_.sign(installer_, QStringLiteral("timestamp:0\tfile:ZELTO-Setup-%1.exe").arg(version_));
    server_.setFallback([this](const RecordedRequest &r) { return answer(r); });
    // Nobody reads what a long-running server recorded.
    QObject::connect(&server_, &testing_support::FakeServer::requestReceived, &server_,
                     [this] { server_.clearRequests(); });
    // If the wanted port cannot be used, a second try without it lets the server come up
    // elsewhere, so the real port has to be read back from port() or environment().
    if (!server_.start(port) && !server_.start()) {
        error = QStringLiteral("cannot listen on 127.0.0.1 for updates");
        return false;
    }
    return true;
}

QList<QPair<QByteArray, QString>> DemoUpdates::environment() const {
    return {qMakePair(QByteArray("ZELTO_UPDATE_BASE"), server_.baseUrl().toString()),
            qMakePair(QByteArray("ZELTO_UPDATE_PUBKEY"), signer_.publicKey())};
}

DemoUpdates::Json DemoUpdates::manifest() const {
    const QString url = server_.baseUrl().resolved(QUrl(QStringLiteral("ZELTO-Setup-%1.exe").arg(version_))).toString();
    return Json{{"version", version_.toStdString()},
                {"build", kOfferedBuild},
                {"notes",
                 {{"en", "Faster lists and a quieter tray."},
                  {"pt", "Listas mais rápidas e uma bandeja mais discreta."},
                  {"ja", "リストが速くなり、トレイが静かになりました。"}}},
                {"platforms",
                 {{"windows-x86_64",
                   {{"url", url.toStdString()},
                    {"sha256", QCryptographicHash::hash(installer_, QCryptographicHash::Sha256).toHex().toStdString()},
                    {"signature", signature_.toStdString()}}}}}};
}

FakeResponse DemoUpdates::answer(const RecordedRequest &request) const {
    if (request.method != QLatin1String("GET")) return FakeResponse::text("method not allowed", 405);
    if (request.path == QLatin1String("/latest.json")) return FakeResponse::json(manifest());
    if (request.path == QStringLiteral("/ZELTO-Setup-%1.exe").arg(version_))
        return FakeResponse::text(installer_, 200, "application/octet-stream");
    return FakeResponse::text("not found", 404);
}

} // namespace devserver
