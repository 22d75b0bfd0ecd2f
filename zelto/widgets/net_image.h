#pragma once
// The network image view: shows the image of an address from the shared
// image file cache, under the stable key of the absolute address, so that a
// picture the engine prefetched shows without a download; a missing file is
// fetched once into the cache and then shown.
//
// Object name for widget tests: "net-image".

#include <QLabel>
#include <QString>

#include <QCoro/QCoroTask>

namespace zelto {

class NetImage : public QLabel {
    Q_OBJECT
public:
    explicit NetImage(QWidget *parent = nullptr);

    // The key under which the image of `url` (relative to the chat server or absolute) is cached.
    static QString cacheKey(const QString &url);

    void setUrl(const QString &url);
    QString url() const { return url_; }
    // True once the image is shown.
    bool loaded() const { return loaded_; }

private:
    QCoro::Task<void> load(QString address, QString key);
    bool showFile(const QString &path);

    QString url_;
    QString key_;
    bool loaded_ = false;
};

} // namespace zelto
