/*
 * Asks the user before an attachment with a scan warning is opened or saved, and acts on the
 * answer. downloadScanned first gets a reference from scannedAttachmentRef, which for a warning
 * waits on showScanDialog; that shows the widget made by buildScanDialog and reduces the dialog's
 * result to a bool. A refusal travels back as an empty optional, and then nothing is opened or
 * downloaded. The same dialog is registered with AttachmentCard during static initialisation, so
 * the message list's cards ask the same question.
 */
#include "zelto/screens/chat_room/attach_scan_dialog.h"

#include "zelto/widgets/attachment_card.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/scan_chip.h"

#include "framework/navigator.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

QLabel *scanHeading(const QString &text) {
    auto *l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-weight: 600; color: %1; margin-top: 8px;").arg(palette::kInk.name()));
    return l;
}

// The acknowledgement's text: wraps on narrow windows; a click on it toggles the box.
class ScanAckText final : public QLabel {
public:
    ScanAckText(const QString &text, QCheckBox *box) : QLabel(text), box_(box) {
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        QLabel::mouseReleaseEvent(event);
        if (box_) box_->toggle();
    }

private:
    // A QPointer turns null when the box is destroyed, so a late click on the text does nothing.
    QPointer<QCheckBox> box_;
};

// The colour is fixed in the sheet, which has no rule for the disabled state. Whoever enables or
// disables the button must therefore set the sheet again with the matching flag, or the button
// keeps its old look.
QString scanConfirmSheet(bool danger, bool enabled) {
    const QColor fill = QColor::fromRgba(danger ? kConfirmDangerFill : kConfirmFill);
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 8px; "
                          "padding: 10px 16px; font-weight: 600; }")
        .arg(enabled ? fill.name() : fill.lighter(160).name());
}

} // namespace

// Builds the question as a widget without a parent, so the caller has to take it over. Only the
// status "danger" gives the stronger wording and the locked confirm button; every other status is
// worded as not verified.
QWidget *buildScanDialog(const QString &fileName, const AttachmentScan &scan, int width) {
    const bool danger = scan.status == u"danger";
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("scan-dialog"));
    body->setFixedWidth(width);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new ScanChip(scan), 0, Qt::AlignTop);
    auto *title = new QLabel(danger ? tr("Este arquivo pode ser perigoso", "このファイルは危険な可能性があります", "This file may be dangerous")
                                    : tr("Não foi possível verificar este arquivo", "このファイルは確認できませんでした",
                                         "This file could not be verified"));
    title->setObjectName(QStringLiteral("scan-dialog-title"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; color: %1;").arg(palette::kInk.name()));
    titleRow->addWidget(title, 1);
    col->addLayout(titleRow);

    auto *content = new QWidget;
    auto *c = new QVBoxLayout(content);
    c->setContentsMargins(0, 8, 0, 8);
    auto *name = new QLabel(fileName);
    name->setObjectName(QStringLiteral("scan-dialog-file"));
    name->setTextFormat(Qt::PlainText);  // the sender's name, never markup
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(palette::kInk.name()));
    c->addWidget(name);
    auto *text = new QLabel(
        danger ? tr("O ZELTO encontrou sinais de perigo neste arquivo. Abrir pode instalar vírus ou roubar dados. Se não tiver certeza, pergunte a quem mandou ou fale com o DX.",
                    "このファイルに危険な兆候が見つかりました。開くとウイルス感染や情報漏えいのおそれがあります。分からない場合は送信者に確認するか、DXに相談してください。",
                    "ZELTO found signs of danger in this file. Opening it could install malware or leak data. If unsure, ask the sender or contact DX.")
               : tr("O ZELTO não conseguiu confirmar que este arquivo é seguro. Só abra se você conhece quem mandou e esperava este arquivo.",
                    "ZELTOはこのファイルの安全を確認できませんでした。送信者を知っていて、届く予定のファイルの場合だけ開いてください。",
                    "ZELTO could not confirm this file is safe. Only open it if you know the sender and were expecting it."));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(palette::kSlate.name()));
    c->addWidget(text);
    if (!scan.reasons.isEmpty()) {
        c->addWidget(scanHeading(tr("Motivos", "理由", "Reasons")));
        QStringList lines;
        // One bullet per reason, joined with newlines into a single label; the plain text format
        // set below keeps those line breaks.
        for (const ScanReason &r : scan.reasons) lines << QStringLiteral("• ") + scanReasonText(r);
        auto *reasons = new QLabel(lines.join(u'\n'));
        reasons->setObjectName(QStringLiteral("scan-dialog-reasons"));
        reasons->setTextFormat(Qt::PlainText);  // details and archive members come from the file
        reasons->setWordWrap(true);
        c->addWidget(reasons);
    }
    if (!scan.entries.isEmpty()) {
        c->addWidget(scanHeading(tr("Conteúdo do arquivo compactado", "圧縮ファイルの中身", "Archive contents")));
        auto *entries = new QWidget;
        entries->setObjectName(QStringLiteral("scan-dialog-entries"));
        auto *e = new QVBoxLayout(entries);
        e->setContentsMargins(0, 0, 0, 0);
        e->setSpacing(2);
        // mid() caps the number of rows, so a huge archive cannot flood the dialog with labels; a
        // shorter list is taken whole.
        for (const ScanEntry &entry : scan.entries.mid(0, kScanDialogMaxEntries)) {
            auto *line = new ElidedLabel(entry.name + (entry.encrypted ? QStringLiteral(" 🔒") : QString()));
            e->addWidget(line);
        }
        c->addWidget(entries);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->setMaximumHeight(360);
    // Short content asks for its own height and long content stops at 360 and scrolls: a hint of
    // 200 gives a minimum of 200, a hint of 500 gives 360.
    scroll->setMinimumHeight(std::min(360, content->sizeHint().height()));
    col->addWidget(scroll);

    auto *confirm = new QPushButton(tr("Abrir mesmo assim", "それでも開く", "Open anyway"));
    confirm->setObjectName(QStringLiteral("scan-confirm"));
    confirm->setStyleSheet(scanConfirmSheet(danger, !danger));
    // With a danger status the button starts disabled and only the acknowledgement box below
    // unlocks it; otherwise it can be pressed at once.
    confirm->setEnabled(!danger);
    if (danger) {
        auto *ack = new QCheckBox;
        ack->setObjectName(QStringLiteral("scan-dialog-ack"));
        auto *ackText = new ScanAckText(tr("Entendo o risco e quero abrir mesmo assim", "危険を理解したうえで開きます",
                                           "I understand the risk and want to open it anyway"),
                                        ack);
        ackText->setObjectName(QStringLiteral("scan-dialog-ack-text"));
        // Clearing the box locks the button again. Its state and its sheet change together here
        // because the sheet does not follow the state by itself. With confirm as the receiver, the
        // connection ends when the button is destroyed.
        QObject::connect(ack, &QCheckBox::toggled, confirm, [confirm](bool on) {
            confirm->setEnabled(on);
            confirm->setStyleSheet(scanConfirmSheet(true, on));
        });
        auto *ackRow = new QHBoxLayout;
        ackRow->addWidget(ack, 0, Qt::AlignTop);
        ackRow->addWidget(ackText, 1);
        col->addLayout(ackRow);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancelar", "キャンセル", "Cancel"));
    cancel->setObjectName(QStringLiteral("scan-dialog-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    // Both buttons close the dialog with a bool, the type showScanDialog checks for in the result.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeDialog(cancel, false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [confirm] { closeDialog(confirm, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    col->addSpacing(8);
    col->addLayout(buttons);
    return body;
}

namespace {
// The file cards of the message list ask through this dialog.
[[maybe_unused]] const bool kCardsAsk = [] {
    AttachmentCard::scanDialog() = [](QWidget *context, QString name, AttachmentScan scan) {
        return showScanDialog(context, std::move(name), std::move(scan));
    };
    return true;
}();
} // namespace

// Resolves to true only when the confirm button's answer arrives. The name and scan are taken by
// value, so the coroutine holds its own copies while it is suspended.
QCoro::Task<bool> showScanDialog(QWidget *context, QString fileName, AttachmentScan scan) {
    DialogOptions options;
    if (context) options.navigator = framework::Navigator::of(context);
    // Narrow windows get a narrower dialog, as the other questions do.
    const int windowWidth = context && context->window() ? context->window()->width() : 508;
    // Leaves 88 pixels beside the dialog within limits of 240 and 420: a window of 400 gives 312,
    // one of 320 gives 240 instead of 232, and the fallback of 508 gives exactly 420.
    auto shown = showAppDialog(buildScanDialog(fileName, scan, std::clamp(windowWidth - 88, 240, 420)), options);
    const QVariant result = co_await std::move(shown);
    // A dialog that ends without a bool, for example with an empty QVariant, counts as a refusal.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

// Answers the reference to fetch, or nothing if the user refuses or the question cannot be asked.
QCoro::Task<std::optional<AttachmentRef>> scannedAttachmentRef(QWidget *context, Message m) {
    // The widget can be destroyed while the question is open, so it is tracked from before the
    // first suspension; the raw pointer must not be used after it.
    QPointer<QWidget> ctx(context);
    AttachmentRef ref = AttachmentRef::fromMessage(m);
    const auto scan = AttachmentScan::fromJson(m.attachmentScanRaw);
    // No readable scan, or one that does not warn, skips the question and leaves the address as it
    // was.
    if (!scan || !scan->warns()) co_return ref;
    // Without a widget to ask from, a file with a warning is refused, not let through.
    if (!ctx) co_return std::nullopt;
    auto ask = showScanDialog(ctx, m.attachmentName, *scan);
    const bool go = co_await std::move(ask);
    // A yes no longer counts if the widget that asked has gone in the meantime.
    if (!go || !ctx) co_return std::nullopt;
    // The address is replaced only after a yes, so an acknowledged address never exists for a
    // refused file.
    ref.address = scan->ackUrl(ref.address);
    co_return ref;
}

// `open` picks between opening the file externally and downloading it; the scan question is the
// same for both. `context` is only handed on before the first wait and not touched afterwards.
QCoro::Task<void> downloadScanned(QWidget *context, Message m, bool open) {
    auto asking = scannedAttachmentRef(context, std::move(m));
    const std::optional<AttachmentRef> ref = co_await std::move(asking);
    if (!ref) co_return;
    if (open) {
        auto opening = AttachmentDownload::openExternal(*ref);
        co_await std::move(opening);
    } else {
        auto saving = AttachmentDownload::download(*ref);
        co_await std::move(saving);
    }
}

} // namespace zelto
