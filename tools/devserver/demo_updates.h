#pragma once
// The demo's update server: `latest.json` offering the next minor version of
// the installed build, and a stand-in installer signed at start with a key
// pair made there. The client's update base and public key point to it
// (ZELTO_UPDATE_BASE, ZELTO_UPDATE_PUBKEY), so the update banner shows about
// 20 s after the client starts.

#include "testing/fake_server.h"
#include "testing/minisign_signer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace devserver {

class DemoUpdates {
public:
    using Json = nlohmann::ordered_json;

    // Signs the installer and starts listening, on `port` when it is free;
    // false with `error` set on failure.
    bool start(QString &error, quint16 port = 0);
    quint16 port() const { return server_.port(); }
    // ZELTO_UPDATE_BASE and ZELTO_UPDATE_PUBKEY for the client.
    QList<QPair<QByteArray, QString>> environment() const;

    // The version after `installed`: its minor number raised by one ("0.1.0" gives "0.2.0").
    static QString nextVersion(const QString &installed);
    QString offeredVersion() const { return version_; }
    QByteArray installer() const { return installer_; }
    Json manifest() const;

private:
    testing_support::FakeResponse answer(const testing_support::RecordedRequest &request) const;

    testing_support::MinisignSigner signer_;
    testing_support::FakeServer server_;
    QString version_;
    QByteArray installer_;
    QString signature_;
};

} // namespace devserver
