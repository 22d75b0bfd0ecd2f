#pragma once
// The drawn face of one card of the partners' card book: the front image
// over a tile in the card's colour, or the tile with the card's initial.
//
// Object names for widget tests: "partner-card-face", its image "net-image".

#include "zelto/api/partners_api.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace zelto {

class NetImage;

// The colour of a card without an image: `colorText` when it spells a
// hexadecimal colour, else the palette colour of the trimmed seed (slate for
// a blank seed).
QColor quendaColor(const QString &colorText, const QString &seed);
// quendaColor of the row's colour and colour seed.
QColor partnerColor(const PartnerRow &row);

class PartnerCardFace : public QWidget {
    Q_OBJECT
public:
    // `letterSize`: the initial's pixel size; `cacheWidth`: the logical width
    // the front image is decoded at.
    PartnerCardFace(const PartnerRow &row, qreal letterSize, qreal cacheWidth, QWidget *parent = nullptr);
    // Rounds the face's corners by `radius` logical pixels.
    void setCornerRadius(qreal radius);
    // True while the front image is shown over the tile.
    bool showsImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    PartnerRow row_;
    qreal letterSize_;
    qreal radius_ = 0;
    NetImage *image_ = nullptr;
    bool loadStarted_ = false;
};

} // namespace zelto
