// The scan chip's looks, and the attachments of the demo mails in the
// reader: the tiles with their scan chips (safe, warning, danger), the scan dialog of a dangerous file and of
// an archive that could not be checked, and the preview page of a picture.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/widgets/attachment_preview_page.h"
#include "ormail_kit/src/widgets/attachment_tile.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace shots {

namespace {

// The first row of the demo mailbox's search for `words` that has attachments.
std::optional<ormail_kit::MailRow> rowWithFiles(const QString &words) {
    auto found = testing_support::start(ormail_kit::MailApi(ormail_kit::AppState::I()).search(words, QStringLiteral("INBOX")));
    if (!pumpUntil([&] { return found.done(); }) || found.error()) return std::nullopt;
    for (const ormail_kit::MailRow &r : found.value())
        if (r.hasAttachments) return r;
    return std::nullopt;
}

QDialog *openScanDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ormail-scan-dialog") && w->isVisible()) return qobject_cast<QDialog *>(w);
    return nullptr;
}

// Opens the reader on the demo mail found by `words` once its tiles know their verdicts.
ormail_kit::ReaderScreen *openReader(Shooter &shots, framework::Navigator *nav, const char *words) {
    const std::optional<ormail_kit::MailRow> row = rowWithFiles(QString::fromUtf8(words));
    if (!row) {
        shots.fail(QStringLiteral("no demo mail for %1").arg(QString::fromUtf8(words)));
        return nullptr;
    }
    auto *reader = new ormail_kit::ReaderScreen(*row, QStringLiteral("INBOX"));
    framework::detach(nav->push(reader));
    QPointer<ormail_kit::ReaderScreen> alive(reader);
    const bool ready = pumpUntil([&] {
        if (!alive) return false;
        const auto tiles = alive->findChildren<ormail_kit::AttachmentTile *>();
        if (tiles.isEmpty()) return false;
        for (auto *t : tiles)
            if (!t->scan() || !t->isVisible()) return false;
        return true;
    });
    if (!ready) {
        shots.fail(QStringLiteral("the reader did not show the attachments of %1").arg(QString::fromUtf8(words)));
        nav->pop();
        return nullptr;
    }
    if (auto *scroll = reader->findChild<QScrollArea *>(QStringLiteral("ormail-reader-list"))) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        pumpEvents();
    }
    pumpUntil([] { return false; }, std::chrono::milliseconds(500));
    return reader;
}

void shootDialog(Shooter &shots, const Size &size, const QString &name, bool tick) {
    if (!pumpUntil([] { return openScanDialog() != nullptr; })) {
        shots.fail(QStringLiteral("no scan dialog for %1").arg(name));
        return;
    }
    QDialog *d = openScanDialog();
    if (auto *ack = d->findChild<QCheckBox *>(QStringLiteral("ormail-scan-ack")); ack && tick) ack->setChecked(true);
    pumpEvents();
    shots.shoot(d, size, name);
    d->reject();
    pumpEvents();
}

// The four looks of the scan chip, light and dark.
void shootScanChips(Shooter &shots, const Size &size) {
    for (const bool dark : {false, true}) {
        const ormail_kit::QTokens tokens = ormail_kit::QTokens::forBrand(ormail_kit::kitThemeBrand(), dark);
        ormail_kit::KitEnvironment env(QStringLiteral("en"), tokens);
        QWidget root;
        env.attach(&root);
        root.setStyleSheet(QStringLiteral("background: %1;").arg(ormail_kit::cssColor(tokens.surface)));
        auto *row = new QHBoxLayout(&root);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(10);
        row->addWidget(new ormail_kit::ScanChip());
        for (const char *status : {"safe", "warn", "danger"}) {
            ormail_kit::AttachmentScan scan;
            scan.status = QString::fromLatin1(status);
            row->addWidget(new ormail_kit::ScanChip(scan));
        }
        row->addStretch(1);
        root.resize(std::min(size.width, 520), 56);
        root.show();
        pumpEvents();
        shots.shoot(&root, size, QStringLiteral("mail-attachments-chips-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

} // namespace

void shootMailAttachments(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    shootScanChips(shots, size);
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    // A program named as a PDF (danger) beside a contract (safe).
    if (ormail_kit::ReaderScreen *reader = openReader(shots, nav, "Contract renewal for 2025")) {
        shots.shoot(&view, size, QStringLiteral("mail-attachments-danger"));
        for (auto *t : reader->findChildren<ormail_kit::AttachmentTile *>())
            if (t->scan()->isDanger()) framework::detach(t->_download());
        shootDialog(shots, size, QStringLiteral("mail-attachments-scan-danger"), true);
        nav->pop();
        pumpEvents();
    }
    // A PDF (safe) and a spreadsheet with macros (warning).
    if (openReader(shots, nav, "Proposta comercial")) {
        shots.shoot(&view, size, QStringLiteral("mail-attachments-warn"));
        nav->pop();
        pumpEvents();
    }
    // An encrypted archive: the dialog lists what could be read of it.
    if (ormail_kit::ReaderScreen *reader = openReader(shots, nav, "Design review notes")) {
        // What a tap on the tile's chip runs.
        for (auto *t : reader->findChildren<ormail_kit::AttachmentTile *>())
            if (t->scan()->needsConfirm()) framework::detach(t->_saveAs());
        shootDialog(shots, size, QStringLiteral("mail-attachments-scan-archive"), false);
        nav->pop();
        pumpEvents();
    }
    // Pictures: the preview page.
    if (ormail_kit::ReaderScreen *reader = openReader(shots, nav, "Fotos do evento")) {
        shots.shoot(&view, size, QStringLiteral("mail-attachments-images"));
        const auto tiles = reader->findChildren<ormail_kit::AttachmentTile *>();
        framework::detach(tiles.front()->_preview());
        QPointer<ormail_kit::AttachmentPreviewPage> page;
        const bool shown = pumpUntil([&] {
            page = qobject_cast<ormail_kit::AttachmentPreviewPage *>(nav->currentPage());
            auto *image = page ? page->findChild<ormail_kit::AuthImageView *>() : nullptr;
            return image && image->hasImage() && page->x() == 0;
        });
        if (!shown) shots.fail(QStringLiteral("the preview page did not show the picture"));
        pumpUntil([] { return false; }, std::chrono::milliseconds(300));
        shots.shoot(&view, size, QStringLiteral("mail-attachment-preview-image"));
        if (page) nav->pop();
        pumpEvents();
        nav->pop();
        pumpEvents();
    }
}

} // namespace shots
