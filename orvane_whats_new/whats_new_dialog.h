#pragma once
// The release notes over the current screen, one page per item (a pager
// that slides between them, WhatsNewPager): a page of
// the navigator that shows the screen below dimmed and, in a card, the
// header with the version, the pages, their markers, the box that asks not
// to show the notes again, and the back and next / got-it buttons. It pops
// with whether that box was ticked.
//
// Children for widget tests: the page "whats-new-dialog", the title
// "whats-new-title", the close button "whats-new-close", the pages
// "whats-new-pages" (each "whats-new-page", holding "whats-new-chip",
// "whats-new-page-version", "whats-new-page-title", "whats-new-page-text"),
// the markers "whats-new-markers" (each "whats-new-marker") and
// "whats-new-page-count", the box
// "whats-new-dont-show", the buttons "whats-new-back" and "whats-new-next".

#include "orvane_whats_new/whats_new_data.h"
#include "orvane_whats_new/whats_new_strings.h"

#include <QPixmap>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvane_whats_new {

class OrvaneWhatsNew;
class WhatsNewPageMarker;
class WhatsNewPager;

// How the dialog sits in a window: wide for a short, broad window.
struct WhatsNewDialogLayout {
    bool wide = false;
    int pageHeight = 0;
    int maxWidth = 0;
    int sideMargin = 18;
    int verticalMargin = 24;

    static WhatsNewDialogLayout forWindow(QSize window);
};

class WhatsNewDialog : public QWidget {
    Q_OBJECT
public:
    // Laid over the live screen below, dimmed behind the card; `window` decides the layout.
    WhatsNewDialog(const OrvaneWhatsNew &controller, const QList<WhatsNewRelease> &releases, const QString &language,
                   QSize window, QWidget *parent = nullptr);

    int index() const { return index_; }
    int pageCount() const { return int(pages_.size()); }
    bool dontShow() const { return dontShow_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Page {
        WhatsNewRelease release;
        WhatsNewItem item;
    };
    QWidget *pageView(const OrvaneWhatsNew &controller, const Page &page, bool wide);
    void go(int index);
    void finish();
    // `animate`: the markers move to the page on screen over their change time.
    void refresh(bool animate);

    QList<WhatsNewRelease> releases_;
    WhatsNewStrings s_;
    QList<Page> pages_;
    int index_ = 0;
    bool dontShow_ = false;
    QLabel *title_ = nullptr;
    WhatsNewPager *pager_ = nullptr;
    QWidget *markers_ = nullptr;
    QList<WhatsNewPageMarker *> markerViews_;
    QLabel *count_ = nullptr;
    QCheckBox *box_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *next_ = nullptr;
};

} // namespace orvane_whats_new
