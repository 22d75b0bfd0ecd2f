/*
 * Reads the JSON verdict on an attachment and words it for the user. AttachmentScan::fromJson
 * comes first: it insists on a known status, while missing reasons, entries or engine just stay
 * empty. Reason codes are not checked there, so an unknown one is kept and worded as a failed
 * check by scanReasonText. scanTooltip builds on scanReasonText for verdicts other than "safe",
 * whereas scanLabel and ackUrl depend on the status.
 */
#include "zelto/core/attachment_scan.h"

#include "zelto/core/models/json_read.h"
#include "zelto/l10n/tr.h"

#include <QRegularExpression>
#include <QStringList>

namespace zelto {

namespace {

// The contains test has to come first, because reading a missing key through the const operator[]
// is not allowed. A missing field thus becomes an empty string.
QString scanField(const Json &map, const char *key) { return map.contains(key) ? asStr(map[key]) : QString(); }

} // namespace

std::optional<AttachmentScan> AttachmentScan::fromJson(const Json &scan) {
    if (!scan.is_object()) return std::nullopt;
    const QString status = scanField(scan, "status");
    // The match is exact, so "Safe" or a missing status gives no verdict at all instead of one
    // that could pass for "safe".
    if (status != QLatin1String("safe") && status != QLatin1String("warn") && status != QLatin1String("danger"))
        return std::nullopt;
    AttachmentScan result;
    result.status = status;
    // A missing or mistyped list does not void the verdict. An object without the expected fields
    // still counts as a reason, with empty strings.
    if (scan.contains("reasons") && scan["reasons"].is_array())
        for (const Json &item : scan["reasons"])
            if (item.is_object()) result.reasons << ScanReason{scanField(item, "code"), scanField(item, "detail"), scanField(item, "where")};
    // An entry is marked encrypted only by a JSON true. The type is tested before get<bool>, which
    // would throw on a string or a number.
    if (scan.contains("entries") && scan["entries"].is_array())
        for (const Json &item : scan["entries"])
            if (item.is_object())
                result.entries << ScanEntry{scanField(item, "name"), item.contains("encrypted") && item["encrypted"].is_boolean() &&
                                                                         item["encrypted"].get<bool>()};
    result.engine = scanField(scan, "engine");
    return result;
}

QString AttachmentScan::ackUrl(const QString &url) const {
    if (status != QLatin1String("danger") || url.isEmpty()) return url;
    // This trimmed, lower-case copy serves the scheme test only. The address is returned with its
    // own letters, since paths and queries can be case-sensitive; a local path fails the test and
    // comes back unchanged.
    const QString lower = url.trimmed().toLower();
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))) return url;
    return url + (url.contains(u'?') ? QStringLiteral("&ack=1") : QStringLiteral("?ack=1"));
}

// Picks a template by the code, puts the detail in for "%1", then adds the place. A detail shows
// only where the template has "%1", so one sent with "pdf_js" is ignored. The arguments of tr are
// Portuguese, Japanese and English, and need to stay in that order.
QString scanReasonText(const ScanReason &reason) {
    const QString &c = reason.code;
    QString text;
    if (c == u"eicar") text = tr("Arquivo de teste de antivírus (EICAR) detectado", "ウイルス対策のテストファイル（EICAR）を検出", "Antivirus test file (EICAR) detected");
    else if (c == u"av_found") text = tr("Antivírus detectou: %1", "ウイルス対策が検出：%1", "Antivirus detected: %1");
    else if (c == u"exec_type") text = tr("O conteúdo é um programa executável", "中身が実行ファイル（プログラム）です", "The content is an executable program");
    else if (c == u"exec_ext") text = tr("Programa ou script (%1) — roda código ao abrir", "プログラム／スクリプト（%1）— 開くとコードが動きます", "Program or script (%1) — runs code when opened");
    else if (c == u"double_ext") text = tr("Nome disfarçado com extensão dupla (%1)", "二重拡張子で偽装された名前（%1）", "Name disguised with a double extension (%1)");
    else if (c == u"rtlo") text = tr("Nome usa caractere invisível que inverte o texto (%1)", "文字を逆向きにする見えない文字を使った名前（%1）", "Name uses an invisible character that reverses text (%1)");
    else if (c == u"type_mismatch") text = tr("O nome diz um tipo, mas o conteúdo é um programa (%1)", "名前と中身が違います。中身はプログラムです（%1）", "The name says one type but the content is a program (%1)");
    else if (c == u"macro") text = tr("Documento Office com macro (%1)", "マクロ付きのOffice文書（%1）", "Office document with macros (%1)");
    else if (c == u"pdf_js") text = tr("PDF com JavaScript", "JavaScript入りのPDF", "PDF with JavaScript");
    else if (c == u"pdf_launch") text = tr("PDF tenta abrir outro programa", "別のプログラムを起動しようとするPDF", "PDF tries to launch another program");
    else if (c == u"pdf_embedded") text = tr("PDF contém arquivo embutido", "ファイルが埋め込まれたPDF", "PDF contains an embedded file");
    else if (c == u"archive_exec") text = tr("Compactado contém programa ou script", "圧縮ファイルにプログラム／スクリプトが入っています", "Archive contains a program or script");
    else if (c == u"archive_encrypted") text = tr("Compactado protegido por senha — não dá para olhar dentro", "パスワード付きの圧縮ファイル — 中身を確認できません", "Password-protected archive — contents can’t be checked");
    else if (c == u"archive_unreadable") text = tr("Compactado danificado ou ilegível", "壊れているか読めない圧縮ファイル", "Damaged or unreadable archive");
    else if (c == u"archive_uninspected") text = tr("Formato que só o antivírus consegue abrir (antivírus indisponível)", "ウイルス対策でしか開けない形式です（ウイルス対策が未接続）", "Format only the antivirus can open (antivirus unavailable)");
    else if (c == u"archive_too_large") text = tr("Arquivo interno grande demais para verificar", "中のファイルが大きすぎて確認できません", "Inner file too large to check");
    else if (c == u"archive_nested") text = tr("Compactado dentro de compactado", "圧縮ファイルの中に圧縮ファイル", "Archive inside an archive");
    else if (c == u"too_large") text = tr("Arquivo grande demais para verificar", "ファイルが大きすぎて確認できません", "File too large to check");
    else if (c == u"disk_image") text = tr("Imagem de disco (ISO/IMG) — pode esconder programas", "ディスクイメージ（ISO/IMG）— プログラムを隠せます", "Disk image (ISO/IMG) — can hide programs");
    else if (c == u"office_encrypted") text = tr("Documento Office protegido por senha", "パスワード付きのOffice文書", "Password-protected Office document");
    else if (c == u"office_embedded") text = tr("Documento Office com objeto embutido", "オブジェクトが埋め込まれたOffice文書", "Office document with embedded object");
    else text = tr("Falha ao verificar", "確認に失敗しました", "Check failed");
    // The detail is put in as it stands (a "%1" inside it stays a "%1").
    text.replace(QLatin1String("%1"), reason.detail);
    // An empty detail leaves a bare pair of brackets, which goes together with the blanks before
    // it: "Program or script () — runs code when opened" becomes "Program or script — runs code
    // when opened". Both bracket widths are matched because the Japanese texts use the full-width
    // ones.
    static const QRegularExpression emptyBrackets(QStringLiteral("\\s*[（(]\\s*[）)]"));
    text.remove(emptyBrackets);
    // The place is added after the clean-up, so a member name that itself contains "()" or "%1" is
    // shown as it is.
    if (!reason.where.isEmpty()) text += QStringLiteral(" — ") + tr("em", "場所", "in") + QStringLiteral(": ") + reason.where;
    return text;
}

// A status other than "safe" and "danger" gets the last label, so an unknown one is never shown as
// verified.
QString scanLabel(const QString &status) {
    if (status == u"safe") return tr("Verificado", "安全確認済み", "Verified");
    if (status == u"danger") return tr("Possível perigo", "危険の可能性", "Possibly dangerous");
    return tr("Não verificável", "確認できません", "Can’t verify");
}

QString scanTooltip(const AttachmentScan &scan) {
    if (scan.status == u"safe") {
        // The antivirus is mentioned only on this exact engine text. With another engine, or an
        // empty one, the tooltip credits the rules alone.
        if (scan.engine == u"clamav+rules")
            return tr("Verificado pelo antivírus (ClamAV) e pelas regras de segurança.", "ウイルス対策（ClamAV）と安全ルールで確認しました。",
                      "Checked by the antivirus (ClamAV) and safety rules.");
        return tr("Verificado pelas regras de segurança (tipo real, extensão, macro, scripts, conteúdo de compactados).",
                  "安全ルール（実際の種類・拡張子・マクロ・スクリプト・圧縮ファイルの中身）で確認しました。",
                  "Checked by safety rules (real file type, extension, macros, scripts, archive contents).");
    }
    // Reasons keep the order of the scan: "pdf_js" followed by "pdf_launch" reads "PDF with
    // JavaScript / PDF tries to launch another program". Without reasons the tooltip is empty.
    QStringList texts;
    for (const ScanReason &r : scan.reasons) texts << scanReasonText(r);
    return texts.join(QStringLiteral(" / "));
}

} // namespace zelto
