#pragma once
// What every screen of the card book shares: the user text of a failed
// card-service call, picking a card photo (and discarding the copy made of
// it), and the small stateless views: the grid tile of a card with its
// badge, the full-screen status block, the error banner, the action chip and
// the column header of the list. The card face and the card colour are in
// partner_row.h.
//
// Object names for widget tests: "partner-grid-card" with "partner-card-face",
// "partner-grid-star", "partner-grid-badge", "partner-grid-name",
// "partner-grid-company", "partner-grid-title"; "partners-status-block" with
// "partners-status-title", "partners-status-message", "partners-status-action";
// "partners-error-banner" with "partners-error-text", "partners-error-close";
// "partner-action-chip"; "partner-slim-header" with "partner-head-<column>".

#include "zelto/screens/partners/partner_row.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPainter;

namespace zelto {

// The user text of a failed card-service call: the service's error codes
// become their texts, anything else reads as apiErrorText gives it.
QString partnersError(const std::exception_ptr &error);
QString partnersError(const std::exception &error);

enum class ImageSource { gallery, camera };

// A picked card photo. `temporaryCopy` is set only for a file this program
// wrote (a scaled JPEG copy); the user's own file never has it.
struct CardPhoto {
    QString path;
    bool temporaryCopy = false;
};

// The source to pick a card photo from: on the desktop always the gallery
// (the file dialog), without asking.
QCoro::Task<std::optional<ImageSource>> askImageSource();
// Lets the user pick one image. An image larger than kMaxCardPhotoSide or
// not a JPEG is handed on as a scaled JPEG copy; a missing or empty file
// gives none. A dialog that cannot open shows a toast and gives none.
inline constexpr int kMaxCardPhotoSide = 2400;
inline constexpr int kCardPhotoQuality = 88;
QCoro::Task<std::optional<CardPhoto>> pickCardPhoto(ImageSource source, QWidget *parent = nullptr);
// Deletes the photo's file when this program made it; never fails and never
// touches a user's own file.
void deleteQuietly(const CardPhoto &photo);

// Runs `run` once the click being handled is over, unless `context` is gone
// by then. A menu or file dialog runs an event loop of its own, in which a
// reply may rebuild (and delete) the chip that opened it: opened from here,
// no chip's handler runs under it.
void afterClick(QObject *context, std::function<void()> run);

// Paints one tile of the card book's grid as PartnerGridCard lays it out,
// into `box` (its corners left as they are). `front` is the decoded front
// image, cover-fitted into the face; without one the face is the card's
// colour with its initial, or the colour at 35 % while `loading`.
void paintPartnerTile(QPainter &p, const QRectF &box, const PartnerRow &row, const QImage &front, bool loading);

// One tile of the card book's grid.
class PartnerGridCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleSlotHeight = 22;
    PartnerGridCard(const PartnerRow &row, std::function<void()> onTap, qreal cacheWidth, QWidget *parent = nullptr);
    const PartnerRow &row() const { return row_; }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PartnerRow row_;
    std::function<void()> onTap_;
    PartnerCardFace *face_ = nullptr;
    QWidget *star_ = nullptr;
    QWidget *badge_ = nullptr;
    QWidget *text_ = nullptr;
};

// A screen's only content when there is nothing else to show.
class PartnersStatusBlock : public QWidget {
    Q_OBJECT
public:
    PartnersStatusBlock(char32_t icon, const QString &title, const QString &message,
                        const QString &actionLabel = QString(), std::function<void()> onAction = {},
                        QWidget *parent = nullptr);
};

// A full-width amber bar with the message and a close button; its owner
// removes it when `onDismiss` runs.
class PartnersErrorBanner : public QWidget {
    Q_OBJECT
public:
    PartnersErrorBanner(const QString &message, std::function<void()> onDismiss, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A small bordered button; without `onTap` it is drawn the same and does nothing.
class PartnerActionChip : public QWidget {
    Q_OBJECT
public:
    PartnerActionChip(char32_t icon, const QString &label, std::function<void()> onTap = {}, bool danger = false,
                      QWidget *parent = nullptr);
    bool enabledChip() const { return bool(onTap_); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> onTap_;
    bool danger_;
};

// The column header above the list view, matching PartnerSlimRow's columns.
class PartnerSlimHeader : public QWidget {
    Q_OBJECT
public:
    explicit PartnerSlimHeader(bool showCategory, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace zelto
