#pragma once
// One business card of the card book: both faces, the image manager, the
// share row, the header with the company link, chips and meta line, the
// field lines (or the edit form), the actions and the back-office history.
// Its state and requests are PartnerDetailState.
//
// Children for widget tests: "partner-detail-bar" with "partner-detail-favorite",
// "partner-detail-edit", "partner-detail-save", "partner-detail-saving",
// "partner-detail-open-web"; "partner-detail-front", "partner-detail-back";
// "partner-detail-media" with chips "partner-media-front", "partner-media-back",
// "partner-media-delete-front", "partner-media-delete-back";
// "partner-detail-share" with "partner-share-image", "partner-share-vcard",
// "partner-share-profile"; "partner-detail-kana", "partner-detail-name",
// "partner-detail-company", "partner-detail-chips", "partner-detail-meta";
// "partner-detail-fields" (lines "partner-field-<form key>"), in edit mode
// "partner-edit-<form key>" with "partner-edit-dot-<form key>";
// "partner-detail-actions" with "partner-action-source", "partner-action-copy-row",
// "partner-action-publish", "partner-action-copy", "partner-action-delete";
// "partner-detail-history"; "partners-error-banner", "partners-status-block",
// "partner-detail-spinner", "partner-detail-progress".

#include "zelto/screens/partners/partner_detail_state.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace zelto {

class QAppBar;

class PartnerDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit PartnerDetailScreen(qint64 id, QWidget *parent = nullptr);
    PartnerDetailState &state() { return *state_; }

    void shareVcard();
    QCoro::Task<void> shareImage();
    QCoro::Task<void> confirmDelete();
    QCoro::Task<void> replaceImage(bool back);
    QCoro::Task<void> confirmDeleteImage(bool back);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The mouse's back button ends edit mode, as the Back key does.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuild();
    void rebuildActions();
    void refreshEditMarks();
    void back();
    void openCard(qint64 id);
    void openImage(const QString &url, const QString &title);
    QWidget *cardsBlock();
    QWidget *mediaManager();
    QWidget *shareRow();
    QWidget *header();
    QWidget *fieldsBlock();
    QWidget *editForm();
    QWidget *actionsBlock();
    QWidget *historyBlock();

    PartnerDetailState *state_ = nullptr;
    bool started_ = false;
    QAppBar *bar_ = nullptr;
    QWidget *actions_ = nullptr;
    QHBoxLayout *actionsRow_ = nullptr;
    QVBoxLayout *content_ = nullptr;
    QWidget *body_ = nullptr;
};

// The full-screen viewer of a card image: black, fitted, zoomable up to five
// times with the wheel or the keys + and -, and panned by scrolling.
class PartnerImageViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxZoom = 5;
    PartnerImageViewer(const QString &url, const QString &title, QWidget *parent = nullptr);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutImage();
    QScrollArea *scroll_ = nullptr;
    QWidget *image_ = nullptr;
    double zoom_ = 1;
};

} // namespace zelto
