// The archive listing of the document preview, and opening one of its entries.
#include "zelto/screens/details/doc_preview.h"

#include "zelto/core/cad.h"
#include "zelto/core/format.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>

namespace zelto {

namespace {

// The roles start past Qt::UserRole, clear of the ones Qt uses itself. kZipRowIndex holds the
// row's place in listing_.entries; painting and clicks both reach the entry through that number,
// so it must stay in step with the list.
enum ZipRole { kZipRowIndex = Qt::UserRole + 1, kZipRowKey };
constexpr int kZipRowHeight = 48;
// Eight pixels more than a plain row, for the path line under the name.
constexpr int kZipRowHeightWithPath = 56;

// Accepts a size as a number or as text. A fraction is cut off, and a string is trimmed and parsed
// whole, so " 2048 " gives 2048 but "2 KB" gives 0. Any other type also gives 0, which paint()
// shows as no size.
qint64 zipSizeOf(const Json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number()) return static_cast<qint64>(v.get<double>());
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// A value that is neither text nor null is kept as its JSON text, so the number 7 becomes "7" and
// the entry is not lost.
QString zipTextOf(const Json &v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return {};
    return QString::fromStdString(v.dump());
}

QLabel *zipBanner(const QString &text, const char *name, const char *style) {
    auto *label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromLatin1(style));
    return label;
}

// Paints one row: icon, name (bold for folders), the full path under nested files, the size.
class ZipRowDelegate : public QStyledItemDelegate {
public:
    // The listing is borrowed, not copied: each paint reads it again, so its entries must go on
    // matching the indexes stored in the items.
    ZipRowDelegate(const ZipListing *listing, QObject *parent) : QStyledItemDelegate(parent), listing_(listing) {}

    // The condition must match withPath in paint(), or the path line would lack room. "docs/a.pdf"
    // has depth 1 and gets 56, while "a.pdf" and the folder "docs/img/" get 48.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const ZipEntryRow &r = rowOf(index);
        return {option.rect.width(), !r.folder && r.depth >= 1 ? kZipRowHeightWithPath : kZipRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const ZipEntryRow &r = rowOf(index);
        const QRect box = option.rect;
        p->save();
        // Folders get no hover colour because activate() ignores them.
        p->fillRect(box, (option.state & QStyle::State_MouseOver) && !r.folder ? QColor(0xF1, 0xF5, 0xF9) : QColor(Qt::white));
        p->setPen(QColor(0xE2, 0xE8, 0xF0));
        p->drawLine(box.left(), box.bottom(), box.right(), box.bottom());
        p->setFont(lucideFont(20));
        p->setPen(r.folder ? QColor(0xD9, 0x77, 0x06) : QColor(0x64, 0x74, 0x8B));
        p->drawText(QRect(box.left() + 16, box.top(), 24, box.height()), Qt::AlignCenter,
                    lucideGlyph(zipEntryIcon(r.path, r.folder)));
        QString trailing;
        // A size of 0 may mean an empty file or an unknown size, so nothing is shown for it.
        if (!r.folder && r.size >= 1) trailing = formatBytes(r.size);
        QFont small = option.font;
        small.setPixelSize(12);
        // The extra 16 pixels are the gap between name and size, since the size is drawn
        // right-aligned in this width.
        const int trailingWidth = trailing.isEmpty() ? 0 : QFontMetrics(small).horizontalAdvance(trailing) + 16;
        const int left = box.left() + 56;
        // What is left between the icon column and the size. In a row from x 0 to 399 with a size
        // text 40 wide, trailingWidth is 56 and the name gets 399 - 16 - 56 - 56 = 271.
        const int width = box.right() - 16 - trailingWidth - left;
        QFont title = option.font;
        title.setPixelSize(14);
        title.setBold(r.folder);
        p->setFont(title);
        p->setPen(QColor(0x1E, 0x29, 0x3B));
        const bool withPath = !r.folder && r.depth >= 1;
        const QFontMetrics tm(title);
        const int titleTop = withPath ? box.top() + 8 : box.top() + (box.height() - tm.height()) / 2;
        p->drawText(QRect(left, titleTop, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(r.name, Qt::ElideRight, width));
        p->setFont(small);
        p->setPen(QColor(0x64, 0x74, 0x8B));
        // Eliding in the middle keeps both the top folder and the file name readable in a long
        // path.
        if (withPath) {
            const QFontMetrics sm(small);
            p->drawText(QRect(left, titleTop + tm.height() + 2, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        sm.elidedText(r.path, Qt::ElideMiddle, width));
        }
        if (!trailing.isEmpty())
            p->drawText(QRect(box.right() - 16 - trailingWidth, box.top(), trailingWidth, box.height()),
                        Qt::AlignRight | Qt::AlignVCenter, trailing);
        p->restore();
    }

private:
    // There is no range check: the index must come from an item that the ZipEntryList constructor
    // numbered.
    const ZipEntryRow &rowOf(const QModelIndex &index) const { return listing_->entries[index.data(kZipRowIndex).toInt()]; }
    const ZipListing *listing_;
};

} // namespace

// Reads the answer leniently: a field of the wrong type falls back to a default, and an entry that
// is not an object is skipped, so one odd value does not cost the whole listing.
ZipListing ZipListing::of(const Json &answer) {
    ZipListing out;
    if (!answer.is_object()) return out;
    // A missing key and a value that is not a boolean both give nullopt, so each caller below
    // picks its own default; "truncated": 1 therefore counts as false.
    const auto flag = [&answer](const char *key) {
        const auto it = answer.find(key);
        return it != answer.end() && it->is_boolean() ? std::optional<bool>(it->get<bool>()) : std::nullopt;
    };
    out.truncated = flag("truncated").value_or(false);
    // Entries can be opened unless the answer says otherwise.
    out.extractable = flag("extractable").value_or(true);
    if (const auto format = answer.find("format"); format != answer.end() && !format->is_null())
        out.format = zipTextOf(*format);
    const auto entries = answer.find("entries");
    // A listing whose "entries" is not a list counts as one without entries.
    if (entries == answer.end() || !entries->is_array()) return out;
    for (const Json &e : *entries) {
        if (!e.is_object()) continue;
        ZipEntryRow r;
        // The contains() check has to come first, because operator[] on a const JSON object must
        // not be used with a missing key.
        r.path = e.contains("path") ? zipTextOf(e["path"]) : QString();
        const auto dir = e.find("dir");
        // Either sign is enough: "dir": true, or a path such as "docs/" that ends in a slash.
        r.folder = (dir != e.end() && dir->is_boolean() && dir->get<bool>()) || r.path.endsWith(u'/');
        r.size = e.contains("size") ? zipSizeOf(e["size"]) : 0;
        QString trimmed = r.path;
        // Without this cut a folder's name would be empty. "docs/img/" becomes "docs/img", giving
        // the name "img" and depth 1; "a.pdf" has no slash, so it keeps its whole text and depth
        // 0. r.path itself stays as received, because openEntry() sends it back.
        if (trimmed.endsWith(u'/')) trimmed.chop(1);
        r.name = trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
        r.depth = static_cast<int>(trimmed.count(u'/'));
        out.entries.append(r);
    }
    return out;
}

// The folder test comes before the extension, so a folder called "old.pdf" still gets the folder
// glyph. Extensions without a case of their own end at the last glyph.
char32_t zipEntryIcon(const QString &path, bool folder) {
    if (folder) return 0xe0d7;
    const QString ext = extOf(path);
    static const QSet<QString> pictures{"png", "jpg", "jpeg", "gif", "webp", "bmp", "svg", "heic"};
    if (pictures.contains(ext)) return 0xe0f6;
    if (ext == QLatin1String("pdf")) return 0xe0cc;
    if (ext == QLatin1String("dxf") || ext == QLatin1String("glb")) return 0xe061;
    if (isPreviewTextExt(ext)) return 0xe0c3;
    return 0xe0c0;
}

// An empty format is replaced by the word for an archive, so the brackets are never left empty;
// "rar" gives "This format (rar) only shows the list."
QString notExtractableText(const QString &format) {
    const QString shown = format.isEmpty() ? zelto::tr("arquivo", "", "archive") : format;
    return zelto::tr("Este formato (", "この形式（", "This format (") + shown +
           zelto::tr(") só mostra a lista. Para abrir os itens, baixe o arquivo.",
                     "）は一覧のみ表示できます。中身を開くにはダウンロードしてください。",
                     ") only shows the list. Download it to open the items.");
}

ZipEntryList::ZipEntryList(QString archiveUrl, const Json &answer, QWidget *parent)
    : QWidget(parent), archiveUrl_(std::move(archiveUrl)), listing_(ZipListing::of(answer)) {
    setObjectName(QStringLiteral("zip-entry-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Both banners can show at once, this one on top.
    if (!listing_.extractable)
        column->addWidget(zipBanner(notExtractableText(listing_.format), "zip-not-extractable",
                                    "background: #E2E8F0; color: #334155; padding: 10px 16px; font-size: 13px;"));
    if (listing_.truncated)
        column->addWidget(zipBanner(zelto::tr("Lista parcial: o arquivo tem mais itens.",
                                              "一部のみ表示しています（項目が多すぎます）。",
                                              "Partial list: the archive has more items."),
                                    "zip-truncated", "background: #FEF3C7; color: #92400E; padding: 10px 16px; font-size: 13px;"));
    // An answer of the wrong shape also ends here, since ZipListing::of() then gives no entries.
    if (listing_.entries.isEmpty()) {
        auto *empty = new QLabel(zelto::tr("Arquivo vazio", "空のファイルです", "Empty archive"));
        empty->setObjectName(QStringLiteral("zip-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: #64748B; font-size: 14px;"));
        column->addWidget(empty, 1);
        return;
    }
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("zip-list"));
    list_->setFrameShape(QFrame::NoFrame);
    // Rows are 48 or 56 pixels high, so the view must ask for each row's size instead of reusing
    // the first one.
    list_->setUniformItemSizes(false);
    // The hover colour needs mouse moves while no button is pressed.
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // setItemDelegate() does not take ownership; the list as parent is what frees the delegate.
    list_->setItemDelegate(new ZipRowDelegate(&listing_, list_));
    for (int i = 0; i < listing_.entries.size(); ++i) {
        auto *item = new QListWidgetItem(listing_.entries[i].name);
        item->setData(kZipRowIndex, i);
        item->setData(kZipRowKey, QStringLiteral("zip-entry-") + listing_.entries[i].path);
        list_->addItem(item);
    }
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { activate(item->data(kZipRowIndex).toInt()); });
    column->addWidget(list_, 1);
}

// Does nothing for an index out of range, a folder, or an archive that can only be listed.
void ZipEntryList::activate(int index) {
    if (index < 0 || index >= listing_.entries.size()) return;
    const ZipEntryRow &r = listing_.entries[index];
    if (r.folder || !listing_.extractable) return;
    openEntry(this, archiveUrl_, r.path);
}

// Addresses the entry as the archive's URL plus an "entry" parameter holding its full path, then
// picks the screen by the bare name.
void openEntry(QWidget *context, const QString &archiveUrl, const QString &path) {
    const QString entry = withParam(archiveUrl, QStringLiteral("entry"), path);
    QString name = path;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // "docs/a.pdf" gives "a.pdf". A path with no parts, such as "/", stays as it is.
    if (!parts.isEmpty()) name = parts.last();
    const QString ext = extOf(name);
    const QString kind = entryPreviewKind(name);
    // A preview kind wins over the extension tests below, which serve the names that have none.
    if (!kind.isEmpty()) {
        framework::detach(Nav::push(context, new DocPreviewScreen(entry, name, kind)));
    } else if (ext == QLatin1String("glb")) {
        framework::detach(Routes::openGlb(context, entry, name));
    } else if (ext == QLatin1String("dxf")) {
        framework::detach(Routes::openAttachment(context, entry, name, {}, {}, cadPreviewUrl(entry)));
    } else {
        framework::detach(Routes::openAttachment(context, entry, name));
    }
}

} // namespace zelto
