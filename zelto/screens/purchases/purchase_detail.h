#pragma once
// One purchase request in full, as the board shows it beside the list or on
// its own screen: the hero (photo, stage pill, title, number and quantity,
// prices when allowed, the outside links), the fact tiles, the notes, the
// timeline and the user's withdrawals. It only shows what it is given.
//
// Children for widget tests: "purchase-detail" (the scroll area),
// "purchase-detail-body-<id>", "purchase-detail-photo", "purchase-price",
// "purchase-open-revave", "purchase-product-link", the tiles
// "purchase-fact-<requester|decided|supplier|requested_at|expected|received|case|where|reason>",
// "purchase-step-avatar-<index>", "purchase-timeline", "purchase-withdrawals";
// the zoom dialog "purchase-zoom" with its "purchase-zoom-close".

#include "zelto/core/models/json_read.h"

#include <QWidget>

class QScrollArea;

namespace zelto {

class Avatar;
class PanZoomImage;

class PurchaseDetail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 720;
    static constexpr int kMaxContentWidth = 980;
    static constexpr qreal kZoomMax = 5;

    PurchaseDetail(Json item, Json labels, QWidget *parent = nullptr);

    // The server's text for `key` when not empty and not the key itself, else the built-in text.
    QString label(const QString &key) const;
    bool wide() const { return wide_; }
    const Json &item() const { return item_; }

    // The round avatar of a person: the photo (a relative address is on the
    // back-office server) or initials on a colour of `seed`.
    static Avatar *personAvatar(const QString &url, const QString &name, const Json &seed, int size,
                                QWidget *parent = nullptr);
    // The avatar address after the back-office rule: trimmed, joined to the server when it has no scheme.
    static QString avatarAddress(const QString &url);
    // The decider's avatar address: the buyer's when the buyer decided, else
    // that of the first timeline step by the decider that has one.
    static QString decidedAvatar(const Json &item);
    // The quantity and unit: "3 pcs" for 3.0, "2.5", the text as it came.
    static QString qty(const Json &item);
    // The pan-and-zoom dialog of a photo (at most kZoomMax).
    static PanZoomImage *openZoom(const QString &address, bool withAuth);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *hero(QWidget *parent);
    QWidget *facts(QWidget *parent, int width);
    QWidget *timeline(QWidget *parent);
    QWidget *withdrawals(QWidget *parent);

    Json item_, labels_;
    bool wide_ = false;
    bool built_ = false;
    QScrollArea *scroll_ = nullptr;
};

} // namespace zelto
