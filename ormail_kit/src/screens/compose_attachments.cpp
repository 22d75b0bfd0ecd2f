/*
 * Keeps the list of local files a message will carry and shows it as a row of removable chips. The
 * attach sheet yields a string naming the chosen source, the matching picker returns files, and
 * addPicked() passes them one by one to _addAttachment(), where the size and count limits are
 * applied. Adding or removing a file emits changed(), on which the chip row drops its chips and
 * builds new ones from items(). Only names, paths and sizes are held, so a file's content is not
 * read here.
 */
#include "ormail_kit/src/screens/compose_attachments.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/l10n/l.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/kit_sheet.h"

#include "framework/flow_layout.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace ormail_kit {

namespace {

constexpr int kChipMaxWidth = 220;

// The last part of a local path, cut at "/" or "\" whichever comes last.
QString lastPathPart(const QString &path) {
    // lastIndexOf gives -1 for a missing separator, so a bare name has cut = -1 and mid(0) returns
    // it whole. For "C:\a/b.txt" the separators are at 2 and 4, and mid(5) gives "b.txt".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The button has no text of its own: icon and label lie in a layout inside it, and the stretch of
// 1 gives the label the remaining width.
QPushButton *sheetEntry(const QString &name, const QString &icon, const QString &text, const QColor &ink) {
    auto *row = new QPushButton;
    row->setObjectName(name);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(52);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; background: transparent; border: none; }"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(20, 0, 20, 0);
    line->setSpacing(16);
    line->addWidget(new QIcon(icon, 22, ink));
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(cssColor(ink)));
    line->addWidget(label, 1);
    return row;
}

} // namespace

// The page is both the QObject parent, which deletes this list, and the guarded page_. The initial
// files are taken as they are, without the limit tests and without changed().
ComposeAttachments::ComposeAttachments(QWidget *page, std::vector<ComposeAttachment> initial)
    : QObject(page), page_(page), items_(std::move(initial)) {}

// Both limits are inclusive: a file of exactly 26214400 bytes passes, and so does the tenth file,
// while the eleventh is refused. A refusal leaves the list untouched and emits nothing.
bool ComposeAttachments::_addAttachment(const QString &fileName, qint64 size, const QString &path) {
    const L l = page_ ? L::of(page_) : L();
    if (size > kMaxFileBytes) {
        toast(page_, fileName + QStringLiteral(" · ") + humanBytes(size) + QStringLiteral(" — ") + l.t("cp_file_too_large"), {},
              true);
        return false;
    }
    if (int(items_.size()) >= kMaxFiles) {
        toast(page_, l.t("cp_file_count_limit"), {}, true);
        return false;
    }
    // A negative size passes the test above and is stored as 0.
    items_.push_back({fileName, path, std::max<qint64>(0, size)});
    emit changed();
    return true;
}

void ComposeAttachments::removeAt(int index) {
    // An index outside the list is ignored, with no signal.
    if (index < 0 || index >= int(items_.size())) return;
    items_.erase(items_.begin() + index);
    emit changed();
}

QCoro::Task<void> ComposeAttachments::_attachMenu() {
    // The sheet may stay open for long, and this list can be deleted with its page meanwhile, so
    // the code after the wait goes through the guarded pointer.
    QPointer<ComposeAttachments> self(this);
    QWidget *page = page_;
    if (!page) co_return;
    const L l = L::of(page);
    const QColor ink = QTokens::of(page).ink;
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    // Each triple is id, icon name and text key. The id ends the entry's object name and is also
    // the sheet's result, so it must match the comparison after the wait.
    for (const auto &[id, icon, text] : {std::tuple{"file", "file", "app_cp_attach_file"}, std::tuple{"photo", "copy", "app_cp_attach_photo"}}) {
        auto *entry = sheetEntry(QStringLiteral("ormail-compose-attach-") + QLatin1String(id), QString::fromLatin1(icon), l.t(text), ink);
        const QString choice = QString::fromLatin1(id);
        QObject::connect(entry, &QPushButton::clicked, entry, [entry, choice] { closeKitSheet(entry, choice); });
        column->addWidget(entry);
    }
    auto showing = showKitSheet(page, sheet, QStringLiteral("ormail-compose-attach-sheet"));
    const QVariant picked = co_await std::move(showing);
    // An invalid value means the sheet closed without a choice. self has to be tested before
    // self->page_ is read.
    if (!self || !self->page_ || !picked.isValid()) co_return;
    if (picked.toString() == QLatin1String("file")) self->_pickFiles();
    else self->_pickPhotos();
}

void ComposeAttachments::_pickFiles() {
    if (!page_) return;
    try {
        addPicked(platform::FileDialog::I().pickFiles(page_->window(), platform::FileKind::Any), false);
    } catch (...) {
        // An exception from the picker or from adding ends here as a toast; page_ is read again
        // because it may have become null since the test above.
        if (page_) toast(page_, errText(page_, std::current_exception()), {}, true);
    }
}

void ComposeAttachments::_pickPhotos() {
    if (!page_) return;
    try {
        addPicked(platform::FileDialog::I().pickFiles(page_->window(), platform::FileKind::Image), true);
    } catch (...) {
        if (page_) toast(page_, errText(page_, std::current_exception()), {}, true);
    }
}

// With 12 good files picked for an empty list, ten are added, the eleventh brings one toast and
// the twelfth is not looked at.
void ComposeAttachments::addPicked(const QList<platform::PickedFile> &picked, bool nameFromPath) {
    for (const platform::PickedFile &file : picked) {
        if (!page_) return;
        // Skipping lets the rest of the batch go on, unlike a missing file or a reached limit,
        // which ends it.
        if (file.path.isEmpty()) continue;  // not a local file
        // The condition is (nameFromPath || name empty): the path's last part also stands in when
        // the picker gives no name.
        const QString name = nameFromPath || file.name.isEmpty() ? lastPathPart(file.path) : file.name;
        const QFileInfo info(file.path);
        if (!info.exists() || !info.isFile()) {
            // Gone (or never a file) between the pick and now: nothing to send later.
            toast(page_, name + QStringLiteral(" — ") + L::of(page_).t("app_err_not_found"), {}, true);
            // Files added earlier in this batch stay in the list.
            return;
        }
        if (!_addAttachment(name, info.size(), file.path)) return;
    }
}

std::vector<MailUpload> ComposeAttachments::uploads() const {
    std::vector<MailUpload> out;
    out.reserve(items_.size());
    for (const ComposeAttachment &a : items_) {
        MailUpload u;
        u.fileName = a.fileName;
        u.filePath = a.path;
        out.push_back(std::move(u));
    }
    return out;
}

std::vector<ComposeAttachment> ComposeAttachments::fromUploads(const std::vector<MailUpload> &uploads) {
    std::vector<ComposeAttachment> out;
    for (const MailUpload &u : uploads) {
        if (u.filePath.isEmpty()) continue;
        // The limits are not applied here. QFileInfo reports size 0 for a file that no longer
        // exists, so such an entry is still listed.
        out.push_back({u.fileName.isEmpty() ? lastPathPart(u.filePath) : u.fileName, u.filePath, QFileInfo(u.filePath).size()});
    }
    return out;
}

AttachmentChips::AttachmentChips(ComposeAttachments *list, QWidget *parent) : QWidget(parent), list_(list) {
    setObjectName(QStringLiteral("ormail-compose-chips"));
    // The layout must exist before rebuild() runs, since that works through layout().
    auto *flow = new framework::FlowLayout(this, 8);
    flow->setContentsMargins(0, 4, 0, 4);
    connect(list, &ComposeAttachments::changed, this, &AttachmentChips::rebuild);
    rebuild();
}

void AttachmentChips::setRemovable(bool removable) {
    // Kept as well as applied, so that chips built later start in the same state.
    removable_ = removable;
    for (auto *b : findChildren<QPushButton *>(QStringLiteral("ormail-compose-chip-remove"))) b->setEnabled(removable);
}

void AttachmentChips::rebuild() {
    // takeAt() returns null once the layout is empty and hands over the item, which is why it is
    // deleted here apart from its widget.
    while (QLayoutItem *item = layout()->takeAt(0)) {
        // Out of the row at once; deleted later, since its own button may be the one calling.
        if (QWidget *w = item->widget()) {
            w->hide();
            // Without a parent the old chip is no longer found by setRemovable() while it waits
            // for deletion.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const bool any = list_ && !list_->isEmpty();
    setVisible(any);
    if (!any) return;
    const QTokens &t = QTokens::of(this);
    const auto &items = list_->items();
    for (int i = 0; i < int(items.size()); ++i) {
        auto *chip = new QFrame;
        chip->setObjectName(QStringLiteral("ormail-compose-chip"));
        chip->setMaximumWidth(kChipMaxWidth);
        chip->setStyleSheet(QStringLiteral("QFrame#ormail-compose-chip { background: %1; border: 1px solid %2; border-radius: 16px; }")
                                .arg(cssColor(t.soft), cssColor(t.line)));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 4, 4, 4);
        row->setSpacing(6);
        row->addWidget(new QIcon(QStringLiteral("file"), 16));
        auto *text = new QLabel;
        text->setObjectName(QStringLiteral("ormail-compose-chip-text"));
        // A file name that looks like markup is shown literally.
        text->setTextFormat(Qt::PlainText);
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; background: transparent; border: none;").arg(cssColor(t.ink)));
        const QString full = items[size_t(i)].fileName + QStringLiteral(" · ") + humanBytes(items[size_t(i)].size);
        // The tooltip keeps the whole text, since the label gets at most 220 - 70 = 150 px of it.
        // Margins (10 + 4), icon (16), two gaps (12) and the button (22) take 64 of those 70.
        text->setToolTip(full);
        // One line, cut with an ellipsis inside the chip's width.
        text->setText(text->fontMetrics().elidedText(full, Qt::ElideRight, kChipMaxWidth - 70));
        row->addWidget(text, 1);
        auto *remove = new QPushButton;
        remove->setObjectName(QStringLiteral("ormail-compose-chip-remove"));
        remove->setFixedSize(22, 22);
        remove->setFlat(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QPushButton { border-radius: 11px; border: none; background: %1; }").arg(cssColor(t.line)));
        auto *x = new QHBoxLayout(remove);
        x->setContentsMargins(0, 0, 0, 0);
        x->addWidget(new QIcon(QStringLiteral("x"), 12), 0, Qt::AlignCenter);
        remove->setEnabled(removable_);
        QPointer<ComposeAttachments> list = list_;
        // The index of the chip when built: the list is rebuilt after every change.
        connect(remove, &QPushButton::clicked, this, [list, i] {
            if (list) list->removeAt(i);
        });
        row->addWidget(remove);
        layout()->addWidget(chip);
    }
}

} // namespace ormail_kit
