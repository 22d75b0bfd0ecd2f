#pragma once
// The answer of one desktop-portal request ("org.freedesktop.portal.Request"
// "Response"): 0 when the user went through with it, 1 when they cancelled,
// 2 when it failed otherwise.

#include <QObject>
#include <QVariantMap>

namespace runner {

class PortalResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void onResponse(uint code, const QVariantMap &results) {
        Q_UNUSED(results);
        emit answered(code);
    }

signals:
    void answered(uint code);
};

} // namespace runner
