/*
 * Decides how a picture or file block is opened and carries that out. The block's JSON is read
 * into a RichFile, whose type and name choose between the attachment viewer, for images, PDFs and
 * videos, and a fallback screen that offers a download or another app. The open and download
 * functions turn away addresses of this machine with a toast before they start anything. Opening
 * and downloading run as tasks that the click handlers don't wait for.
 */
#include "zelto/widgets/rich_blocks/rich_open.h"

#include "zelto/core/attachment_download.h"
#include "zelto/core/attachment_files.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/rich_blocks/rich_values.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace zelto::rich {

// Turns free text into a title that works as a file name. Slashes and control characters become
// spaces, runs of spaces shrink to one, and nothing left gives "image.png": "foto/praia" becomes
// "foto praia.png".
QString imageTitle(const QString &text) {
    QString t = text;
    for (QChar &c : t)
        if (c == u'\\' || c == u'/' || c.unicode() < 32 || c.unicode() == 127) c = u' ';
    t = t.simplified();
    // The cut comes before the extension test, so a longer name that loses its extension here gets
    // ".png" added and may reach 84 characters.
    if (t.size() > 80) t = t.left(80).trimmed();
    if (t.isEmpty()) return QStringLiteral("image.png");
    static const QRegularExpression ext(QStringLiteral(R"(\.([A-Za-z0-9]{1,5})\z)"));
    const auto m = ext.match(t);
    if (m.hasMatch()) {
        const QString e = m.captured(1).toLower();
        // These two name drawings and models, not pictures, so the preview of "model.glb" is
        // titled "model.glb.png". Other endings of one to five letters or digits are kept.
        if (e != u"dxf" && e != u"glb") return t;
    }
    return t + QStringLiteral(".png");
}

// An alt text of spaces only counts as missing, and the caption takes its place; with both blank
// the title is "image.png".
QString richImageName(const Json &block) {
    const QString alt = rstr(json_fields::at(block, "alt"));
    return imageTitle(alt.trimmed().isEmpty() ? rstr(json_fields::at(block, "caption")) : alt);
}

QString richExt(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    // Taking the URL's path drops a query or fragment: "a.PDF?v=2" gives "pdf". Text that is not a
    // valid URL is searched as it stands. Without a dot the result is empty.
    const QString path = (url.isValid() ? url.path() : text).toLower();
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot + 1);
}

// Either the MIME type or the extension is enough for a match, so "clip.mov" sent as
// application/octet-stream is still a video. The tests run in order and the first wins: "scan.png"
// sent as application/pdf opens as an image.
QString richFileRoute(const QString &mime, const QString &name, const QString &address) {
    const QString byName = richExt(name);
    // The address is consulted only when the name has no extension.
    const QString ext = !byName.isEmpty() ? byName : richExt(address);
    static const QStringList images = {"png", "jpg", "jpeg", "gif", "webp", "bmp", "heic", "heif", "svg"};
    static const QStringList videos = {"mp4", "mov", "m4v", "webm", "3gp", "mkv"};
    if (mime.startsWith(QLatin1String("image/")) || images.contains(ext)) return QStringLiteral("image");
    if (mime == u"application/pdf" || ext == u"pdf") return QStringLiteral("pdf");
    if (mime.startsWith(QLatin1String("video/")) || videos.contains(ext)) return QStringLiteral("video");
    return QStringLiteral("fallback");
}

// Spaces around the address and the case of "file:" make no difference, and a leading backslash
// counts as local, network shares included.
bool isLocalAddress(const QString &address) {
    const QString a = address.trimmed();
    return AttachmentFiles::isLocal(a) || a.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ||
           a.startsWith(QLatin1String("\\\\")) || a.startsWith(u'\\');
}

// Reads the block once and fills the gaps, so callers can rely on a name and need not choose
// between addresses. The address itself may still be empty, which callers check.
RichFile RichFile::of(const Json &block) {
    RichFile f;
    f.url = rstr(json_fields::at(block, "url"));
    f.name = rstr(json_fields::at(block, "name"));
    if (f.name.isEmpty()) f.name = nameFromUrl(f.url, QStringLiteral("arquivo"));
    f.mime = rstr(json_fields::at(block, "mime"));
    const auto size = rnum(json_fields::at(block, "size_bytes"));
    // Converting a double outside the range of qint64 is undefined, so the limit is tested before
    // the cast; it lies just under the maximum of about 9.22e18. A missing or oversized value
    // becomes 0, and the fallback screen then shows no size.
    f.size = size && std::fabs(*size) < 9e18 ? static_cast<qint64>(roundHalfAway(*size)) : 0;
    f.previewUrl = rstr(json_fields::at(block, "preview_url"));
    f.downloadUrl = rstr(json_fields::at(block, "download_url"));
    // After this downloadUrl is empty only if the block has no address at all.
    if (f.downloadUrl.isEmpty()) f.downloadUrl = f.url;
    return f;
}

namespace {

// The download failure toast for an address that names a file of this machine.
void refuseLocal() {
    toast(s(QStringLiteral("attachment_download_failed"),
            {zelto::tr("Arquivo local não encontrado.", "ローカルファイルが見つかりません。", "Local file not found.")}));
}

} // namespace

void openRichImage(QWidget *context, const QString &url, const QString &name) {
    if (url.isEmpty()) return;
    if (isLocalAddress(url)) return refuseLocal();
    // The type passed is image/png whatever extension the title keeps.
    framework::detach(Routes::openAttachment(context, url, imageTitle(name), QStringLiteral("image/png")));
}

// The local check stands before the choice of route, so it covers the viewer and the fallback
// screen alike.
void openRichFile(QWidget *context, const Json &block) {
    const RichFile f = RichFile::of(block);
    if (f.url.isEmpty()) return;
    if (isLocalAddress(f.url)) return refuseLocal();
    const QString route = richFileRoute(f.mime, f.name, f.url);
    if (route == u"image") return openRichImage(context, f.url, f.name);
    if (route == u"pdf") {
        // The comparison ignores case, so "Report.PDF" stays as it is while "report" becomes
        // "report.pdf".
        const QString name = f.name.toLower().endsWith(QLatin1String(".pdf")) ? f.name : f.name + QStringLiteral(".pdf");
        framework::detach(Routes::openAttachment(context, f.url, name, QStringLiteral("application/pdf")));
        return;
    }
    if (route == u"video") {
        // Any dot in the name counts as an extension here: "clip" becomes "clip.mp4", "clip.v2" is
        // kept.
        const QString name = f.name.contains(u'.') ? f.name : f.name + QStringLiteral(".mp4");
        // A file recognised as a video only by its extension may carry a general MIME type, which
        // is replaced; a video type of its own is kept.
        const QString mime = f.mime.startsWith(QLatin1String("video/")) ? f.mime : QStringLiteral("video/mp4");
        framework::detach(Routes::openAttachment(context, f.url, name, mime));
        return;
    }
    framework::detach(Nav::push(context, new RichFileFallbackScreen(block)));
}

// The block is taken by value because a coroutine can outlive the call that started it, and a
// reference could then point to a block that is gone.
QCoro::Task<void> downloadRichFile(Json block) {
    const RichFile f = RichFile::of(block);
    if (f.downloadUrl.isEmpty()) co_return;
    // Tests the download address, which may differ from the one openRichFile checked.
    if (isLocalAddress(f.downloadUrl)) {
        refuseLocal();
        co_return;
    }
    AttachmentRef ref;
    ref.address = f.downloadUrl;
    ref.name = f.name;
    ref.mime = f.mime;
    co_await AttachmentDownload::download(ref);
}

namespace {

// A picture that opens the viewer when clicked.
class TapImage : public NetImage {
public:
    std::function<void()> onTap;
    using NetImage::NetImage;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Letting go outside the picture cancels the click, as with a button.
        if (event->button() == Qt::LeftButton && onTap && rect().contains(event->position().toPoint())) onTap();
    }
};

// The button is made without a parent; the layout it is added to gives it one, and with it an
// owner. `id` becomes the object name.
QPushButton *fallbackButton(char32_t glyph, const QString &label, bool filled, const QString &id) {
    auto *b = new QPushButton(label);
    b->setObjectName(id);
    b->setIcon(lucideIcon(glyph, filled ? QColor(Qt::white) : QColor(0x1E1E1C), 16));
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(filled ? QStringLiteral("QPushButton{background:#2A78D6;color:white;border:none;border-radius:10px;"
                                             "font-weight:600;padding:0 16px}")
                            : QStringLiteral("QPushButton{background:transparent;color:#1E1E1C;border:1px solid #E4E4E0;"
                                             "border-radius:10px;font-weight:600;padding:0 16px}"));
    return b;
}

} // namespace

// Builds the whole page once from the block; nothing is refreshed later. The widgets are created
// without parents and get their owner when their layout or scroll area takes them in. block_ keeps
// the full JSON because the download reads the block again.
RichFileFallbackScreen::RichFileFallbackScreen(Json block, QWidget *parent) : QWidget(parent), block_(std::move(block)) {
    setObjectName(QStringLiteral("rich-file-fallback"));
    setAutoFillBackground(true);
    const RichFile f = RichFile::of(block_);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QAppBar(f.name);
    bar->setSubtitle(zelto::tr("Arquivo", "ファイル", "File"));
    outer->addWidget(bar);

    auto *scroll = new QScrollArea;
    // The page must grow with the viewport, or the stretches above and below the column would have
    // no room to share and the content would not be centred vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(20, 20, 20, 20);
    auto *body = new QWidget;
    // Keeps the text and buttons from spreading over a wide window.
    body->setMaximumWidth(480);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addStretch(1);
    if (!f.previewUrl.isEmpty()) {
        auto *img = new TapImage;
        img->setObjectName(QStringLiteral("rich-fallback-preview"));
        img->setFit(ImageFit::Contain);
        img->setBox(std::nullopt, 260);
        img->setMaximumHeight(260);
        img->setCursor(Qt::PointingHandCursor);
        img->setStyleSheet(QStringLiteral("border-radius:10px"));
        // `f` ends with the constructor, so the click handler needs its own copies of the strings.
        const QString preview = f.previewUrl, name = f.name;
        QPointer<QWidget> self(this);
        img->onTap = [self, preview, name] { openRichImage(self, preview, name); };
        img->setUrl(f.previewUrl);
        col->addWidget(img);
    } else {
        auto *tile = new QLabel(lucideGlyph(0xe0c0));
        tile->setObjectName(QStringLiteral("rich-fallback-glyph"));
        tile->setFont(lucideFont(34));
        tile->setFixedSize(72, 72);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(QStringLiteral("background:#F7F7F5;border:1px solid #E4E4E0;border-radius:16px;color:#52514E"));
        col->addWidget(tile, 0, Qt::AlignHCenter);
    }
    col->addSpacing(14);
    auto *name = new QLabel(f.name);
    name->setObjectName(QStringLiteral("rich-fallback-name"));
    name->setWordWrap(true);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-size:15px;font-weight:600"));
    col->addWidget(name);
    // Zero stands for an unknown size, and a negative one is not shown either.
    if (f.size > 0) {
        col->addSpacing(2);
        auto *size = new QLabel(bytesLabel(f.size));
        size->setObjectName(QStringLiteral("rich-fallback-size"));
        size->setAlignment(Qt::AlignCenter);
        size->setStyleSheet(QStringLiteral("font-size:12px;color:#52514E"));
        col->addWidget(size);
    }
    col->addSpacing(10);
    auto *notice = new QLabel(zelto::tr("Este tipo de arquivo não tem prévia no app. Baixe para ver.",
                                        "このファイル形式はアプリ内でプレビューできません。ダウンロードしてご覧ください。",
                                        "This file type has no preview in the app. Download it to view."));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QStringLiteral("font-size:13px;color:#52514E"));
    col->addWidget(notice);
    col->addSpacing(16);
    auto *download = fallbackButton(0xe0b2, zelto::tr("Baixar", "ダウンロード", "Download"), true,
                                    QStringLiteral("rich-fallback-download"));
    // The handler holds its own copy of the block and passes another to the coroutine, so a
    // running download doesn't read from this screen.
    const Json copy = block_;
    connect(download, &QPushButton::clicked, this, [copy] { framework::detach(downloadRichFile(copy)); });
    col->addWidget(download);
    col->addSpacing(8);
    auto *external = fallbackButton(0xe0b9, zelto::tr("Abrir em outro app", "他のアプリで開く", "Open in another app"), false,
                                    QStringLiteral("rich-fallback-external"));
    // The other app gets the file's main address, while the download button prefers the block's
    // download address.
    const QString url = f.url;
    connect(external, &QPushButton::clicked, this, [url] { framework::detach(Nav::openExternal(url)); });
    col->addWidget(external);
    col->addStretch(1);
    centre->addWidget(body);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
}

} // namespace zelto::rich
