#include "runner/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace runner {

Q_LOGGING_CATEGORY(lcInstance, "zelto-instance")

namespace {

constexpr quint32 kMaxMessage = 1 << 20;  // a command line never comes near this

QByteArray encode(const QStringList &args) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << args;
    QByteArray frame;
    QDataStream head(&frame, QIODevice::WriteOnly);
    head << quint32(body.size());
    return frame + body;
}

// A complete frame at the start of `buffer`, or none yet; `bad` when the
// bytes cannot be a frame.
std::optional<QStringList> decode(const QByteArray &buffer, bool &bad) {
    bad = false;
    if (buffer.size() < 4) return std::nullopt;
    quint32 size = 0;
    QDataStream head(buffer.left(4));
    head >> size;
    if (size > kMaxMessage) {
        bad = true;
        return std::nullopt;
    }
    if (quint32(buffer.size()) < 4 + size) return std::nullopt;
    QDataStream in(buffer.mid(4, size));
    in.setVersion(QDataStream::Qt_6_0);
    QStringList args;
    in >> args;
    if (in.status() != QDataStream::Ok) {
        bad = true;
        return std::nullopt;
    }
    return args;
}

} // namespace

QString SingleInstance::defaultName() {
#ifdef Q_OS_WIN
    // Named pipes are per machine: the user name keeps users apart.
    return QStringLiteral("ZELTO-Desktop-Orvane-") + qEnvironmentVariable("USERNAME");
#else
    // The runtime directory belongs to the user alone (mode 0700).
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(QStringLiteral("ZELTO-Desktop-Orvane"));
#endif
}

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), name_(std::move(name)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim(const QStringList &args, std::chrono::milliseconds timeout) {
    // Two starts at the same moment decide one after the other.
    const QString lockPath = QDir::isAbsolutePath(name_) ? name_ + QStringLiteral(".lock")
                                                         : QDir::temp().filePath(name_ + QStringLiteral(".lock"));
    QLockFile lock(lockPath);
    if (!lock.tryLock(int(timeout.count())))
        qCWarning(lcInstance) << "instance lock unavailable:" << lock.error();

    if (handOver(args, timeout)) return Role::Secondary;
    if (listen()) return Role::Primary;
    qCWarning(lcInstance) << "single instance unavailable:" << server_.errorString();
    return Role::Alone;
}

void SingleInstance::release() { server_.close(); }

bool SingleInstance::handOver(const QStringList &args, std::chrono::milliseconds timeout) {
    QElapsedTimer t;
    t.start();
    const auto left = [&] { return int(std::max<qint64>(1, timeout.count() - t.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(left())) return false;  // nobody listens (or a stale socket)
    socket.write(encode(args));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(left())) {
            qCWarning(lcInstance) << "could not hand over the arguments:" << socket.errorString();
            return true;  // an instance runs: a second window would be worse than a lost command line
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(left());
    return true;
}

bool SingleInstance::listen() {
    if (server_.listen(name_)) return true;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) return false;
    // Left behind by an instance that ended without cleaning up: nobody
    // answered on it above, so it is free to take.
    QLocalServer::removeServer(name_);
    return server_.listen(name_);
}

void SingleInstance::accept() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        const auto read = [this, socket, buffer, done] {
            if (*done) return;
            buffer->append(socket->readAll());
            bool bad = false;
            const auto args = decode(*buffer, bad);
            if (bad) {
                qCWarning(lcInstance) << "invalid message from another instance";
                *done = true;
                socket->abort();
                return;
            }
            if (!args) return;
            *done = true;
            emit argumentsReceived(*args);
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        connect(socket, &QLocalSocket::disconnected, this, [socket, read] {
            read();  // whatever arrived with the end of the connection
            socket->deleteLater();
        });
        read();
    }
}

} // namespace runner
