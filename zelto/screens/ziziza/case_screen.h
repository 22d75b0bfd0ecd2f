#pragma once
// One case of the back office, or one quote when the quotes list opens it:
// the header with the case number and title, the tab bar, and for each tab
// either the app's own page or a hint that the tab is edited on the web,
// with a button to its web page. The page, block and key-value layouts are
// the pieces the tab pages are made of.
//
// Children for widget tests: "app-bar", "case-tabs" (QTabBar),
// "case-spinner", "case-error" (StatusBlock), "case-tab-<key>" (each tab's
// page), "case-web-hint" with "case-web-hint-text" and "case-web-open",
// "case-page-column" (the page's content), "case-block" with
// "case-block-title", "case-kv" with "case-kv-label" and "case-kv-value",
// "case-files-<product id>" (a product's file area), "case-refresh",
// "case-web-editor".

#include "zelto/core/models/json_read.h"
#include "zelto/screens/ziziza/case_state.h"

#include <QColor>
#include <QList>
#include <QScrollArea>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace zelto {

class QAppBar;

// A vertical page that always scrolls: 940 px centred when wider than 980 px,
// else 12 px at the sides.
class ZizizaCasePage : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kColumn = 940;
    static constexpr int kCentreAbove = 980;
    explicit ZizizaCasePage(const QList<QWidget *> &blocks, QWidget *parent = nullptr);
    // The side margin at a width.
    static int sideMargin(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *column_ = nullptr;
};

class ZizizaCaseScreen : public QWidget {
    Q_OBJECT
public:
    // `listRow` from the cases list, `quoteRow` (quote mode) and `labels` from the quotes list.
    ZizizaCaseScreen(qint64 caseId, std::optional<Json> listRow, std::optional<Json> quoteRow, Json labels,
                     QWidget *parent = nullptr);

    qint64 caseId() const { return state_->caseId(); }
    ZizizaCaseState *state() const { return state_; }
    QAppBar *appBar() const { return appBar_; }
    QTabBar *tabBar() const { return tabs_; }
    // The key of the tab shown; empty while there are no tabs.
    QString currentTab() const;

    // A white card: the bold title with `trailing` at its right, a divider, the rows.
    static QWidget *block(const QString &title, const QList<QWidget *> &rows, QWidget *trailing = nullptr);
    // A label in a 132 px column and its value ("—" in light grey when empty).
    static QWidget *kv(const QString &label, const QString &value, std::optional<QColor> color = std::nullopt);
    // The card that sends a tab to the web: large (centred) or small.
    static QWidget *webHint(const QString &label, const QString &url, bool big);

private:
    void rebuild();
    QWidget *tab(const QString &key);
    QWidget *nativeSection(const QString &key);

    ZizizaCaseState *state_ = nullptr;
    QAppBar *appBar_ = nullptr;
    QTabBar *tabs_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QWidget *refresh_ = nullptr;
    QWidget *webEditor_ = nullptr;
};

} // namespace zelto
