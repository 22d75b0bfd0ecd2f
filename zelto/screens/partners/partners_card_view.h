#pragma once
// The scrolling card book: grid tiles or compact rows. The grid paints the
// tiles in view itself (each kept as a picture by card id while it stays in
// view), with the front images decoded at the tile width on a worker; the
// list makes row widgets only for the rows in view (plus one row either
// side) and keeps them by card id while they stay there. So a long book
// costs only what is on screen. A footer widget follows the last row; in the
// wide list the column header stays on top.
//
// Object names for widget tests: "partners-cards" (the view), its rows
// "partner-slim-row", "partner-slim-header".

#include "zelto/api/partners_api.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <functional>

namespace zelto {

class PartnerSlimHeader;

class PartnersCardView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;
    static constexpr int kRowHeight = 56;
    // Decoded front images kept for cards out of view.
    static constexpr int kKeptFronts = 240;

    explicit PartnersCardView(QWidget *parent = nullptr);

    // The cards to show; tiles and rows of cards kept keep their pictures
    // and widgets when nothing they show changed.
    void setItems(const QList<PartnerRow> &items, bool grid, bool showCategory);
    // Placed after the last row; the view takes ownership (nullptr: none).
    void setFooter(QWidget *footer);
    void scrollToTop();
    // Makes every tile, row and the header again (their texts changed).
    void rebuild();
    // The distance still to scroll below the visible part.
    int distanceToEnd() const;
    // Tiles or rows in view now (with the list's spare row either side).
    int liveCount() const { return int(grid_ ? inView_.size() : live_.size()); }
    // Grid tiles in view that show their front image.
    int frontsShown() const;
    bool grid() const { return grid_; }
    // The card of the grid tile at `pos` in the viewport; none between tiles.
    const PartnerRow *tileAt(QPoint pos) const;

    std::function<void(const PartnerRow &)> onOpen;

signals:
    void scrolled(int distanceToEnd);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int columns() const;
    int rowHeight() const;
    int rowsCount() const;
    int contentHeight() const;
    QRect tileRect(int index) const;
    void layoutChildren();
    QWidget *makeRow(const PartnerRow &row);
    const QImage &tilePicture(const PartnerRow &row, QSize size);
    void loadFront(const PartnerRow &row);
    static QCoro::Task<void> fetchFront(QPointer<PartnersCardView> view, qint64 id, QString url, int decodeWidth);
    void frontArrived(qint64 id, const QString &url, const QImage &image);

    QList<PartnerRow> items_;
    bool grid_ = true;
    bool showCategory_ = false;
    bool builtWide_ = false;
    // The list: row widgets by card id.
    QHash<qint64, QWidget *> live_;
    // The grid: indices of the tiles in view, their pictures by card id,
    // the decoded front images by card id and the loads under way.
    QList<int> inView_;
    QHash<qint64, QImage> pictures_;
    QHash<qint64, QImage> fronts_;
    QSet<qint64> failedFronts_;
    QSet<qint64> loadingFronts_;
    QList<qint64> frontOrder_;
    QPointer<QWidget> footer_;
    PartnerSlimHeader *header_ = nullptr;
};

} // namespace zelto
