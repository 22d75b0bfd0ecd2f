#include "zelto/screens/chat_room/attach_scan_dialog.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/confirm_dialog.h"

namespace zelto {

QString scanWarningText(const QString &fileName, const AttachmentScan &scan) {
    QStringList lines;
    lines << (scan.status == QLatin1String("danger")
                  ? tr("Este arquivo pode ser perigoso: ", "このファイルは危険な可能性があります: ",
                       "This file may be dangerous: ")
                  : tr("Este arquivo não pôde ser verificado: ", "このファイルは確認できませんでした: ",
                       "This file could not be verified: ")) +
                 fileName;
    for (const QString &reason : scan.reasons) lines << QStringLiteral("• ") + reason;
    if (!scan.entries.isEmpty()) {
        lines << tr("Conteúdo:", "内容:", "Contents:");
        for (const QString &entry : scan.entries) lines << QStringLiteral("  ") + entry;
    }
    return lines.join(u'\n');
}

QCoro::Task<bool> showScanDialog(QWidget *context, QString fileName, AttachmentScan scan) {
    auto ask = confirmDialog(context, scanWarningText(fileName, scan),
                             tr("Abrir mesmo assim", "それでも開く", "Open anyway"), true);
    co_return co_await std::move(ask);
}

} // namespace zelto
