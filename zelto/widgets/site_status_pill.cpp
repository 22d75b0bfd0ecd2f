/*
 * Turns a conversation's status or kind into a PillLook, then measures and paints such a look with
 * a QPainter. The look functions choose words and colours; pillSize and paintPill work from the
 * finished look alone, so a caller can reserve the width that painting will take up.
 * SiteStatusPill hands the same status look to a Pill widget.
 */
#include "zelto/widgets/site_status_pill.h"

#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"

#include <QPainter>

namespace zelto {

namespace {
const QColor kPillGreen{0x15, 0x80, 0x3D}, kPillGreenBg{0xDC, 0xFC, 0xE7};
const QColor kPillAmber{0xB4, 0x53, 0x09}, kPillAmberBg{0xFE, 0xF3, 0xC7};
const QColor kPillSlate{0x47, 0x55, 0x69}, kPillSlateBg{0xE2, 0xE8, 0xF0};
const QColor kPillBlue{0x0A, 0x58, 0xCA}, kPillBlueBg{0xDB, 0xEA, 0xFE};

// Measuring and painting both take the font from here, so the text fits the pill computed for it.
QFont sitePillFont(bool caps) { return kitFont(10, QFont::DemiBold, caps ? 0.5 : 0); }

QString sitePillWord() { return zelto::tr("site", "サイト", "site"); }
} // namespace

// An unknown status falls through to the open look. The words are upper-cased here because `caps`
// affects just the font.
PillLook siteStatusLook(const QString &status) {
    const QString prefix = sitePillWord() + QStringLiteral(" · ");
    if (status == u"resolved")
        return {(prefix + zelto::tr("resolvida", "解決済み", "resolved")).toUpper(), kPillSlate, kPillSlateBg, true};
    if (status == u"archived")
        return {(prefix + zelto::tr("arquivada", "アーカイブ", "archived")).toUpper(), kPillAmber, kPillAmberBg, true};
    return {(prefix + zelto::tr("aberta", "対応中", "open")).toUpper(), kPillGreen, kPillGreenBg, true};
}

PillLook selfNotesPillLook() { return {zelto::tr("memo", "メモ", "notes"), kPillBlue, kPillBlueBg, false}; }

// An unknown kind gets the plain portal label; the colours are the same for each kind.
PillLook portalPillLook(const QString &kind) {
    QString text;
    if (kind == u"supplier_portal") text = zelto::tr("Portal do fornecedor", "仕入先ポータル", "Supplier portal");
    else if (kind == u"client_portal") text = zelto::tr("Portal do cliente", "顧客ポータル", "Client portal");
    else if (kind == u"dx_client") text = zelto::tr("Cliente DX", "DX顧客", "DX client");
    else text = zelto::tr("Portal", "ポータル", "Portal");
    return {text, kPillAmber, kPillAmberBg, false};
}

PillLook sitePillLook() { return {sitePillWord().toUpper(), kPillGreen, kPillGreenBg, true}; }

QSize pillSize(const PillLook &look) {
    const QFontMetrics fm(sitePillFont(look.caps));
    // Leaves 6 pixels at either side and 2 above and below: a text 50 wide gives a pill 62 wide.
    return {fm.horizontalAdvance(look.text) + 12, fm.height() + 4};
}

int paintPill(QPainter &p, int left, int centreY, const PillLook &look) {
    const QSize size = pillSize(look);
    // Dividing by 2.0 keeps the half pixel of an odd height: 17 high around 20 starts at 11.5.
    const QRectF r(left, centreY - size.height() / 2.0, size.width(), size.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look.bg);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(look.fg);
    p.setFont(sitePillFont(look.caps));
    p.drawText(r, Qt::AlignCenter, look.text);
    p.restore();
    return size.width();
}

SiteStatusPill::SiteStatusPill(const QString &status, QWidget *parent)
    : Pill(siteStatusLook(status).text, siteStatusLook(status).fg, siteStatusLook(status).bg, true, std::nullopt,
           parent) {
    setObjectName(QStringLiteral("site-status-pill"));
}

} // namespace zelto
