/*
 * Chooses one of three contents for a file that is still on disk: a picture, the start of a text,
 * or the widget made by the caller's fallback. The constructor decides once, testing for a picture
 * first and the text extensions second. Text is read at once, while a picture is loaded by a
 * detached coroutine that may outlive the widget, so both sides hold guarded pointers. Each
 * failure ends in showFallback.
 */
#include "zelto/screens/chat_room/attach_local_preview.h"

#include "zelto/core/photo_edit.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"

#include "framework/task.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zelto {

bool isLocalTextPreview(const QString &name) {
    // Only the part after the last dot counts, in any case: "notes.TXT" is text, "data.csv.gz" is
    // not, and a name without a dot never is.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return false;
    static const QStringList kinds = {"txt", "md", "csv", "log", "json", "xml"};
    return kinds.contains(name.mid(dot + 1).toLower());
}

namespace {

QCoro::Task<void> loadLocalPicture(QPointer<QLabel> target, QString path, std::function<void()> failed) {
    const QImage image = co_await readPictureAsync(path, 1200);
    // The label may be deleted during the decoding; then nobody is left to show a picture or a
    // failure to.
    if (!target) co_return;
    if (image.isNull()) {
        failed();
        co_return;
    }
    target->setObjectName(QStringLiteral("local-preview-picture"));
    // Bounding by the image's own size prevents enlarging: 1200x900 in a 600x600 parent becomes
    // 600x450, while 100x80 stays as it is.
    target->setPixmap(QPixmap::fromImage(image).scaled(target->parentWidget()->size().boundedTo(image.size()),
                                                       Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

LocalAttachmentPreview::LocalAttachmentPreview(PendingAttachment file, std::function<QWidget *()> fallback,
                                               QWidget *parent)
    : QWidget(parent), file_(std::move(file)), fallback_(std::move(fallback)) {
    setObjectName(QStringLiteral("local-preview"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    if (file_.isImage()) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("local-preview-loading"));
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumHeight(180);
        column_->addWidget(label);
        QPointer<LocalAttachmentPreview> self(this);
        framework::detach(loadLocalPicture(label, file_.path,
                                           [self, label] {
                                               if (!self) return;
                                               // Deleting the label takes it out of the column
                                               // before the fallback goes in. The coroutine returns
                                               // right after this callback and doesn't touch the
                                               // label again.
                                               delete label;
                                               self->showFallback(true);
                                           }),
                          QStringLiteral("local picture"));
        return;
    }
    if (isLocalTextPreview(file_.name)) {
        QFile in(file_.path);
        if (in.open(QIODevice::ReadOnly)) {
            auto *text = new QPlainTextEdit(this);
            text->setObjectName(QStringLiteral("local-preview-text"));
            text->setReadOnly(true);
            // At most 131072 bytes are read, so a huge log costs no more than a small one.
            text->setPlainText(QString::fromUtf8(in.read(kLocalPreviewTextBytes)));
            column_->addWidget(text);
            return;
        }
        showFallback(true);
        return;
    }
    // No failure text here: this kind of file simply has no preview of its own.
    showFallback(false);
}

void LocalAttachmentPreview::showFallback(bool failed) {
    // The fallback may be unset or return null; the failure text below is added either way.
    if (fallback_)
        if (QWidget *w = fallback_()) column_->addWidget(w, 1);
    if (failed) {
        auto *text = new QLabel(zelto::tr("Não foi possível mostrar a prévia.", "プレビューを表示できません。",
                                   "Could not show the preview."),
                                this);
        text->setObjectName(QStringLiteral("local-preview-failed"));
        text->setAlignment(Qt::AlignCenter);
        column_->addWidget(text);
    }
}

} // namespace zelto
