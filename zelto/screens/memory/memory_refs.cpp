#include "zelto/screens/memory/memory_refs.h"

#include "zelto/core/memory_store.h"
#include "zelto/core/models/message.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/memory/memory_note_screen.h"
#include "zelto/screens/memory/memory_screen.h"
#include "zelto/widgets/icon_font.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>

namespace zelto {

namespace {
constexpr char32_t kRefLockGlyph = 0xe10b;     // lock
constexpr char32_t kRefCompanyGlyph = 0xe290;  // building-2

QFont refFont(qreal px, QFont::Weight weight) {
    QFont f;
    f.setPixelSize(qMax(1, qRound(px)));
    f.setWeight(weight);
    return f;
}
} // namespace

QList<MemoryNote> memoryRefsOf(const Json &aiRuntime) {
    QList<MemoryNote> refs;
    if (!aiRuntime.is_object()) return refs;
    const Json &list = json_fields::at(aiRuntime, "memory_refs");
    if (!list.is_array()) return refs;
    for (const Json &entry : list) {
        if (!entry.is_object()) continue;
        const qint64 id = asInt(json_fields::at(entry, "id"), 0);
        if (id < 1) continue;
        const QString title = asStr(json_fields::at(entry, "title")).trimmed();
        if (title.isEmpty()) continue;
        MemoryNote stub;
        stub.id = id;
        stub.vault = MemoryVaultName::parse(json_fields::at(entry, "vault"));
        stub.title = title;
        stub.canEdit = false;
        refs.append(stub);
    }
    return refs;
}

QList<MemoryNote> memoryRefsOf(const Message &message) { return memoryRefsOf(message.aiRuntime); }

std::shared_ptr<const MemoryRefsRow> MemoryRefsRow::layout(QList<MemoryNote> refs, qreal left, qreal y, qreal maxWidth,
                                                           qreal scale) {
    if (refs.isEmpty()) return nullptr;
    auto row = std::make_shared<MemoryRefsRow>();
    row->scale = scale;
    row->refs = std::move(refs);
    constexpr qreal kGap = 4;
    const QFont captionFont = refFont(10.5 * scale, QFont::Normal);
    const QFont titleFont = refFont(11 * scale, QFont::DemiBold);
    const QFontMetricsF cm(captionFont), tm(titleFont);
    const qreal top = y + kGap;
    const qreal chipH = std::ceil(tm.height() + 6 * scale);
    row->captionText = zelto::tr("Memória usada:", "参照したメモリー:", "Memory used:");
    qreal x = left, lineTop = top;
    const auto place = [&](qreal w) {
        if (x > left && x + w > left + maxWidth) {
            x = left;
            lineTop += chipH + kGap;
        }
        const QRectF r(x, lineTop, w, chipH);
        x += w + kGap;
        return r;
    };
    row->caption = place(cm.horizontalAdvance(row->captionText) + 2);
    for (qsizetype i = 0; i < std::min<qsizetype>(kMaxChips, row->refs.size()); ++i) {
        Chip c;
        c.stub = row->refs[i];
        c.key = QStringLiteral("memory-ref-") + c.stub.ref();
        c.title = tm.elidedText(c.stub.title, Qt::ElideRight, 160 * scale);
        const qreal iconW = 10 * scale, pad = 8 * scale;
        const qreal w = pad + iconW + 3 * scale + tm.horizontalAdvance(c.title) + pad;
        c.rect = place(std::min(w, maxWidth));
        c.icon = QRectF(c.rect.left() + pad, c.rect.top(), iconW, chipH);
        c.text = QRectF(c.icon.right() + 3 * scale, c.rect.top(), c.rect.right() - pad - c.icon.right() - 3 * scale, chipH);
        row->chips << c;
    }
    row->box = QRectF(left, y, maxWidth, lineTop + chipH - y);
    return row;
}

void MemoryRefsRow::paint(QPainter &p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(refFont(10.5 * scale, QFont::Normal));
    p.setPen(QColor::fromRgba(0xFF94A3B8));
    p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, captionText);
    const QFont titleFont = refFont(11 * scale, QFont::DemiBold);
    for (const Chip &c : chips) {
        const bool company = c.stub.vault == MemoryVault::company;
        const QColor bg = QColor::fromRgba(company ? 0xFFECFDF5 : 0x147C3AED);
        const QColor fg = QColor::fromRgba(company ? 0xFF047857 : 0xFF7C3AED);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(c.rect, c.rect.height() / 2, c.rect.height() / 2);
        p.setPen(fg);
        p.setFont(lucideFont(c.icon.width()));
        p.drawText(c.icon, Qt::AlignCenter, lucideGlyph(company ? kRefCompanyGlyph : kRefLockGlyph));
        p.setFont(titleFont);
        p.drawText(c.text, Qt::AlignLeft | Qt::AlignVCenter, c.title);
    }
    p.restore();
}

const MemoryRefsRow::Chip *MemoryRefsRow::chipAt(QPointF pos) const {
    for (const Chip &c : chips)
        if (c.rect.contains(pos)) return &c;
    return nullptr;
}

QCoro::Task<void> openMemoryRef(QWidget *context, MemoryNote stub) {
    QPointer<QWidget> guard(context);
    MemoryNote note = stub;
    if (auto stored = MemoryStore::I().state(stub.vault).value().byId(stub.id)) note = *stored;
    auto task = openMemoryNote(context, note);
    const std::optional<MemoryTagPick> pick = co_await task;
    if (!pick || !guard) co_return;
    auto *nav = framework::Navigator::of(guard);
    if (!nav) co_return;
    auto push = nav->push(new MemoryScreen(pick->vault, pick->tag), QStringLiteral("memory"));
    co_await push;
}

void openMemoryRefOf(QWidget *context, const Message &message, const QString &ref) {
    for (const MemoryNote &stub : memoryRefsOf(message))
        if (stub.ref() == ref) {
            framework::detach(openMemoryRef(context, stub), QStringLiteral("memory reference"));
            return;
        }
}

} // namespace zelto
