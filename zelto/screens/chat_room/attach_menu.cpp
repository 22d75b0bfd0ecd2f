/*
 * Offers the kinds of attachment and carries the chosen one through to sending. runAttachMenu
 * awaits showAttachMenu, which gives an entry id or nothing from either a popover or a sheet.
 * "location" goes to the location sheet; the other ids select a file dialog whose files
 * attachFiles previews and hands to ChatController. The composer is reached only through the
 * callbacks in AttachComposer, and since the user can leave the chat during any wait, its state is
 * checked again after the waits.
 */
#include "zelto/screens/chat_room/attach_menu.h"

#include "zelto/core/attachment_prep.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/models/conversation.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/attach_icons.h"
#include "zelto/screens/chat_room/attach_location.h"
#include "zelto/screens/chat_room/attach_preview.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zelto {

namespace {

// One row of the narrow sheet: an icon tile, the label and the subtitle.
class AttachSheetRow : public QWidget {
public:
    explicit AttachSheetRow(const AttachMenuEntry &entry) : id_(entry.id) {
        setObjectName(QStringLiteral("attach-menu-") + entry.id);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(14);
        auto *tile = new QLabel(lucideGlyph(entry.icon), this);
        tile->setFixedSize(40, 40);
        tile->setAlignment(Qt::AlignCenter);
        tile->setFont(lucideFont(20));
        tile->setStyleSheet(QStringLiteral("background: #E7F0FD; color: #0A58CA; border-radius: 10px;"));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *label = new QLabel(entry.label, this);
        label->setObjectName(QStringLiteral("attach-menu-label"));
        QFont f = label->font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        label->setFont(f);
        auto *sub = new QLabel(entry.subtitle, this);
        sub->setObjectName(QStringLiteral("attach-menu-subtitle"));
        sub->setStyleSheet(QStringLiteral("color: #64748B;"));
        sub->setWordWrap(true);
        texts->addWidget(label);
        texts->addWidget(sub);
        row->addWidget(tile);
        row->addLayout(texts, 1);
    }

protected:
    // A press that is dragged off the row before release chooses nothing. The id passed here is
    // what showAttachMenu receives as the sheet's result.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) closeDialog(this, id_);
    }

private:
    QString id_;
};

} // namespace

// The ids tie the steps together: they name the sheet's rows, come back as the menu's result and
// are compared in fileKindOf and runAttachMenu. Changing one means changing it in all these
// places.
QList<AttachMenuEntry> attachMenuEntries(bool withLocation) {
    QList<AttachMenuEntry> entries = {
        {QStringLiteral("gallery"), s(QStringLiteral("chat_attach_gallery")), s(QStringLiteral("chat_attach_gallery_sub")),
         attach_icons::kImages},
        {QStringLiteral("file"), s(QStringLiteral("chat_attach_document")), s(QStringLiteral("chat_attach_document_sub")),
         attach_icons::kFile},
        {QStringLiteral("audio"), s(QStringLiteral("chat_attach_audio")), s(QStringLiteral("chat_attach_audio_sub")),
         attach_icons::kMusic},
    };
    if (withLocation)
        entries << AttachMenuEntry{QStringLiteral("location"), zelto::tr("Localização", "位置情報", "Location"),
                                   zelto::tr("Enviar onde você está ou compartilhar em tempo real", "現在地を送る・リアルタイムで共有",
                                      "Send where you are or share live"),
                                   attach_icons::kMapPin};
    return entries;
}

// "file" has no case of its own: it and any unknown id allow every kind of file. "location" never
// gets here, as runAttachMenu handles it earlier.
platform::FileKind fileKindOf(const QString &id) {
    if (id == QLatin1String("gallery")) return platform::FileKind::Media;
    if (id == QLatin1String("audio")) return platform::FileKind::Audio;
    return platform::FileKind::Any;
}

bool canShareLocation(qint64 conversationId) {
    // Ids outside 1 to 1999999999 are refused before any lookup.
    if (conversationId <= 0 || conversationId >= 2000000000) return false;
    const auto c = ChatController::I().conversation(conversationId);
    // A conversation the controller doesn't hold gives no reason to refuse, so the entry is
    // offered.
    if (!c) return true;
    if (c->isSite()) return false;
    // Only an object with content refuses; null or {} still allows sharing.
    const Json &external = c->external();
    return !(external.is_object() && !external.empty());
}

QCoro::Task<std::optional<QString>> showAttachMenu(QWidget *anchor, bool withLocation) {
    const QList<AttachMenuEntry> entries = attachMenuEntries(withLocation);
    if (!anchor) co_return std::nullopt;
    if (useDesktopMenus(anchor)) {
        QList<MenuEntry> items;
        for (const AttachMenuEntry &e : entries) {
            MenuEntry m;
            m.value = e.id;
            m.label = e.label;
            m.icon = e.icon;
            items << m;
        }
        MenuOptions options;
        options.anchor = anchor;
        options.preferAbove = true;
        auto menu = showAdaptiveMenu(anchor, items, options);
        co_return co_await std::move(menu);
    }
    // The entries are captured by value, so the builder has its own copy whenever the sheet calls
    // it.
    auto build = [entries]() -> QWidget * {
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("attach-menu-sheet"));
        auto *col = new QVBoxLayout(column);
        col->setContentsMargins(0, 0, 0, 8);
        col->setSpacing(0);
        auto *title = new QLabel(s(QStringLiteral("chat_attach_title")), column);
        title->setObjectName(QStringLiteral("attach-menu-title"));
        QFont f = title->font();
        f.setPixelSize(17);
        f.setBold(true);
        title->setFont(f);
        title->setContentsMargins(16, 4, 16, 8);
        col->addWidget(title);
        for (const AttachMenuEntry &e : entries) col->addWidget(new AttachSheetRow(e));
        return column;
    };
    auto sheet = showAdaptiveSheet(anchor, build);
    const QVariant chosen = co_await std::move(sheet);
    // An invalid result and an empty string both count as dismissed, so callers have a single case
    // to test.
    if (!chosen.isValid() || chosen.toString().isEmpty()) co_return std::nullopt;
    co_return chosen.toString();
}

QCoro::Task<void> attachFiles(AttachComposer composer, QList<PendingAttachment> files) {
    if (files.isEmpty()) co_return;
    // enabled, text, clear and focus may be unset and are tested before use. shown is called
    // without a test, so a composer must set it.
    if (composer.enabled && !composer.enabled()) co_return;
    const QString caption = composer.text ? composer.text().trimmed() : QString();
    // A composer with its own review callback replaces the standard preview; both give the same
    // kind of outcome.
    auto preview = composer.review ? composer.review(caption, files) : showAttachPreview(composer.view, caption, files);
    const std::optional<AttachPreviewOutcome> result = co_await std::move(preview);
    // No result means the preview was cancelled. A composer no longer shown also stops the
    // sending, even if the user had confirmed.
    if (!result || !composer.shown()) co_return;
    QList<OutgoingAttachment> out;
    for (qsizetype i = 0; i < result->items.size(); ++i) {
        const PendingAttachment &item = result->items.at(i);
        OutgoingAttachment a;
        a.path = item.path;
        a.name = item.name;
        // A caption of the file's own wins. Where the list is too short, the first file takes the
        // shared caption and the others none: two files, no captions and "hi" give "hi" and "".
        a.caption = i < result->captions.size() ? result->captions.at(i) : (i == 0 ? result->caption : QString());
        a.temporary = item.temporary;
        out << a;
    }
    // Read below with value(0), which gives false for an empty list, so the field is then kept.
    QList<bool> accepted;
    ChatController::I().sendAttachments(composer.conversationId, out, &accepted);
    // The field's text went out with the first file; refused, it stays to be sent again.
    if (!caption.isEmpty() && accepted.value(0) && composer.clear) composer.clear();
    if (composer.shown() && composer.focus) composer.focus();
}

QCoro::Task<void> runAttachMenu(AttachComposer composer, QWidget *anchor) {
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    QPointer<QWidget> at(anchor);
    auto menu = showAttachMenu(anchor, canShareLocation(composer.conversationId));
    const std::optional<QString> chosen = co_await std::move(menu);
    // The anchor may be gone once the menu closes, and the file dialog needs it as its parent.
    if (!chosen || !at) co_return;
    if (*chosen == QLatin1String("location")) {
        // The sheet opens over composer.view, so the chat must still be on screen.
        if (!composer.shown()) co_return;
        auto sheet = showLocationShareSheet(composer.view, composer.conversationId);
        co_await std::move(sheet);
        co_return;
    }
    QList<PendingAttachment> files;
    try {
        for (const platform::PickedFile &f : platform::FileDialog::I().pickFiles(at, fileKindOf(*chosen))) {
            // Entries without a path, and files fromPath gives nothing for, are left out while the
            // rest go on. If none remain, attachFiles returns at once and no preview opens.
            if (f.path.isEmpty()) continue;
            if (auto file = PendingAttachment::fromPath(f.path, f.name)) files << *file;
        }
    } catch (const std::exception &e) {
        toast(zelto::tr("Não foi possível abrir: ", "開けませんでした: ", "Could not open: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    auto attach = attachFiles(composer, files);
    co_await std::move(attach);
}

} // namespace zelto
