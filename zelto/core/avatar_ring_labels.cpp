// The rings' names in the interface language (kept apart from the ring
// store so that the message readers do not need the text tables).
#include "zelto/core/avatar_ring.h"

#include "zelto/l10n/tr.h"

namespace zelto {

QString avatarRingLabel(const QString &ring) {
    struct Label {
        const char *id, *pt, *ja, *en;
    };
    static constexpr Label labels[] = {
        {"aurora", "Aurora", "オーロラ", "Aurora"},
        {"sunset", "Pôr do sol", "夕焼け", "Sunset"},
        {"tide", "Maré", "潮", "Tide"},
        {"sakura", "Sakura", "桜", "Sakura"},
        {"neon", "Neon", "ネオン", "Neon"},
        {"gold", "Dourado", "ゴールド", "Gold"},
        {"orvane", "ORVANE", "ORVANE", "ORVANE"},
        {"orvane_night", "ORVANE noite", "ORVANE ナイト", "ORVANE night"},
        {"ocean", "Azul", "ブルー", "Blue"},
        {"mint", "Verde", "グリーン", "Green"},
        {"amber", "Âmbar", "アンバー", "Amber"},
        {"violet", "Violeta", "バイオレット", "Violet"},
        {"coral", "Coral", "コーラル", "Coral"},
        {"slate", "Grafite", "グラファイト", "Graphite"},
    };
    for (const Label &l : labels)
        if (ring == QLatin1String(l.id)) return zelto::tr(l.pt, l.ja, l.en);
    return zelto::tr("Nenhuma", "なし", "None");
}

} // namespace zelto
