/*
 * Builds the pages of the native tabs from a CaseTabsInput, along with the layout parts they
 * share. A page is a scroll area of blocks, and a block is a titled card of rows, often label and
 * value pairs. Nothing here loads or updates data: a builder reads the input once and returns a
 * new widget without a parent for the caller to place, so new data shows up when the caller builds
 * the page again. Click handlers keep copies of what they need, because they run after the input
 * is gone.
 */
#include "zelto/screens/ziziza/case_tabs.h"

#include "zelto/api/ziziza_api.h"
#include "zelto/core/format.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/modules/document_viewer_screen.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelto {

namespace {

const QColor kTabRed{0xDC, 0x26, 0x26};
const QColor kTabGreen{0x05, 0x96, 0x69};
const QColor kTabSlate{0x47, 0x55, 0x69};
const QColor kTabSlateLight{0x64, 0x74, 0x8B};
const QColor kTabInk{0x1E, 0x29, 0x3B};
const QColor kTabFaint{0xCB, 0xD5, 0xE1};
const QColor kTabBorder{0xE2, 0xE8, 0xF0};

// Colour, size and weight sit in one style sheet, so a later setStyleSheet on the returned label
// replaces all three.
QLabel *caseText(const QString &text, const QColor &colour, int px, int weight = 400, QWidget *parent = nullptr) {
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: %2px; font-weight: %3;")
                             .arg(colour.name())
                             .arg(px)
                             .arg(weight));
    return label;
}

// For longer text out of the data: it wraps instead of widening the page, and the user can select
// and copy it.
QLabel *caseSelectable(const QString &text, const QColor &colour, int px, int weight = 400) {
    auto *label = caseText(text, colour, px, weight);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A row of pills that wraps.
QWidget *casePills(const QList<QWidget *> &pills) {
    auto *holder = new QWidget;
    auto *flow = new ChipFlowLayout(holder, 6);
    for (QWidget *pill : pills) flow->addWidget(pill);
    return holder;
}

GyPill *casePill(const QString &text, const QColor &colour, std::optional<char32_t> icon = std::nullopt) {
    auto *pill = new GyPill(text, colour, std::nullopt, icon);
    pill->setObjectName(QStringLiteral("case-pill"));
    return pill;
}

// These two words are shared by the pills and the quote amounts, so the pages use the same
// wording.
QString dueText() { return zelto::tr("Prazo", "納期", "Due"); }
QString qtyText() { return zelto::tr("Qtd.", "数量", "Qty"); }

// A page whose content is 940 px wide and centred on wide windows.
class CasePage : public QScrollArea {
public:
    // Takes over the blocks, since adding them to the layout gives them the content widget as
    // parent. The blocks bring their own gap below, hence the spacing of 0.
    explicit CasePage(const QList<QWidget *> &blocks) {
        setObjectName(QStringLiteral("case-page"));
        // Lets the content follow the width of the viewport, which the computed side margins rely
        // on. As there is no horizontal scroll bar, rows have to wrap or elide to fit.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("case-page-column"));
        column_ = new QVBoxLayout(content);
        column_->setSpacing(0);
        for (QWidget *b : blocks) column_->addWidget(b);
        // Takes up the spare height, so that a short page keeps its blocks at the top instead of
        // spreading them out.
        column_->addStretch(1);
        setWidget(content);
        placeContent();
    }

protected:
    // The base class first fits the content and the scroll bars to the new size; the margins are
    // then derived from the viewport's width.
    void resizeEvent(QResizeEvent *event) override {
        QScrollArea::resizeEvent(event);
        placeContent();
    }

private:
    void placeContent() {
        const int side = CaseTabs::sideMargin(viewport()->width());
        column_->setContentsMargins(side, 12, side, 12);
    }
    QVBoxLayout *column_ = nullptr;
};

// A file row that opens the viewer.
class CaseFileRow : public QWidget {
public:
    // The entry is taken by value because the row opens it on a later click, when the list it came
    // from may have been replaced by a refresh.
    CaseFileRow(AttachmentEntry entry, qint64 productId) : entry_(std::move(entry)), productId_(productId) {
        setObjectName(QStringLiteral("case-file-row"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(8);
        // The plain file icon in grey stands for any viewer other than "pdf" and "image".
        char32_t icon = 0xe0c0;  // file
        QColor colour = kTabSlateLight;
        if (entry_.viewer == u"pdf") {
            icon = 0xe0cc;  // file-text
            colour = kTabRed;
        } else if (entry_.viewer == u"image") {
            icon = 0xe0f6;  // image
            colour = kTabGreen;
        }
        auto *glyph = new QLabel(lucideGlyph(icon), this);
        glyph->setObjectName(QStringLiteral("case-file-icon"));
        glyph->setFont(lucideFont(18));
        glyph->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
        // The style sheet holds the colour only as text; the property makes it readable as a
        // QColor.
        glyph->setProperty("iconColor", colour);
        row->addWidget(glyph);
        auto *name = new ElidedLabel(entry_.name, this);
        name->setObjectName(QStringLiteral("case-file-name"));
        name->setStyleSheet(QStringLiteral("color: #1E293B; font-size: 13px;"));
        // The name takes the width that is left and is cut short when it does not fit, so the size
        // and the chevron stay visible.
        row->addWidget(name, 1);
        // A size of 0 or less is left out and not shown as zero bytes.
        if (entry_.size >= 1) {
            auto *size = caseText(formatBytes(entry_.size), kTabSlateLight, 11, 400, this);
            size->setObjectName(QStringLiteral("case-file-size"));
            row->addWidget(size);
        }
        auto *chevron = new QLabel(lucideGlyph(0xe06f), this);  // chevron-right
        chevron->setFont(lucideFont(16));
        chevron->setStyleSheet(QStringLiteral("color: #94A3B8; background: transparent;"));
        row->addWidget(chevron);
    }

protected:
    // Acts on the release and only inside the row, so dragging off the row before letting go
    // cancels the click. Other mouse buttons do nothing.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        // The kind and the product id match the request that fetched the list in
        // ZizizaCaseState::loadFiles, so the viewer looks for the attachment under the same owner.
        framework::detach(
            Nav::push(this, DocumentViewerScreen::attachment(entry_, QStringLiteral("tickets"), productId_),
                      QStringLiteral("attachment")),
            QStringLiteral("case file"));
    }

private:
    AttachmentEntry entry_;
    qint64 productId_;
};

} // namespace

// ---- layouts

QWidget *CaseTabs::page(const QList<QWidget *> &blocks) { return new CasePage(blocks); }

// Splits the spare width evenly on wide viewports and keeps 12 px on each side up to and including
// kWideFrom. With 61 px to spare the integer division gives 30 on each side, and the odd pixel
// goes to the content. kWideFrom must not be smaller than kWideContent, or the margin could turn
// negative.
int CaseTabs::sideMargin(int width) { return width > kWideFrom ? (width - kWideContent) / 2 : 12; }

// Returns a holder around the card and not the card itself, so the object name "case-block" is
// found one level down. With no rows it still shows the title and the divider.
QWidget *CaseTabs::block(const QString &title, const QList<QWidget *> &rows, QWidget *trailing) {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    auto *titleLabel = caseText(title, kTabInk, 13, 700);
    titleLabel->setObjectName(QStringLiteral("case-block-title"));
    titleLabel->setWordWrap(true);
    // The title takes the free width and wraps, which pushes the trailing widget to the right
    // edge.
    head->addWidget(titleLabel, 1);
    if (trailing) head->addWidget(trailing);
    column->addLayout(head);
    auto *divider = new QWidget;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(kTabBorder.name()));
    column->addWidget(divider);
    for (QWidget *row : rows) column->addWidget(row);
    auto *card = new ModuleBlock(body, QMargins(12, 12, 12, 12));
    card->setObjectName(QStringLiteral("case-block"));
    auto *holder = new QWidget;
    auto *spaced = new QVBoxLayout(holder);
    // This gap of 12 px is what separates the blocks on a page, as the page's own column adds
    // none.
    spaced->setContentsMargins(0, 0, 0, 12);
    spaced->addWidget(card);
    return holder;
}

// An empty value becomes a faint dash and the given colour is ignored, so callers can pass a
// missing field as it is.
QWidget *CaseTabs::kv(const QString &labelText, const QString &value, std::optional<QColor> color) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("case-kv"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto *labelView = caseText(labelText, kTabSlateLight, 12);
    labelView->setObjectName(QStringLiteral("case-kv-label"));
    // The same width in each row lines the values up in a column without a grid.
    labelView->setFixedWidth(kLabelColumn);
    labelView->setWordWrap(true);
    // Keeps the label beside the first line when the value wraps over several.
    line->addWidget(labelView, 0, Qt::AlignTop);
    auto *valueView = value.isEmpty() ? caseSelectable(QStringLiteral("—"), kTabFaint, 13, 500)
                                      : caseSelectable(value, color.value_or(kTabInk), 13, 500);
    valueView->setObjectName(QStringLiteral("case-kv-value"));
    // Repeats the choice of colour made above, so a change to one has to be made to the other.
    valueView->setProperty("valueColor", value.isEmpty() ? kTabFaint : color.value_or(kTabInk));
    line->addWidget(valueView, 1);
    return row;
}

// The fallback is for a key that is missing or null. One that is present with another value is
// used as it comes, even if the text turns out empty.
QString CaseTabs::label(const Json &labels, const char *key, const QString &fallback) {
    const Json &map = asMap(labels);
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return fallback;
    return asStr(*it);
}

// "A1" and "B2" give "A1 · B2", while a single part stands alone without the separator. Two empty
// parts give an empty text, which kv shows as a dash.
QString CaseTabs::joined(const QString &a, const QString &b) {
    QStringList parts;
    if (!a.isEmpty()) parts << a;
    if (!b.isEmpty()) parts << b;
    return parts.join(QStringLiteral(" · "));
}

// ---- board

QWidget *CaseTabs::board(const CaseTabsInput &in) {
    // Draws on three sources: the pills come from the list row, the product lines from the loaded
    // case, and the description and comments from the ticket. A case opened without a list row
    // therefore has no pills here.
    QList<QWidget *> blocks;
    const Json &row = asMap(in.listRow);
    QList<QWidget *> statusRows;
    QList<QWidget *> pills;
    // The row is const, so the lookup cannot add a key; a missing one is replaced by a null Json
    // before it is converted.
    const auto str = [&row](const char *key) { return asStr(row.contains(key) ? row[key] : Json()); };
    // The label decides whether there is a pill at all; a colour or an icon without a label shows
    // nothing.
    if (!str("state_label").isEmpty())
        pills << casePill(str("state_label"), gyColor(row.contains("state_color") ? row["state_color"] : Json()),
                          gyFaIcon(str("state_icon")));
    if (!str("section_label").isEmpty())
        pills << casePill(str("section_label"), gyColor(row.contains("section_color") ? row["section_color"] : Json()));
    // The overdue flag comes with the row and is not worked out from the date here. It turns the
    // pill from slate to red.
    if (!str("due").isEmpty())
        pills << casePill(dueText() + u' ' + str("due"),
                          asBool(row.contains("overdue") ? row["overdue"] : Json()) ? kTabRed : kTabSlate);
    if (!str("responsible").isEmpty()) pills << casePill(str("responsible"), kTabSlate, 0xe19f);  // user
    if (!pills.isEmpty()) statusRows << casePills(pills);
    const QList<Json> products = gyList(asMap(in.caseData).value("products", Json()));
    // Lines per product appear from two products on. With a single one the block holds just the
    // pills of the case.
    if (products.size() >= 2) {
        for (const Json &product : products) {
            auto *line = new QWidget;
            line->setObjectName(QStringLiteral("case-product-line"));
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(0, 2, 0, 2);
            h->setSpacing(8);
            auto *no = caseText(asStr(product.value("product_no", Json())), kTabInk, 12, 700);
            // A fixed width makes the titles start at the same place in each line.
            no->setFixedWidth(40);
            h->addWidget(no);
            auto *title = new ElidedLabel(asStr(product.value("title", Json())));
            title->setStyleSheet(QStringLiteral("color: #1E293B; font-size: 12px;"));
            h->addWidget(title, 1);
            const QString state = asStr(product.value("state_label", Json()));
            if (!state.isEmpty()) h->addWidget(casePill(state, gyColor(product.value("state_color", Json()))));
            statusRows << line;
        }
    }
    // Added even when there are neither pills nor lines, so the page always opens with this block.
    blocks << block(zelto::tr("Estado do caso", "案件の状態", "Case status"), statusRows);

    const Json &ticket = asMap(in.ticket);
    // Trimming first means that a description of nothing but spaces or line breaks gets no block.
    const QString description = asStr(ticket.value("description", Json())).trimmed();
    if (!description.isEmpty())
        blocks << block(zelto::tr("Descrição", "内容", "Description"), {caseSelectable(description, kTabInk, 13)});

    const QList<Json> comments = gyList(ticket.value("comments", Json()));
    QList<QWidget *> commentRows;
    // Without comments the block stays and shows a dash under a title that ends in (0); with three
    // it ends in (3).
    if (comments.isEmpty()) commentRows << caseText(QStringLiteral("—"), kTabFaint, 13);
    for (const Json &comment : comments) {
        auto *item = new QWidget;
        item->setObjectName(QStringLiteral("case-comment"));
        auto *column = new QVBoxLayout(item);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(2);
        auto *head = new QHBoxLayout;
        // The stretch on the author moves the time to the right edge.
        head->addWidget(caseText(asStr(comment.value("author", Json())), kTabInk, 12, 700), 1);
        head->addWidget(caseText(asStr(comment.value("created_at", Json())), kTabSlateLight, 11));
        column->addLayout(head);
        column->addWidget(caseSelectable(asStr(comment.value("body", Json())), kTabInk, 13));
        commentRows << item;
    }
    blocks << block(zelto::tr("Comentários", "コメント", "Comments") + QStringLiteral(" (") +
                        QString::number(comments.size()) + u')',
                    commentRows);
    return page(blocks);
}

// ---- basic information

QWidget *CaseTabs::basic(const CaseTabsInput &in) {
    // In quote mode the fields of the quotes list come first, then the sections of the ticket in
    // the order they arrive. Outside quote mode the page consists of the sections alone.
    QList<QWidget *> blocks;
    if (in.quoteRow) {
        const Json &q = asMap(*in.quoteRow);
        const auto str = [&q](const char *key) { return asStr(q.contains(key) ? q[key] : Json()); };
        QList<QWidget *> rows;
        rows << kv(zelto::tr("Status", "ステータス", "Status"), str("status_label"),
                   gyColor(q.contains("status_color") ? q["status_color"] : Json(), kTabSlateLight));
        // Shown only when there is a reason, unlike the other rows, which stay and show a dash
        // when empty.
        if (!str("blocked").isEmpty()) rows << kv(zelto::tr("Pendência", "止まっている理由", "Blocked by"), str("blocked"));
        // The quotes list can bring its own column names, and the app's field label fills in where
        // it has none. The keys differ in places: "due" falls back to the label of "due_date", and
        // "created" to that of "created_at".
        rows << kv(label(in.labels, "client", gyFieldLabel(QStringLiteral("client"))), joined(str("client_no"), str("client")));
        rows << kv(label(in.labels, "end_user", gyFieldLabel(QStringLiteral("end_user"))),
                   joined(str("end_user_no"), str("end_user")));
        rows << kv(label(in.labels, "responsible", gyFieldLabel(QStringLiteral("responsible"))), str("responsible"));
        rows << kv(label(in.labels, "due", gyFieldLabel(QStringLiteral("due_date"))), str("due"));
        rows << kv(label(in.labels, "created", gyFieldLabel(QStringLiteral("created_at"))), str("created"));
        blocks << block(zelto::tr("Orçamento", "見積", "Quote"), rows);
    }
    for (const Json &section : gyList(asMap(in.ticket).value("sections", Json()))) {
        QList<QWidget *> rows;
        for (const Json &row : gyList(section.value("rows", Json()))) {
            // Entries that are not objects are passed over, since the lookups by key below need an
            // object.
            if (!row.is_object()) continue;
            rows << kv(gyFieldLabel(asStr(row.value("key", Json()))), asStr(row.value("value", Json())));
        }
        blocks << block(gySectionLabel(asStr(section.value("key", Json()))), rows);
    }
    return page(blocks);
}

// ---- products

QWidget *CaseTabs::fileList(const CaseTabsInput &in, const Json &product) {
    // The order of the checks matters: no files, then a failure, then still waiting, then an empty
    // list, then the rows. The count comes first because no request is started for a product
    // without files, and a list left from an earlier load must not show up for it.
    const qint64 id = asInt(product.value("id", Json()));
    if (asInt(product.value("file_count", Json())) == 0) {
        auto *none = caseText(zelto::tr("Nenhum arquivo.", "ファイルはありません。", "No files."), kTabFaint, 12);
        none->setObjectName(QStringLiteral("case-files-none"));
        return none;
    }
    // The failure replaces the list for this product only; the other products on the page keep
    // theirs.
    if (const auto error = in.fileErrors.constFind(id); error != in.fileErrors.constEnd()) return new InlineError(*error);
    const auto stored = in.files.constFind(id);
    // No entry and no error means that the reply is still on its way. The spinner goes when
    // filesChanged makes the screen build this page again.
    if (stored == in.files.constEnd()) {
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("case-files-spinner"));
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 8, 0, 8);
        row->addWidget(new Spinner(16), 0, Qt::AlignHCenter);
        return holder;
    }
    // The product counts files but the list came back empty, so the text points to the web instead
    // of claiming that there are none.
    if (stored->isEmpty()) {
        auto *empty = caseText(zelto::tr("Os arquivos deste produto abrem no 業務管理 (web).",
                                         "この製品のファイルは業務管理（Web）で開けます。",
                                         "This product's files open in 業務管理 (web)."),
                               kTabSlateLight, 12);
        empty->setObjectName(QStringLiteral("case-files-empty"));
        empty->setWordWrap(true);
        return empty;
    }
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Each row gets its own copy of the entry, and the product id under which the viewer has to
    // look for it.
    for (const AttachmentEntry &entry : *stored) column->addWidget(new CaseFileRow(entry, id));
    return list;
}

QWidget *CaseTabs::spec(const CaseTabsInput &in) {
    QList<QWidget *> blocks;
    for (const Json &product : gyList(asMap(in.caseData).value("products", Json()))) {
        // Refers to the product of this pass of the loop, so it must not be kept for later use.
        const auto str = [&product](const char *key) { return asStr(product.value(key, Json())); };
        auto *web = new QPushButton(lucideIcon(0xe0b9, QColor(0x0A, 0x58, 0xCA), 12),
                                    zelto::tr("Especificação no web", "Webで仕様", "Spec on the web"));
        web->setObjectName(QStringLiteral("case-spec-web"));
        web->setFlat(true);
        web->setCursor(Qt::PointingHandCursor);
        web->setStyleSheet(QStringLiteral("QPushButton { color: #0A58CA; background: transparent; border: none; font-size: 12px; padding: 2px 4px; }"));
        // Copied out for the click handler, which runs when the product and the str helper no
        // longer exist.
        const QString address = str("web_url");
        QObject::connect(web, &QPushButton::clicked, web,
                         [address] { framework::detach(Nav::openExternal(address), QStringLiteral("case spec")); });
        QList<QWidget *> pills;
        if (!str("state_label").isEmpty()) pills << casePill(str("state_label"), gyColor(product.value("state_color", Json())));
        if (!str("qty").isEmpty()) pills << casePill(qtyText() + u' ' + str("qty"), kTabSlate);
        if (!str("due").isEmpty()) pills << casePill(dueText() + u' ' + str("due"), kTabSlate);
        QList<QWidget *> rows;
        if (!pills.isEmpty()) rows << casePills(pills);
        rows << caseText(zelto::tr("Desenhos e documentos", "図面・関連資料", "Drawings & documents"), kTabSlateLight, 11, 600);
        auto *files = new QWidget;
        // The id in the name tells the file areas of several products apart.
        files->setObjectName(QStringLiteral("case-files-%1").arg(asInt(product.value("id", Json()))));
        auto *filesColumn = new QVBoxLayout(files);
        filesColumn->setContentsMargins(0, 0, 0, 0);
        filesColumn->addWidget(fileList(in, product));
        rows << files;
        // Number and title are joined by two spaces, as in the title of the case, and the web
        // button goes into the block's header.
        blocks << block(str("product_no") + QStringLiteral("  ") + str("title"), rows, web);
    }
    return page(blocks);
}

// ---- quote amounts

QWidget *CaseTabs::quoteMoney(const CaseTabsInput &in) {
    // Without a quote row each field reads as empty, so the page still appears with a dash in each
    // row.
    const Json &q = in.quoteRow ? asMap(*in.quoteRow) : asMap(Json());  // the shared empty map
    const auto str = [&q](const char *key) { return asStr(q.contains(key) ? q[key] : Json()); };
    // A margin of "1,200" with a rate of "15%" gives "1,200  (15%)". Without a margin the text
    // stays empty, so kv shows its dash and not a bare pair of brackets.
    const QString margin =
        str("margin").isEmpty() ? QString() : str("margin") + QStringLiteral("  (") + str("margin_rate") + u')';
    QList<QWidget *> rows{
        kv(label(in.labels, "amount", zelto::tr("Valor do orçamento", "見積金額", "Quote amount")), str("amount")),
        kv(label(in.labels, "margin", zelto::tr("Margem estimada", "想定粗利", "Est. margin")), margin,
           gyColor(q.contains("margin_color") ? q["margin_color"] : Json(), kTabInk)),
        kv(label(in.labels, "unit", zelto::tr("Preço unitário", "単価", "Unit price")), str("unit")),
        kv(label(in.labels, "qty", qtyText()), str("qty")),
        kv(label(in.labels, "subtotal", zelto::tr("Subtotal", "小計", "Subtotal")), str("subtotal")),
        kv(label(in.labels, "due", dueText()), str("due")),
    };
    // The title uses the same label function as the tab, so the two read alike.
    QList<QWidget *> blocks{block(gyTabLabel(QStringLiteral("money")), rows)};
    // The callback may be unset or return null, and the page then ends with the amounts. Each call
    // makes a new card, which the page takes over as its last block.
    if (in.moneyHint)
        if (QWidget *hint = in.moneyHint()) blocks << hint;
    return page(blocks);
}

} // namespace zelto
