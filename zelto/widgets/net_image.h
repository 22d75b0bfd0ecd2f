#pragma once
// The network image view: the one view through which the app shows a picture
// from an address. A web address whose path ends in ".svg" is a vector
// picture; any other web address (or a path on the chat server) is a raster
// picture read from the shared image file cache, under the stable key of the
// absolute address, so that a picture the engine prefetched shows without a
// download and re-signed addresses share one file. Local files are opened
// only when the caller marks them as the app's own (setLocalFile); any other
// text that is not an address shows the error view.
//
// Raster pictures are decoded at the width they are shown at (decode width
// times the device pixel ratio); large pictures decode on a worker thread,
// and pictures beyond kMaxPixels, kMaxSide or kMaxBytes are refused.
//
// Set the fields first, the address last: setUrl / setLocalFile start the load.
//
// Object names for widget tests: "net-image", and for the default views
// "net-image-placeholder" and "net-image-error".

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zelto {

enum class ImageFit { Cover, Contain };

class NetImage : public QLabel {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Shown, Failed };

    // Pictures with more pixels, a longer side or more bytes are refused.
    static constexpr qint64 kMaxPixels = 50'000'000;
    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxBytes = 40LL * 1024 * 1024;
    // Pictures with at most this many pixels decode at once on the UI thread.
    static constexpr qint64 kInlineDecodePixels = 1'000'000;

    explicit NetImage(QWidget *parent = nullptr);

    // The key under which the image of `url` (relative to the chat server or absolute) is cached.
    static QString cacheKey(const QString &url);
    // The physical decode width for these fields at `dpr`; none for the natural size.
    static std::optional<int> decodeWidth(std::optional<double> cacheWidth, std::optional<double> width, qreal dpr);
    // The picture of a file or of bytes decoded at `decodeWidth` physical
    // pixels (none: natural size), or a null image when it cannot be read or
    // is too large. Safe on any thread.
    static QImage decodeFile(const QString &path, std::optional<int> decodeWidth);
    static QImage decodeBytes(const QByteArray &bytes, std::optional<int> decodeWidth);
    // The vector picture of `bytes` drawn at `size` physical pixels (its own
    // size when empty), or a null image. Safe on any thread.
    static QImage renderSvg(const QByteArray &bytes, QSize size);

    // The raster picture of `url` (as setUrl takes it) through the shared
    // file cache, decoded on a worker at `decodeWidth` physical pixels, for
    // views that paint many pictures themselves (grids with a delegate). A
    // null image when it cannot be fetched or read, or the address is none.
    // `authAddress` as setAuthAddress takes it.
    static QCoro::Task<QImage> thumbnail(QString url, bool withAuth, std::optional<int> decodeWidth,
                                         QString authAddress = {});

    // ---- fields
    void setBox(std::optional<double> width, std::optional<double> height);
    void setFit(ImageFit fit) { fit_ = fit; }
    // Send the chat server's headers (with the bearer token). They go only
    // to the chat server itself, over https or on the loopback interface.
    void setWithAuth(bool on) { withAuth_ = on; }
    // Send the chat client's headers with this one address as well (the
    // access to a notification photo), when it lies on one of the app's own
    // servers; never with another address.
    void setAuthAddress(const QString &address) { authAddress_ = address; }
    void setCacheWidth(std::optional<double> width) { cacheWidth_ = width; }
    // The picture shown as the circle inscribed in the box, with a smooth edge.
    void setRound(bool on) {
        round_ = on;
        update();
    }
    // Views shown while loading and on failure; the image takes ownership.
    void setPlaceholder(QWidget *view);
    void setErrorView(QWidget *view);

    // A web address or a path on the chat server; empty for none.
    void setUrl(const QString &url);
    // A file of the app's own (its caches, its downloads, a file the user picked).
    void setLocalFile(const QString &path);

    QString url() const { return url_; }
    State state() const { return state_; }
    // True once the image is shown.
    bool loaded() const { return state_ == State::Shown; }

signals:
    // Every change of state(): loading, shown, failed.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Kind { None, Raster, Vector, Local };
    void start(Kind kind, const QString &address);
    QCoro::Task<void> loadRaster(QString address, QString key, quint64 generation);
    QCoro::Task<void> loadVector(QString address, quint64 generation);
    QCoro::Task<void> loadLocal(QString path, quint64 generation);
    // Shows the file at once when it is small; false when it must decode elsewhere or failed.
    bool showFileInline(const QString &path);
    // A decoded picture of the load `generation`: shown, or the error view when null.
    // A downloaded picture fades in over the placeholder, which fades out.
    void showDecoded(const QImage &image, quint64 generation, bool fade = false);
    void showImage(const QImage &image, bool fade = false);
    void stopFades();
    void setState(State state);
    void applyBox();
    QSize physicalBox() const;
    std::optional<int> currentDecodeWidth() const;

    QString url_;
    QString key_;
    Kind kind_ = Kind::None;
    State state_ = State::Empty;
    quint64 generation_ = 0;
    std::optional<double> width_, height_, cacheWidth_;
    ImageFit fit_ = ImageFit::Cover;
    bool withAuth_ = false;
    QString authAddress_;
    QPointer<QWidget> placeholder_, error_;
    bool ownPlaceholder_ = true, ownError_ = true;
    // Fades: the picture's opacity while it fades in; the placeholder stays
    // visible until its own fade ends.
    QPointer<QVariantAnimation> imageFade_, placeholderFade_;
    qreal imageOpacity_ = 1.0;
    bool placeholderFading_ = false;
    bool round_ = false;
};

} // namespace zelto
