#pragma once
// QR codes: the module matrix libqrencode makes for a text, and a view that
// paints it in black on white, whole modules of equal size, centred with a
// quiet zone around them. Object name "qr-code".

#include <QString>
#include <QVector>
#include <QWidget>

namespace zelto {

class QrMatrix {
public:
    // The symbol for `text` as UTF-8 (smallest version, error correction M);
    // an empty matrix when it cannot be encoded.
    static QrMatrix encode(const QString &text);

    // Modules per side; 0 for an empty matrix.
    int size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    bool dark(int x, int y) const { return dark_[y * size_ + x]; }

private:
    int size_ = 0;
    QVector<bool> dark_;
};

class QrCodeView : public QWidget {
    Q_OBJECT
public:
    // Quiet zone around the symbol, in modules.
    static constexpr int kQuietModules = 2;

    explicit QrCodeView(const QString &text = {}, int side = 190, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }
    const QrMatrix &matrix() const { return matrix_; }
    // The square the modules cover at the current size; empty when nothing is drawn.
    QRect symbolRect() const;
    // Pixels per module at the current size.
    int moduleSide() const;

    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QrMatrix matrix_;
    int side_;
};

} // namespace zelto
