#pragma once
// Plays a network video that needs request headers (the sign-in) through a
// player that cannot send any: a relay on 127.0.0.1 with one unguessable
// path that forwards each request (ranges included) to the real address
// with the headers and streams the answer back. Only that path is served;
// redirects are not followed, so the headers never go to another address.
// The relay lives as long as this object.

#include "platform/api_transport.h"

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QTcpServer;

namespace platform {

class AuthMediaSource : public QObject {
    Q_OBJECT
public:
    AuthMediaSource(QUrl target, HeaderList headers, QObject *parent = nullptr);
    ~AuthMediaSource() override;

    // Starts listening; false when no loopback port could be had.
    bool start();
    // The address to hand to the player ("http://127.0.0.1:PORT/<secret>").
    QString address() const;

private:
    void serve();

    QUrl target_;
    HeaderList headers_;
    QString secret_;
    QTcpServer *server_ = nullptr;
    QNetworkAccessManager *net_ = nullptr;
};

} // namespace platform
