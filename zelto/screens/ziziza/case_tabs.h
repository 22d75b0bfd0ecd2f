#pragma once
// The tabs of the case screen that the app draws itself: the case board, the
// basic information, the products with their drawings and documents (a
// file opens in the document viewer), and, for a quote, its amounts. Each
// tab is a scrollable page of white blocks with key-value rows, built from
// what the case screen loaded; nothing here loads.
//
// Children for widget tests: "case-page" (its content "case-page-column"),
// "case-block" (its title "case-block-title"), "case-kv" rows with
// "case-kv-label" and "case-kv-value", "case-pill" (GyPill),
// "case-product-line", "case-comment", "case-spec-web", "case-files-<product
// id>" holding the product's file area: "case-files-none",
// "case-files-spinner", "case-files-empty" or "case-file-row"s (with
// "case-file-icon", "case-file-name", "case-file-size").

#include "zelto/api/module_api.h"
#include "zelto/core/models/json_read.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelto {

// What the case screen holds for its tabs.
struct CaseTabsInput {
    Json caseData = Json::object();  // "products"
    Json ticket = Json::object();    // "description", "comments", "sections"
    Json listRow = Json::object();   // the cases list's row; empty otherwise
    std::optional<Json> quoteRow;    // set in quote mode
    Json labels = Json::object();    // the reply's label map
    QHash<qint64, QList<AttachmentEntry>> files;  // by product id, once loaded
    QHash<qint64, QString> fileErrors;            // by product id: the failure's text
    // The small web hint under the quote amounts (the case screen's); none: no hint.
    std::function<QWidget *()> moneyHint;
};

class CaseTabs {
public:
    CaseTabs() = delete;

    static constexpr int kWideFrom = 980;
    static constexpr int kWideContent = 940;
    static constexpr int kLabelColumn = 132;

    static QWidget *board(const CaseTabsInput &in);
    static QWidget *basic(const CaseTabsInput &in);
    static QWidget *spec(const CaseTabsInput &in);
    static QWidget *quoteMoney(const CaseTabsInput &in);
    // The file area of one product.
    static QWidget *fileList(const CaseTabsInput &in, const Json &product);

    // The layouts the tabs are made of.
    static QWidget *page(const QList<QWidget *> &blocks);
    // The page's side margin at a width: centres the 940 px column above 980 px, else 12 px.
    static int sideMargin(int width);
    static QWidget *block(const QString &title, const QList<QWidget *> &rows, QWidget *trailing = nullptr);
    static QWidget *kv(const QString &label, const QString &value, std::optional<QColor> color = std::nullopt);

    // The label map's entry for `key` when the map has it (also when empty), else `fallback`.
    static QString label(const Json &labels, const char *key, const QString &fallback);
    // The parts that are not empty, joined by " · ".
    static QString joined(const QString &a, const QString &b);
};

} // namespace zelto
