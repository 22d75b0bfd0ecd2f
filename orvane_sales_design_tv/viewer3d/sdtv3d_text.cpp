/*
 * Finds a viewer text by scanning a small constant table for the key and taking the column of the
 * language. The key picks the row and columnOf the column, so a new text is one more row, while a
 * new language needs a column in each row and a test in columnOf.
 */
#include "orvane_sales_design_tv/viewer3d/sdtv3d_text.h"

namespace orvane_sales_design_tv {

namespace {

// The order of the columns is fixed by the indexes columnOf returns.
struct ViewerText {
    const char *key;
    const char *text[4]; // pt, jp, en, tl
};

// clang-format off
const ViewerText kViewerTexts[] = {
    {"loading", {"Carregando o modelo 3D…", "3Dモデルを読み込み中…", "Loading the 3D model…", "Nilo-load ang 3D model…"}},
    {"error", {"Não foi possível abrir o modelo 3D.", "3Dモデルを開けませんでした。", "Could not open the 3D model.", "Hindi mabuksan ang 3D model."}},
    {"iso", {"Isométrica", "等角", "Isometric", "Isometric"}},
    {"front", {"Frente", "正面", "Front", "Harap"}},
    {"side", {"Lateral", "側面", "Side", "Gilid"}},
    {"top", {"Topo", "上面", "Top", "Itaas"}},
    {"zoom_in", {"Aproximar", "拡大", "Zoom in", "Palakihin"}},
    {"zoom_out", {"Afastar", "縮小", "Zoom out", "Paliitin"}},
    {"fit", {"Centralizar", "中央に戻す", "Center", "Igitna"}},
    {"hint", {"Arraste para girar · roda para zoom", "ドラッグで回転・ホイールで拡大", "Drag to turn · wheel to zoom", "I-drag para iikot · wheel para mag-zoom"}},
    {"hint_touch", {"Arraste para girar · pinça para zoom", "ドラッグで回転・ピンチで拡大", "Drag to turn · pinch to zoom", "I-drag para iikot · pinch para mag-zoom"}},
    {"tv_static", {"Prévia fixa do 3D (a TV não gira o modelo). Para girar, abra no PC (IVRO).", "3Dの静止プレビュー（TVでは回転しません）。回転はPC（IVRO）で。", "Still 3D preview (the TV does not turn the model). To turn it, open it on the PC (IVRO).", "Still na 3D preview (hindi umiikot sa TV). Para iikot, buksan sa PC (IVRO)."}},
    {"tv_heavy", {"Modelo 3D grande demais para a TV. Abra no PC (IVRO) para ver e girar.", "TVには大きすぎる3Dモデルです。PC（IVRO）で表示・回転してください。", "This 3D model is too large for the TV. Open it on the PC (IVRO) to view and turn it.", "Masyadong malaki ang 3D model para sa TV. Buksan sa PC (IVRO) para makita at iikot."}},
};
// clang-format on

int columnOf(const QString &lang) {
    // Codes are compared exactly, case included: "PT" or "pt-BR" ends up in column 1. "jp" needs
    // no test, since it falls through to the same column.
    if (lang == QLatin1String("pt")) return 0;
    if (lang == QLatin1String("en")) return 2;
    if (lang == QLatin1String("tl")) return 3;
    return 1;
}

} // namespace

// Keys are plain ASCII, but the texts hold accents and Japanese, so they are decoded as UTF-8.
QString sdtv3dText(const QString &key, const QString &lang) {
    for (const ViewerText &t : kViewerTexts)
        if (key == QLatin1String(t.key)) return QString::fromUtf8(t.text[columnOf(lang)]);
    return {};
}

} // namespace orvane_sales_design_tv
