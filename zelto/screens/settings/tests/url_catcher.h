#pragma once
// Takes the addresses of one scheme that the code hands to the system, in
// place of the system, while it lives.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace zelto::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString &scheme) : scheme_(scheme) { QDesktopServices::setUrlHandler(scheme, this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }

private:
    QString scheme_;
};

} // namespace zelto::test
