#pragma once
// The compact row of one partner in the card book's list: a small card face,
// the name with its markers (favourite star; a draft badge, else a lock when
// the card is not shared with the whole team), the company and the title.
// The two-line layout ends in a chevron; the wide layout is a table row of
// name (with its reading), company, title badge, category (optional) and
// owner. The whole row is one tap target.
//
// Object names for widget tests: "partner-slim-row" with "partner-card-face",
// "partner-row-name", "partner-row-star", "partner-row-draft",
// "partner-row-lock", "partner-row-company", "partner-row-subtitle" (two-line),
// "partner-row-chevron" (two-line), "partner-row-kana", "partner-row-title",
// "partner-row-category", "partner-row-owner" (wide).

#include "zelto/screens/partners/partner_row.h"

#include <QWidget>

#include <functional>

namespace zelto {

class PartnerSlimRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFaceWidth = 60;
    static constexpr qreal kCardAspect = 1.58;

    PartnerSlimRow(const PartnerRow &row, std::function<void()> onTap, bool wide, bool showCategory = false,
                   QWidget *parent = nullptr);
    const PartnerRow &row() const { return row_; }
    bool wide() const { return wide_; }

    // The line under the name in the two-line layout.
    static QString subtitle(const PartnerRow &row);
    // "—" for a blank text.
    static QString orDash(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *nameLine();

    PartnerRow row_;
    std::function<void()> onTap_;
    bool wide_;
};

} // namespace zelto
