/*
 * Looks for a newer release on the update server, downloads and verifies its installer and starts
 * it, publishing progress as a state map. Timers and manual requests enter through check(), which
 * lets one runCheck() go at a time; that fetches the manifest, downloads to a .part file, has it
 * verified on a worker thread and renames it. installNow() turns "ready" into "installing", and
 * startInstaller() hashes the file again before launching it and scheduling the quit. Coroutines
 * compare generation_ after a wait, so work begun before a reset drops its result.
 */
#include "zelto/desktop/desktop_updater.h"

#include "framework/workers.h"
#include "zelto/core/api.h"
#include "zelto/core/api_transport.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"
#include "zelto/l10n/tr.h"
#include "zelto/desktop/desktop_window.h"

#include "framework/json_parse.h"
#include "framework/task.h"
#include "platform/app_paths.h"
#include "platform/installer.h"
#include "platform/preferences.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <sodium.h>

#include <limits>
#include <memory>

Q_LOGGING_CATEGORY(lcUpdater, "zelto-desktop")

namespace zelto {

namespace {

// The publisher's update server and signing key.
const char *const kUpdateBase = "https://updates.orvane.jp/desktop/";
const char *const kPublicKey = "RWR5iZYl5TwZBMWNYOy3BftNYaGqzeeCRQtiB3mtUP24FLi5zmn0B/mk";
const char *const kReadyKey = "desktop_update_ready";
const char *const kPlatform = "windows-x86_64";

QString &downloadDirOverride() {
    static QString dir;
    return dir;
}

bool loopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// The SHA-256 of a file in hex, read in blocks; empty when it cannot be read.
QString fileSha256(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Decoding is strict: a character outside the alphabet, a space or line break included, gives none
// instead of being skipped. Callers therefore trim the text first.
std::optional<QByteArray> fromBase64(const QByteArray &text) {
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

bool verifyEd25519(const QByteArray &signature, const QByteArray &message, const QByteArray &key) {
    // libsodium reads a fixed 64-byte signature and 32-byte key through plain pointers, so a
    // shorter array would be read past its end without this test.
    if (signature.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES) return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData())) == 0;
}

QByteArray blake2b512(const QByteArray &bytes) {
    QByteArray out(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), static_cast<size_t>(out.size()),
                       reinterpret_cast<const unsigned char *>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()), nullptr, 0);
    return out;
}

// One number of a version text: its digits alone, 0 when there are none.
qint64 versionNumber(const QString &part) {
    // Digits around other characters run together: "3-beta2" gives 32.
    qint64 n = 0;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9') continue;
        // The next step needs room for n * 10 + 9. Once n is too large for that, the digits read
        // so far are the result, which avoids signed overflow.
        if (n > (std::numeric_limits<qint64>::max() - 9) / 10) return n;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// The version as a part of a file name: only 0-9, A-Z, a-z, ".", "_" and "-"
// are kept, so a manifest cannot place the download outside its folder.
QString fileNameSafe(const QString &version) {
    // Slashes go but dots stay, so "../2.0" first becomes "..2.0"; the leading dots are then
    // dropped and "2.0" remains.
    QString out;
    for (const QChar c : version) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '.' || u == '_' ||
            u == '-')
            out.append(c);
    }
    while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
    return out;
}

QString stateOf(const std::optional<Json> &state) {
    return state ? asStr(json_fields::at(*state, "state")) : QString();
}

// Clears the flag however check() ends. A reset raises the generation and clears the flag itself,
// so a check from before it finds the two numbers different and must leave the flag alone: a newer
// check may own it by then.
struct CheckingFlag {
    bool &flag;
    std::uint64_t generation;
    const std::uint64_t &current;
    ~CheckingFlag() {
        if (generation == current) flag = false;
    }
};

} // namespace

DesktopUpdater &DesktopUpdater::I() {
    static DesktopUpdater *updater = new DesktopUpdater();  // never released: checks may still run at exit
    return *updater;
}

DesktopUpdater::DesktopUpdater() : startTime_(framework::Clock::I().now()) {
    firstCheck_.setCallback([this] { framework::detach(check(false)); });
    periodic_.setCallback([this] { framework::detach(check(false)); });
}

QString DesktopUpdater::updateBase() {
    const QString env = qEnvironmentVariable("ZELTO_UPDATE_BASE").trimmed();
    return env.isEmpty() ? QString::fromLatin1(kUpdateBase) : env;
}

// Runs on a worker thread, so it works on copies of its arguments and touches no member. Failures
// come back as text, not as exceptions; the digest is filled in even when a later check fails.
DesktopUpdater::Verified DesktopUpdater::verifyDownload(QString path, QString expectedSha256, QString signature,
                                                        QString key) {
    Verified out;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw Failure(QStringLiteral("não foi possível ler ") + path);
        const QByteArray bytes = file.readAll();
        file.close();
        out.digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        // toHex() writes lower case, so expectedSha256 must be lower case already; runCheck() sees
        // to that. A manifest without a digest is refused.
        if (expectedSha256.isEmpty() || expectedSha256 != out.digest) throw Failure(QStringLiteral("SHA-256 não confere"));
        verifyMinisign(bytes, signature, key);
    } catch (const Failure &f) {
        out.failure = f.text();
    } catch (const std::exception &e) {
        out.failure = QString::fromUtf8(e.what());
    }
    return out;
}

QUrl DesktopUpdater::manifestUrl() { return QUrl(AppConfig::join(updateBase(), QStringLiteral("latest.json"))); }

QString DesktopUpdater::publicKey() {
    const QString env = qEnvironmentVariable("ZELTO_UPDATE_PUBKEY").trimmed();
    return env.isEmpty() ? QString::fromLatin1(kPublicKey) : env;
}

bool DesktopUpdater::installerUrlAllowed(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const QUrl base(updateBase());
    if (base.host().isEmpty() || url.host().compare(base.host(), Qt::CaseInsensitive) != 0) return false;
    // Once the host matches, https is enough. Plain http also needs an http base, a loopback host
    // and the same port; port(80) supplies 80 where none is given, so a missing port equals an
    // explicit 80.
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return true;
    // The local update server of development and tests.
    return scheme == u"http" && base.scheme() == u"http" && loopbackHost(url.host()) &&
           url.port(80) == base.port(80);
}

QString DesktopUpdater::downloadDir() {
    const QString dir = downloadDirOverride();
    return dir.isEmpty() ? platform::AppPaths::cache(QStringLiteral("zelto-update")) : dir;
}

void DesktopUpdater::setDownloadDirForTesting(const QString &dir) { downloadDirOverride() = dir; }

void DesktopUpdater::start() {
    startTime_ = framework::Clock::I().now();
    firstCheck_.start(kFirstCheckDelay);
    if (!periodic_.isActive()) periodic_.start(kCheckInterval, true);
    if (!listening_) {
        listening_ = true;
        lastHidden_ = DesktopWindow::I().hidden().value();
        hiddenSub_ = DesktopWindow::I().hidden().listen([this](const bool &hidden) { onHidden(hidden); });
    }
}

void DesktopUpdater::onHidden(bool hidden) {
    // Only the change from visible to hidden starts an install. An update that becomes ready while
    // the window is already hidden is handled by runCheck().
    const bool became = hidden && !lastHidden_;
    lastHidden_ = hidden;
    if (became && stateOf(state_.value()) == u"ready" && installsBySelf()) installNow();
}

// Compares three dotted parts as numbers, then the build. "1.10.0" beats "1.9.3" because 10 > 9 in
// the second part. "1.4" equals "1.4.0", as a missing part counts as 0, and the build then
// decides.
int DesktopUpdater::compareVersions(const QString &offered, qint64 offeredBuild, const QString &installedVersion,
                                    qint64 installedBuild) {
    const QStringList a = offered.split(QLatin1Char('.'));
    const QStringList b = installedVersion.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const qint64 x = i < a.size() ? versionNumber(a.at(i)) : 0;
        const qint64 y = i < b.size() ? versionNumber(b.at(i)) : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    if (offeredBuild == installedBuild) return 0;
    return offeredBuild < installedBuild ? -1 : 1;
}

std::pair<QString, qint64> DesktopUpdater::installed() {
    QString version = appVersion;
    qint64 build = parseIntText(appBuild.trimmed()).value_or(0);
    // "1.4.2+57" with an empty or zero appBuild gives version "1.4.2" and build 57; a non-zero
    // appBuild wins. The suffix is cut off either way, or versionNumber() would read the last part
    // "2+57" as 257.
    if (version.contains(QLatin1Char('+'))) {
        if (build == 0) build = parseIntText(version.mid(version.lastIndexOf(QLatin1Char('+')) + 1)).value_or(0);
        version = version.left(version.indexOf(QLatin1Char('+')));
    }
    return {version, build};
}

QString DesktopUpdater::verifyMinisign(const QByteArray &file, const QString &signature, const QString &publicKey) {
    if (sodium_init() < 0) throw Failure(QStringLiteral("libsodium indisponível"));
    const auto key = fromBase64(publicKey.trimmed().toLatin1());
    // The 42 bytes are the mark "Ed", an 8-byte key id and the 32-byte Ed25519 key.
    if (!key || key->size() != 42 || !key->startsWith("Ed")) throw Failure(QStringLiteral("chave pública inválida"));
    const QByteArray keyId = key->mid(2, 8);
    const QByteArray edKey = key->mid(10, 32);

    QString text = signature.trimmed();
    // Text without the usual first line is taken as Base64 of the whole signature file. If it does
    // not decode, the text becomes empty, splits into one line and is rejected as malformed.
    if (!text.startsWith(QLatin1String("untrusted comment:"))) {
        const auto decoded = fromBase64(text.toLatin1());
        text = decoded ? QString::fromUtf8(*decoded) : QString();
    }
    // The trusted comment is not trimmed before its signature is checked, so a carriage return
    // left at its end would make a valid signature fail.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The four lines are an untrusted comment, the file's signature, the trusted comment, and a
    // second signature over the first signature and that comment.
    if (lines.size() < 4) throw Failure(QStringLiteral("assinatura malformada"));

    const auto sigLine = fromBase64(lines.at(1).trimmed().toLatin1());
    // 2 bytes of algorithm, 8 of key id and 64 of signature.
    if (!sigLine || sigLine->size() != 74) throw Failure(QStringLiteral("assinatura malformada"));
    const QByteArray algorithm = sigLine->left(2);
    const QByteArray sig = sigLine->mid(10, 64);
    if (sigLine->mid(2, 8) != keyId) throw Failure(QStringLiteral("assinatura de OUTRA chave"));

    QByteArray message;
    // "ED" signs the file's 64-byte BLAKE2b digest, "Ed" the file itself. The marks differ in the
    // case of one letter, so the comparison must stay case-sensitive.
    if (algorithm == "ED") message = blake2b512(file);
    else if (algorithm == "Ed") message = file;
    else throw Failure(QStringLiteral("algoritmo de assinatura desconhecido"));
    if (!verifyEd25519(sig, message, edKey)) throw Failure(QStringLiteral("assinatura do arquivo INVÁLIDA"));

    const QString trustedPrefix = QStringLiteral("trusted comment: ");
    if (!lines.at(2).startsWith(trustedPrefix)) throw Failure(QStringLiteral("comentário confiável ausente"));
    const QString comment = lines.at(2).mid(trustedPrefix.size());
    // This signature ties the comment to the file's signature, so a comment taken from another
    // release does not pass.
    const auto global = fromBase64(lines.at(3).trimmed().toLatin1());
    if (!global || !verifyEd25519(*global, sig + comment.toUtf8(), edKey))
        throw Failure(QStringLiteral("comentário confiável adulterado"));
    return comment;
}

QCoro::Task<void> DesktopUpdater::check(bool manual) {
    if (checking_) co_return;
    checking_ = true;
    const CheckingFlag unmark{checking_, generation_, generation_};
    auto running = runCheck(manual);
    co_await std::move(running);
}

QCoro::Task<void> DesktopUpdater::runCheck(bool manual) {
    // Kept to recognise a reset: after each wait it is compared with generation_, and a stale
    // check ends without touching the state.
    const std::uint64_t generation = generation_;
    const auto installedNow = installed();
    const auto nothingNewer = [this, manual, installedNow] {
        state_.set(std::nullopt);
        if (manual) state_.set(Json{{"state", "uptodate"}, {"version", utf8(installedNow.first)}});
    };
    QString downloaded;
    try {
        HttpClient &client = Api::I().http();
        HttpRequest req;
        req.url = manifestUrl();
        req.connectTimeout = kConnectTimeout;
        req.receiveTimeout = kReceiveTimeout;
        req.headers.emplaceBack("Cache-Control", "no-cache");
        req.headers.emplaceBack("User-Agent", Api::I().userAgent().toUtf8());
        auto sending = client.send(std::move(req));
        const HttpResponse response = co_await std::move(sending);
        if (generation != generation_) co_return;
        if (response.status < 200 || response.status > 299)
            throw Failure(QStringLiteral("HTTP %1 em latest.json").arg(response.status));

        // An empty body is read as an empty map, so the version is missing and the check ends as
        // nothing newer, not as a JSON error.
        const QByteArray text = response.body.isEmpty() ? QByteArray("{}") : response.body;
        const Json parsed = framework::parseOutsideJson<Json>(text.constBegin(), text.constEnd());
        if (parsed.is_discarded()) throw Failure(QStringLiteral("latest.json is not readable JSON"));
        const Json &manifest = asMap(parsed);
        const QString version = asStr(json_fields::at(manifest, "version"));
        const qint64 build = asInt(json_fields::at(manifest, "build"));
        if (version.isEmpty() || compareVersions(version, build, installedNow.first, installedNow.second) <= 0) {
            nothingNewer();
            co_return;
        }
        const Json &notesByLang = asMap(json_fields::at(manifest, "notes"));
        QString notes = asStr(json_fields::at(notesByLang, utf8(AppLang::current())));
        if (notes.isEmpty()) notes = asStr(json_fields::at(notesByLang, "en"));

        const Json &windows = asMap(json_fields::at(asMap(json_fields::at(manifest, "platforms")), kPlatform));
        const QString url = asStr(json_fields::at(windows, "url"));
        // A release without an installer for this platform is not an error; it ends like a check
        // that found nothing.
        if (url.isEmpty()) {
            nothingNewer();
            co_return;
        }
        // Strict parsing makes a malformed address an invalid QUrl, which installerUrlAllowed()
        // refuses; the default tolerant mode would try to repair it.
        const QUrl address(url, QUrl::StrictMode);
        if (!installerUrlAllowed(address)) throw Failure(QStringLiteral("URL de atualização fora do domínio permitido"));

        const QString target = installerPath(version, build);
        auto downloading = download(client, address, target);
        downloaded = co_await std::move(downloading);
        // co_return does not pass through the catch block below, so a stale check has to remove
        // its file here.
        if (generation != generation_) {
            QFile::remove(downloaded);
            co_return;
        }

        // Reading, hashing and verifying a large installer runs off the UI thread.
        auto verifying = QtConcurrent::run(framework::workers(), verifyDownload, downloaded,
                                           asStr(json_fields::at(windows, "sha256")).toLower(),
                                           asStr(json_fields::at(windows, "signature")), publicKey());
        const Verified verified = co_await std::move(verifying);
        if (generation != generation_) {
            QFile::remove(downloaded);
            co_return;
        }
        if (!verified.failure.isEmpty()) throw Failure(verified.failure);
        const QString &digest = verified.digest;

        // Verified: only now does it take the installer's name.
        if (QFileInfo::exists(target) && !QFile::remove(target))
            throw Failure(QStringLiteral("não foi possível substituir ") + target);
        // QFile::rename() does not overwrite, which is why an older file of this name had to go
        // first.
        if (!QFile::rename(downloaded, target)) throw Failure(QStringLiteral("não foi possível renomear ") + downloaded);
        // The part file no longer exists under this name, so the handler below has nothing to
        // remove.
        downloaded.clear();
        const QString path = QFileInfo(target).absoluteFilePath();
        // Set before the state turns "ready": a listener may call installNow() right away, and
        // startInstaller() refuses a path without a matching verified digest.
        verifiedPath_ = path;
        verifiedDigest_ = digest;
        state_.set(Json{{"state", "ready"}, {"version", utf8(version)}, {"notes", utf8(notes)}, {"path", utf8(path)}});
        platform::Preferences::I().setString(
            QString::fromLatin1(kReadyKey),
            QString::fromStdString(
                Json{{"version", utf8(version)}, {"build", build}, {"path", utf8(path)}, {"sha256", utf8(digest)}}
                    .dump()));
        // The limit of 180,000,000 microseconds is three minutes. A first check begun at 20
        // seconds whose download takes 90 is done at about 110 and may install at once. One from
        // the four-hour timer does so only if the window is hidden, and otherwise stays "ready".
        const auto sinceStart = std::chrono::duration_cast<std::chrono::microseconds>(
            framework::Clock::I().now() - startTime_);
        if (installsBySelf() &&
            (sinceStart.count() < kInstallAtOnceMicros || DesktopWindow::I().hidden().value()))
            installNow();
    } catch (...) {
        // A file that failed its checks is never left for anyone to start.
        if (!downloaded.isEmpty()) QFile::remove(downloaded);
        if (generation != generation_) co_return;
        QString text;
        // Rethrowing sorts the exception by type. Failure derives from std::runtime_error, so its
        // handler must come before the one for std::exception.
        try {
            throw;
        } catch (const Failure &f) {
            text = f.text();
        } catch (const HttpFailure &f) {
            text = f.message();
        } catch (const std::exception &e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = framework::describeError(std::current_exception());
        }
        qCDebug(lcUpdater).noquote() << "zelto-desktop updater: " + text;
        if (manual) state_.set(Json{{"state", "error"}, {"message", utf8(text)}});
    }
}

QString DesktopUpdater::installerPath(const QString &version, qint64 build) {
    // Version 2.1.0 with build 58 gives ZELTO-Setup-2.1.0-58.exe. fileNameSafe() also drops "%",
    // so the version cannot bring in a place marker that the second arg() would fill.
    return QDir(downloadDir()).filePath(QStringLiteral("ZELTO-Setup-%1-%2.exe").arg(fileNameSafe(version)).arg(build));
}

QCoro::Task<QString> DesktopUpdater::download(HttpClient &client, QUrl url, QString target) {
    const QString dir = downloadDir();
    if (!QDir().mkpath(dir)) throw Failure(QStringLiteral("não foi possível criar ") + dir);
    const QString partPath = target + QStringLiteral(".part");
    QFile part(partPath);
    // Unbuffered, so a full disk shows in the write() that meets it and not at a later flush.
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw Failure(QStringLiteral("não foi possível escrever ") + partPath);
    // A download that does not complete leaves nothing behind.
    bool keep = false;
    const auto dropPart = qScopeGuard([&part, &keep] {
        if (part.isOpen()) part.close();
        if (!keep) part.remove();
    });

    HttpRequest req;
    req.url = url;
    req.receiveTimeout = kDownloadReceiveTimeout;
    req.headers.emplaceBack("User-Agent", Api::I().userAgent().toUtf8());
    QNetworkReply *raw = client.start(req);
    // Declared after the file and its guard, so it is destroyed before them. The readyRead handler
    // refers to locals of this coroutine, so it is disconnected before abort() can trigger it
    // again.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(raw, [](QNetworkReply *r) {
        QObject::disconnect(r, &QNetworkReply::readyRead, nullptr, nullptr);
        if (r->isRunning()) r->abort();
        r->deleteLater();
    });
    bool writeFailed = false;
    const auto statusOf = [](QNetworkReply *r) {
        const QVariant v = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return v.isValid() ? v.toInt() : 0;
    };
    // The body of an error reply is read and dropped, so it does not land in the installer. After
    // a failed write, abort() finishes the reply, which ends the wait below.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &part, &writeFailed, statusOf] {
        const QByteArray chunk = raw->readAll();
        const int code = statusOf(raw);
        if (code < 200 || code > 299 || writeFailed || chunk.isEmpty()) return;
        if (part.write(chunk) != chunk.size()) {
            writeFailed = true;
            raw->abort();
        }
    });
    // A reply that has already finished does not signal again, so waiting for it would hang.
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await std::move(finished);
    }
    // Tested first because a failed write aborts the reply, and the abort would otherwise hide its
    // cause.
    if (writeFailed) throw Failure(QStringLiteral("não foi possível escrever ") + partPath);
    if (auto failure = HttpClient::failureOf(raw, req)) throw *failure;
    const int code = statusOf(raw);
    if (code < 200 || code > 299) throw Failure(QStringLiteral("HTTP %1 no instalador").arg(code));
    // Closed before the error is read, so a failure in closing counts too, and before the caller
    // verifies and renames the file.
    part.close();
    if (part.error() != QFileDevice::NoError) throw Failure(QStringLiteral("não foi possível escrever ") + partPath);
    keep = true;
    co_return partPath;
}

bool DesktopUpdater::installsBySelf() const {
    return platform::Installer::I().available() && (!mayInstallBySelf || mayInstallBySelf());
}

QString DesktopUpdater::bannerText(const Json &state) {
    const QString kind = asStr(json_fields::at(state, "state"));
    if (kind == u"ready") {
        const QString v = asStr(json_fields::at(state, "version"));
        return zelto::tr(QStringLiteral("ZELTO %1 pronto — reinicie para atualizar"),
                         QStringLiteral("ZELTO %1 の準備ができました。再起動して更新"),
                         QStringLiteral("ZELTO %1 is ready — restart to update"))
            .arg(v);
    }
    if (kind == u"installing")
        return zelto::tr(QStringLiteral("Atualizando o ZELTO…"), QStringLiteral("ZELTOを更新しています…"),
                         QStringLiteral("Updating ZELTO…"));
    return {};
}

void DesktopUpdater::installNow() {
    // A copy, because the state is about to change and startInstaller() needs the "ready" keys for
    // a possible error state.
    const std::optional<Json> current = state_.value();
    if (stateOf(current) != u"ready") return;
    const QString path = asStr(json_fields::at(*current, "path"));
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    Json installing = *current;
    installing["state"] = "installing";
    // Changed before the coroutine starts: a second installNow() no longer finds "ready" and
    // returns, and startInstaller() looks for "installing" after hashing.
    state_.set(installing);
    framework::detach(startInstaller(*current, path));
}

QCoro::Task<void> DesktopUpdater::startInstaller(Json ready, QString path) {
    const std::uint64_t generation = generation_;
    // A path that was not verified in this run gets an empty digest; it is refused below, but its
    // file is not deleted.
    const QString expected = path == verifiedPath_ ? verifiedDigest_ : QString();
    // The file is started only if it is still the one that passed the checks.
    auto hashing = QtConcurrent::run(framework::workers(), fileSha256, path);
    const QString digest = co_await std::move(hashing);
    // A check may have replaced the state during hashing; the installer is then not started.
    if (generation != generation_ || stateOf(state_.value()) != u"installing") co_return;
    std::optional<QString> failure;
    if (expected.isEmpty() || digest != expected) {
        failure = QStringLiteral("o instalador mudou depois de verificado");
        // Our own download, changed since: nobody may start it later.
        if (!expected.isEmpty()) {
            QFile::remove(path);
            verifiedPath_.clear();
            verifiedDigest_.clear();
        }
    } else {
        failure = platform::Installer::I().startDetached(
            path, {QStringLiteral("/P"), QStringLiteral("/R"), QStringLiteral("/UPDATE")});
    }
    if (failure) {
        Json error = std::move(ready);
        error["state"] = "error";
        error["message"] = utf8(*failure);
        state_.set(error);
        qCDebug(lcUpdater).noquote() << "zelto-desktop updater: " + *failure;
        co_return;
    }
    framework::Clock::I().schedule(kQuitDelay, [] { DesktopWindow::I().quitForUpdate(); });
}

void DesktopUpdater::resetForTesting() {
    // Coroutines still waiting belong to the old generation and stop at their next comparison.
    ++generation_;
    checking_ = false;
    firstCheck_.stop();
    periodic_.stop();
    hiddenSub_ = framework::Subscription();
    listening_ = false;
    lastHidden_ = false;
    mayInstallBySelf = nullptr;
    verifiedPath_.clear();
    verifiedDigest_.clear();
    state_.set(std::nullopt);
    startTime_ = framework::Clock::I().now();
}

} // namespace zelto
