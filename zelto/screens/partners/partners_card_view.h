#pragma once
// The scrolling card book: grid tiles or compact rows, created only for the
// rows in view (plus one row either side) and kept by card id while they
// stay there, so a long book costs only what is on screen. A footer widget
// follows the last row; in the wide list the column header stays on top.
//
// Object names for widget tests: "partners-cards" (the view), its tiles
// "partner-grid-card" or rows "partner-slim-row", "partner-slim-header".

#include "zelto/api/partners_api.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include <functional>

namespace zelto {

class PartnerSlimHeader;

class PartnersCardView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;
    static constexpr int kRowHeight = 56;

    explicit PartnersCardView(QWidget *parent = nullptr);

    // The cards to show; tiles and rows of cards kept keep their widgets
    // when nothing they show changed.
    void setItems(const QList<PartnerRow> &items, bool grid, bool showCategory);
    // Placed after the last row; the view takes ownership (nullptr: none).
    void setFooter(QWidget *footer);
    void scrollToTop();
    // The distance still to scroll below the visible part.
    int distanceToEnd() const;
    // Tiles or rows alive now.
    int liveCount() const { return int(live_.size()); }
    bool grid() const { return grid_; }

    std::function<void(const PartnerRow &)> onOpen;

signals:
    void scrolled(int distanceToEnd);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    int columns() const;
    int rowHeight() const;
    int rowsCount() const;
    int contentHeight() const;
    void layoutChildren();
    QWidget *makeItem(const PartnerRow &row);

    QList<PartnerRow> items_;
    bool grid_ = true;
    bool showCategory_ = false;
    bool builtWide_ = false;
    QHash<qint64, QWidget *> live_;
    QPointer<QWidget> footer_;
    PartnerSlimHeader *header_ = nullptr;
};

} // namespace zelto
