#pragma once
// One attachment shown inside the kit: an image directly (zoom 1 to 6 times,
// drag to pan); a PDF, or an office document converted to PDF by the
// service, fetched into a private temporary copy and handed to the system's
// viewer. The page always offers a download (save as) and, once a local copy
// exists, sharing it. It is reached through the tile's scan guard, so the
// file is never one the service rated dangerous.
//
// AuthImageView is the image of a service path loaded with the kit's
// authorisation (one fetch per set of inputs, no cache across views), its
// fallback shown until a picture is there.
//
// Children for widget tests: "ormail-preview-close", "ormail-preview-title",
// "ormail-preview-share", the download controls "ormail-preview-download"
// (compact) and "ormail-preview-download-labelled", the body states
// "ormail-preview-image", "ormail-preview-loading", "ormail-preview-fail"
// (its text "ormail-preview-message"), "ormail-preview-doc" with its
// "ormail-preview-open".

#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/models.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace ormail_kit {

class L;

// The name of a copy: the part after the last "/" or "\", each character
// other than ASCII letters and digits, "_", blanks, ".", "-", "(", ")", "[",
// "]" replaced by "_". Never a path.
QString sanitisedAttachmentName(const QString &filename);

// The page's download control: a labelled outlined button, or a compact icon
// button (a small ring while busy).
class DownloadAction : public QWidget {
    Q_OBJECT
public:
    DownloadAction(qint64 uid, QString folder, MailAttachment attachment, bool labelled, QWidget *parent = nullptr);
    bool busy() const { return busy_; }
    QCoro::Task<void> _run();

protected:
    bool event(QEvent *e) override;

private:
    void render();
    qint64 uid_;
    QString folder_;
    MailAttachment attachment_;
    bool labelled_;
    bool busy_ = false;
    bool built_ = false;
    QHBoxLayout *box_ = nullptr;
};

class AuthImageView : public QWidget {
    Q_OBJECT
public:
    using Fallback = std::function<QWidget *()>;
    AuthImageView(QString path, Json query, Fallback fallback, int decodeWidth = 0, QWidget *parent = nullptr);
    void setInputs(QString path, Json query);
    bool hasImage() const { return !image_.isNull(); }
    const QImage &image() const { return image_; }
    // The zoom factor, 1 to 6.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

protected:
    void paintEvent(QPaintEvent *) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    QCoro::Task<void> fetch(quint64 run);
    void showFallback(bool on);
    QString path_;
    Json query_;
    Fallback fallback_;
    int decodeWidth_;
    quint64 run_ = 0;
    QImage image_;
    QWidget *fallbackView_ = nullptr;
    double zoom_ = 1;
    QPointF pan_;
    QPointF dragFrom_;
};

class AttachmentPreviewPage : public QWidget {
    Q_OBJECT
public:
    AttachmentPreviewPage(qint64 uid, QString folder, MailAttachment attachment, QWidget *parent = nullptr);

    const QString &kind() const { return kind_; }
    bool loading() const { return loading_; }
    const QString &error() const { return error_; }
    const QString &localPath() const { return localPath_; }

    // The message of a failed fetch.
    static QString _msg(const L &l, std::exception_ptr failure);
    QCoro::Task<void> _loadDoc();
    void _share();

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void build();
    void render();
    QWidget *failPanel(const QString &message);
    QWidget *docPanel();
    QWidget *loadingPanel();
    // The name of the local copy, which holds a PDF whatever the file is called.
    QString copyName() const;

    qint64 uid_;
    QString folder_;
    MailAttachment attachment_;
    QString kind_;
    bool loading_ = false;
    QString error_;
    QString localPath_;
    bool built_ = false;
    bool started_ = false;
    bool closing_ = false;
    QWidget *share_ = nullptr;
    QVBoxLayout *body_ = nullptr;
    QWidget *content_ = nullptr;
    QString shown_;  // which state the body shows
};

} // namespace ormail_kit
