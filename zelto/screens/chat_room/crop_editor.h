#pragma once
// The crop editor of the attach preview: the photo fitted into the editor
// under a crop rectangle, moved by dragging its inside and resized by its four
// corner handles, with the rest of the photo dimmed and a rule-of-thirds grid.
// It only computes fractions: every drag movement hands the new ones to
// onChanged, and the owner gives them back with setCrop (the next movement
// starts from what it was given).
//
// Children for widget tests: "crop-move" (the crop rectangle's hit area) and
// the 36 px handles "crop-tl", "crop-tr", "crop-bl", "crop-br".

#include "zelto/core/photo_edit.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>

namespace zelto {

inline constexpr double kCropMinFraction = 0.08;
inline constexpr int kCropHandleHit = 36;

// The edges a drag moves: a handle's two, none for the inside.
enum CropEdge { kCropLeft = 1, kCropTop = 2, kCropRight = 4, kCropBottom = 8 };

struct CropLayout {
    QRectF photo;  // the fitted photo in editor coordinates
    QRectF crop;   // the crop rectangle in editor coordinates
};

// Fits a photo of `image` pixels into `editor` less 56 px left and right and
// 32 px top and bottom (enlarging a small one), centred.
CropLayout cropLayout(QSizeF editor, QSize image, const CropFractions &crop);

// One drag movement of (dx, dy) editor pixels over a photo fitted at `fitted`
// size: moves the `edges` of a handle, each clamped to the photo and 8 % short
// of the opposite edge, or with no edges slides the whole rectangle, its size
// kept, within the photo.
CropFractions cropDrag(const CropFractions &crop, double dx, double dy, QSizeF fitted, int edges);

class CropEditor : public QWidget {
    Q_OBJECT
public:
    CropEditor(QString path, QSize imageSize, QImage picture, CropFractions crop,
               std::function<void(CropFractions)> onChanged, QWidget *parent = nullptr);

    const QString &path() const { return path_; }
    QSize imageSize() const { return imageSize_; }
    const CropFractions &crop() const { return crop_; }
    void setCrop(const CropFractions &crop);
    CropLayout currentLayout() const { return cropLayout(size(), imageSize_, crop_); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CropHit;
    void placeHits();
    void dragBy(QPointF delta, int edges);

    QString path_;
    QSize imageSize_;
    QImage picture_;
    CropFractions crop_;
    std::function<void(CropFractions)> onChanged_;
    std::array<QWidget *, 5> hits_{};  // move, tl, tr, bl, br
};

} // namespace zelto
