#pragma once
// One card of the partners' card book as the lists show it, and the drawn
// face of that card: the front image over a tile in the card's colour, or
// the tile with the card's initial.
//
// Object names for widget tests: "partner-card-face", its image "net-image".

#include "zelto/core/models/json_read.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace zelto {

class NetImage;

struct PartnerRow {
    qint64 id = 0;
    QString name;
    QString nameKana;
    QString company;
    QString title;
    QString category;
    QString color;    // the card's own colour text, may be empty
    QString initial = QStringLiteral("?");
    bool hasCard = false;
    QString frontUrl;  // the front image's address; empty without one
    bool favorite = false;
    QString visibilityState = QStringLiteral("team");
    QString status = QStringLiteral("published");
    QString ownerName;
    QString updatedAt;

    // The record of the business-card service's JSON object; missing values
    // take the defaults above. A card with a front image gets the service's
    // media address of it, versioned by `updatedAt`.
    static PartnerRow fromJson(const Json &json);
    // The trimmed company, else the trimmed name.
    QString colorSeed() const;
    bool isDraft() const { return status == u"draft"; }
    bool operator==(const PartnerRow &) const = default;
};

// The card palette colour of a seed: one of ten, by a hash of its UTF-8 bytes.
QRgb partnerColorValue(const QString &seed);
// The tile colour of a card: its own colour text when that spells one, else
// the palette colour of its seed (slate for a blank seed).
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
