/*
 * Lets a test talk to running demo servers over real HTTP and WebSocket connections, with blocking
 * calls built on Qt's event loop. DevClient learns the server addresses from DemoServers, builds
 * each request with its current token and cookie, and waits for the reply before returning an
 * Answer. A sign-in stores the token that later requests carry, so it belongs before actions that
 * need one. RealtimeListener gathers pushed events in the order they arrive; they come in only
 * while events are being processed, so tests pair it with waitUntil.
 */
#pragma once
// A plain HTTP and WebSocket client for the devserver's tests: it speaks to
// the demo servers as the ZELTO client does, without the client's code.

#include "tools/devserver/demo_servers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>

#include <functional>
#include <map>

namespace devserver_tests {

using Json = nlohmann::ordered_json;

// The demo workspace file of this checkout.
QString workspacePath();

// The finished reply, copied out of the QNetworkReply so that it can outlive it. A status of 0
// means that no HTTP status was received.
struct Answer {
    int status = 0;
    QByteArray body;
    QList<QByteArray> cookies;  // the Set-Cookie values
    QByteArray contentType;
    // A body that is not JSON gives a discarded value instead of an exception, so check
    // is_object() or the status where that can happen.
    Json json() const { return Json::parse(body.constBegin(), body.constEnd(), nullptr, false); }
};

// Processes events until `done` or a generous real-time limit (a loaded machine is slow).
inline bool waitUntil(const std::function<bool()> &done) {
    // This timer measures real time, so the limit still works in tests that install a fake clock.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 30000) return false;
        // Replies and socket messages are delivered through this thread's event loop; sleeping
        // here instead would keep them from arriving.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Keeps no cookies: the tests send the ones they mean to (DevClient::cookie).
class NoCookieJar : public QNetworkCookieJar {
public:
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

class DevClient {
public:
    explicit DevClient(devserver::DemoServers &servers) {
        // Only variables ending in _BASE are kept as addresses, under their full names, such as
        // ZELTO_CHAT_BASE.
        for (const auto &[variable, base] : servers.environment())
            if (variable.endsWith("_BASE")) bases[variable] = QUrl(base);
        // The manager takes ownership of the jar, so it is not deleted here.
        net.setCookieJar(new NoCookieJar);
    }

    // Waits for the reply, copies what the tests read and schedules the reply's deletion, so a
    // caller must not use the pointer afterwards. A timeout is recorded as a test failure, but an
    // Answer is still returned.
    Answer run(QNetworkReply *reply) {
        Answer a;
        const bool finished = waitUntil([reply] { return reply->isFinished(); });
        EXPECT_TRUE(finished) << "no answer from " << reply->url().toString().toStdString();
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        a.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        for (const auto &[name, value] : reply->rawHeaderPairs())
            if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) a.cookies += value.split('\n');
        reply->deleteLater();
        return a;
    }
    // An empty token or cookie leaves its header out altogether, which is how a request is sent
    // without signing in.
    QNetworkRequest request(const QUrl &url) const {
        QNetworkRequest r(url);
        if (!token.isEmpty()) r.setRawHeader("Authorization", "Bearer " + token);
        if (!cookie.isEmpty()) r.setRawHeader("Cookie", cookie);
        return r;
    }
    Answer get(const QUrl &url) { return run(net.get(request(url))); }
    Answer chat(const QString &action, const QList<QPair<QString, QString>> &fields = {}) {
        // A relative path replaces what follows the last slash of the base, so a base with a path
        // of its own must end in a slash to keep it.
        QUrl url = bases["ZELTO_CHAT_BASE"].resolved(QUrl(QStringLiteral("modules/chat/api")));
        url.setQuery(QStringLiteral("action=") + action);
        QUrlQuery form;
        // Values are encoded before they enter the query because QUrlQuery leaves a plus sign
        // alone and form decoding would read it as a space. For example, "a+b&c" is sent as
        // "a%2Bb%26c".
        for (const auto &[name, value] : fields) form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        QNetworkRequest r = request(url);
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return run(net.post(r, form.toString(QUrl::FullyEncoded).toUtf8()));
    }
    // A multipart chat action with one file part (`partName`).
    Answer chatWithFile(const QString &action, const QList<QPair<QString, QString>> &fields, const QString &fileName,
                        const QByteArray &mime, const QByteArray &bytes, const QString &partName = QStringLiteral("file")) {
        QUrl url = bases["ZELTO_CHAT_BASE"].resolved(QUrl(QStringLiteral("modules/chat/api")));
        url.setQuery(QStringLiteral("action=") + action);
        // The content type is not set by hand as in the other posts, since Qt writes it with the
        // boundary that separates the parts.
        auto *parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &[name, value] : fields) {
            QHttpPart p;
            p.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
            p.setBody(value.toUtf8());
            parts->append(p);
        }
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(partName, fileName));
        file.setHeader(QNetworkRequest::ContentTypeHeader, mime);
        file.setBody(bytes);
        parts->append(file);
        QNetworkReply *reply = net.post(request(url), parts);
        // The parts are read while the request is being sent, so they must live as long as the
        // reply; as its child they are deleted along with it.
        parts->setParent(reply);
        return run(reply);
    }
    Answer revavePost(const QString &path, const QList<QPair<QString, QString>> &fields) {
        QUrlQuery form;
        for (const auto &[name, value] : fields) form.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        QNetworkRequest r = request(bases["ZELTO_REVAVE_BASE"].resolved(QUrl(path)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return run(net.post(r, form.toString(QUrl::FullyEncoded).toUtf8()));
    }
    // A JSON POST to an address.
    Answer postJson(const QUrl &url, const Json &body) {
        QNetworkRequest r = request(url);
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return run(net.post(r, QByteArray::fromStdString(body.dump())));
    }
    // A JSON POST to a path of the chat server.
    Answer chatJson(const QString &pathAndQuery, const Json &body) {
        QNetworkRequest r = request(bases["ZELTO_CHAT_BASE"].resolved(QUrl(pathAndQuery)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return run(net.post(r, QByteArray::fromStdString(body.dump())));
    }
    // Signs in on the back office as the client does; keeps the token.
    Answer signIn(const QString &email, const QString &password) {
        Answer a = revavePost(QStringLiteral("system/api/mobile/login.php"), {{"email", email}, {"password", password}});
        const Json body = a.json();
        // The token changes only when the body holds a string token. A refused sign-in therefore
        // leaves an earlier token in place.
        if (body.is_object() && body.value("token", Json()).is_string()) token = QByteArray::fromStdString(body["token"].get<std::string>());
        return a;
    }

    // Reading a name that is not there with [] adds an empty address, so a misspelt variable shows
    // up as a failed request.
    std::map<QByteArray, QUrl> bases;
    QByteArray token;
    QByteArray cookie;  // sent as the Cookie header when set

private:
    QNetworkAccessManager net;
};

// The texts the realtime socket brought, parsed.
class RealtimeListener {
public:
    void open(const QUrl &url) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString &text) {
            const Json event = Json::parse(text.toStdString(), nullptr, false);
            // Texts that are not JSON objects are dropped, so count can look up a key in every
            // stored event.
            if (event.is_object()) events.push_back(event);
        });
        socket.open(url);
        // Waits for the connection so that events caused by the test's next action find the socket
        // open.
        waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    int count(const std::string &type) const {
        int n = 0;
        // An event without a type counts as having an empty one. The comparison adds 1 for a match
        // and 0 otherwise.
        for (const Json &e : events) n += e.value("type", "") == type;
        return n;
    }
    QWebSocket socket;
    std::vector<Json> events;
};

} // namespace devserver_tests
