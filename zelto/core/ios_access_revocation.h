#pragma once
// Phone builds announce that the organisation withdrew this device's access
// (a 403 "ios_organization_required" for the current token). Nothing listens
// on the desktop; the stream exists so the HTTP client has one place to tell.

#include <QObject>
#include <QString>

namespace zelto {

class IosAccessRevocation : public QObject {
    Q_OBJECT
public:
    // The stream, created on first use.
    static IosAccessRevocation &events();
    // Tells the listeners at once (synchronously).
    static void report(const QString &token);

signals:
    void revoked(const QString &token);

private:
    IosAccessRevocation() = default;
};

} // namespace zelto
