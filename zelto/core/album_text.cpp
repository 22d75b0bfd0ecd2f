/*
 * Supplies the wording for albums and attachment cards by handing three translations to tr() at
 * the time of each call. Nothing is cached here, so a text fetched again follows a change of
 * language. Counted texts fill placeholders after the translation is chosen, which lets a language
 * put the number where it needs it.
 */
#include "zelto/core/album_text.h"

#include "zelto/l10n/tr.h"

#include <algorithm>

namespace zelto {

QString AlbumText::forward() { return tr("Encaminhar", "転送", "Forward"); }
QString AlbumText::reply() { return tr("Responder", "返信", "Reply"); }
// The first arg() fills %1 with the position and the second fills %2 with the total, so the order
// of the calls matters.
QString AlbumText::pos(int i, int n) { return tr("%1 de %2", "%1 / %2", "%1 of %2").arg(i).arg(n); }
QString AlbumText::forwardAll() { return tr("Encaminhar tudo", "まとめて転送", "Forward all"); }
QString AlbumText::downloadAll() { return tr("Baixar tudo", "すべて保存", "Download all"); }

QString AlbumText::count(AlbumMode mode, const QList<Message> &messages) {
    const auto n = messages.size();
    if (mode == AlbumMode::doc) return tr("%1 arquivos", "ファイル%1件", "%1 files").arg(n);
    // One video among the pictures is enough to change the word from photos to media.
    const bool video = std::any_of(messages.begin(), messages.end(), [](const Message &m) { return m.isVideo(); });
    if (video) return tr("%1 mídias", "メディア%1件", "%1 media").arg(n);
    return tr("%1 fotos", "写真%1枚", "%1 photos").arg(n);
}

QString AlbumText::kind(const QString &kind) {
    if (kind == u"image") return tr("Foto", "写真", "Photo");
    if (kind == u"audio") return tr("Áudio", "音声", "Audio");
    // Any other kind lands here, "video" included.
    return tr("Arquivo", "ファイル", "File");
}

QString AlbumText::legacyTag() { return tr("Histórico do LINE WORKS", "LINE WORKSの履歴", "LINE WORKS history"); }

QString AlbumText::legacyHint() {
    return tr("O arquivo não veio na migração. Peça para reenviar se precisar.",
              "ファイルは移行されませんでした。必要なら再送を依頼してください。",
              "The file was not migrated. Ask for it to be resent if you need it.");
}

QString AlbumText::download() { return tr("Baixar", "ダウンロード", "Download"); }

} // namespace zelto
