#pragma once
// The user's own business card drawn in code: the printed front (logo,
// person, company block with its contact rows, divisions, slogan and the QR
// codes of the person's links) and the back (brand colour, turned outlines,
// the white emblem with its accent, the tagline). Both are laid out on a
// 910 x 550 canvas (the 91 x 55 mm card at ten units a millimetre) scaled
// uniformly into the view. The geometry and the derived texts are plain
// functions; the painters draw onto any QPainter already scaled to the canvas,
// so tests render them into an image.
//
// Object names: "business-card-front", "business-card-back".

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace zelto {

struct BusinessCardData {
    QString name;
    QString romanisedName;
    QString department;
    QString title;
    QString personalPhone;
    QString email;
    QString linkedinUrl;
    QString instagramUrl;
    QString companyName;
    QString postal;
    QString address;
    QString companyPhone;
    QString fax;
    QString siteUrl;
    QString tagline;
    QString slogan;
    QString logoUrl;
    QString wordmarkUrl;
    QStringList divisionLabels;

    // The name without white space (U+3000 included) is longer than eight
    // code points: it is printed smaller.
    bool compactName() const;
    // Department and title, those not blank, joined by " · ".
    QString role() const;
    bool operator==(const BusinessCardData &) const = default;
};

// One contact row of the front's company block.
struct CardContactRow {
    char32_t icon;
    QString text;
    bool operator==(const CardContactRow &) const = default;
};
QList<CardContactRow> cardContactRows(const BusinessCardData &data);

// One link printed as a QR code on the front: its label and address.
struct CardLink {
    QString label;
    QString url;
    bool operator==(const CardLink &) const = default;
};
QList<CardLink> cardLinks(const BusinessCardData &data);

// The glyph of a division's icon key.
char32_t divisionIcon(const QString &key);

namespace card_canvas {
inline constexpr double kWidth = 910;
inline constexpr double kHeight = 550;
// Canvas units per CSS pixel of text (a 96-dpi pixel in tenths of a millimetre).
inline constexpr double kTextUnit = 2.6458;
// The largest card rectangle of the canvas's proportions inside `box`, centred.
QRectF fit(const QRectF &box);
// Canvas units to the pixels of a card `width` wide.
inline double scale(double width) { return width / kWidth; }
// The accent polygon of the back's emblem, in its 108 x 140 cut.
const QPolygonF &accentClip();
// The image painted `height` high at its own proportions (at most 700 wide there).
QSizeF emblemImageSize(const QImage &image, double height);
} // namespace card_canvas

// Paint a face onto `p`, whose coordinates are the card canvas. `logo` and
// `wordmark` are the loaded pictures (null when there is none or it failed).
void paintCardFront(QPainter &p, const BusinessCardData &data, const QStringList &divisionIcons, const QImage &logo);
void paintCardBack(QPainter &p, const BusinessCardData &data, const QImage &wordmark);

// The common frame: the card's proportions, a drop shadow, the background,
// the clip and the canvas scaled to the view. Loads its picture without the
// API's headers.
class BusinessCardFace : public QWidget {
    Q_OBJECT
public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {520, heightForWidth(520)}; }
    const BusinessCardData &data() const { return data_; }

protected:
    BusinessCardFace(BusinessCardData data, QString pictureUrl, int decodeWidth, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;
    virtual void paintCanvas(QPainter &p) = 0;
    virtual QColor background() const = 0;
    const QImage &picture() const { return picture_; }

private:
    QCoro::Task<void> load(QString url, int decodeWidth);
    BusinessCardData data_;
    QImage picture_;
};

class BusinessCardFront : public BusinessCardFace {
    Q_OBJECT
public:
    BusinessCardFront(BusinessCardData data, QStringList divisionIcons, QWidget *parent = nullptr);

protected:
    void paintCanvas(QPainter &p) override;
    QColor background() const override { return Qt::white; }

private:
    QStringList icons_;
};

class BusinessCardBack : public BusinessCardFace {
    Q_OBJECT
public:
    explicit BusinessCardBack(BusinessCardData data, QWidget *parent = nullptr);

protected:
    void paintCanvas(QPainter &p) override;
    QColor background() const override { return QColor(0x00, 0x54, 0x77); }
};

} // namespace zelto
