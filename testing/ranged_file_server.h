#pragma once
// A raw HTTP/1.1 file server on 127.0.0.1 (or another loopback address) for
// downloads that must be cut, resumed or stalled at an exact byte: whole
// answers and byte ranges of one document, with an ETag and Last-Modified,
// If-Range, refused ranges (a whole 200 answer), answers without a length
// (the body ends when the connection closes) or chunked, a stall after some
// bytes until released, an early close, scripted statuses and redirects, and
// a delay on the framework clock before each answer. Every request is
// recorded (request line and headers, names in lower case). One request per
// connection ("Connection: close").

#include "framework/clock.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <optional>



namespace testing_support {

class RangedFileServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method, path;
        QHash<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };
    // An answer that replaces the document's for one request.
    struct Scripted {
        int status = 500;
        QByteArray body;
        QByteArray contentType = "text/plain";
        QByteArray location;  // a redirect target
    };

    explicit RangedFileServer(QObject *parent = nullptr);
    ~RangedFileServer() override;

    bool start(const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const;
    // "http://{host}:{port}{path}"
    QByteArray url(const QByteArray &path = "/doc.pdf") const;

    // The document and its validators; changing the bytes changes the ETag.
    void setDocument(const QByteArray &bytes, const QByteArray &etag = "\"v1\"",
                     const QByteArray &lastModified = "Wed, 01 Jul 2026 10:00:00 GMT");
    QByteArray contentType = "application/pdf";
    bool honourRanges = true;  // false: every request gets the whole document (200)
    bool sendLength = true;    // false: no Content-Length, the close ends the body
    bool chunked = false;      // Transfer-Encoding: chunked (implies no length)
    // Send at most this many body bytes of the next answer, then close.
    std::optional<qint64> closeAfter;
    // Send this many body bytes of the next answer, then wait for release().
    std::optional<qint64> stallAfter;
    // Each answer waits this long on the framework clock before it is sent.
    framework::Duration delay{0};
    // Answers used, in order, before the document's.
    std::deque<Scripted> script;

    // Sends the rest of a stalled answer.
    void release();
    // Whether an answer is stalled now.
    bool stalled() const { return stalledSocket_ != nullptr; }

    QList<Request> requests;

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    void pump(QTcpSocket *socket);

    QTcpServer server_;
    QHostAddress address_;
    QByteArray document_, etag_, lastModified_;
    QHash<QTcpSocket *, QByteArray> pending_;
    struct Outgoing {
        QByteArray body;
        qint64 at = 0;
        qint64 limit = -1;  // -1: all of it
        bool chunked = false;
        bool stallWhenLimited = false;
    };
    QHash<QTcpSocket *, Outgoing> out_;
    QPointer<QTcpSocket> stalledSocket_;
    QList<framework::Clock::TimerId> timers_;
};

} // namespace testing_support
