/*
 * Builds the wording of the side-by-side chat panels in the current language. Fixed labels go
 * straight through `tr`; texts with counts are translated first and only then have their
 * placeholders replaced. That order matters because the extra languages are looked up by the
 * English text: with the number already in it, the lookup would no longer see the template itself.
 */
#include "zelto/l10n/panel_strings.h"

#include "zelto/l10n/tr.h"

namespace zelto {

namespace {

// Used here only to word the refusal, so changing it alters the sentence and not how many panels
// open.
constexpr int kPanelLimit = 6;

// Translates first, then puts `n` wherever the chosen text has "{n}": 3 with "{n} new" gives "3
// new".
QString panelWithCount(const char *pt, const char *ja, const char *en, int n) {
    return tr(pt, ja, en).replace(QLatin1String("{n}"), QString::number(n));
}

} // namespace

QString panelOpenBesideText() { return tr("Abrir ao lado", "横に開く", "Open beside"); }
QString panelCloseText() { return tr("Fechar este painel", "このパネルを閉じる", "Close this panel"); }
QString panelMaximizeText() { return tr("Ampliar este painel", "このパネルを拡大", "Expand this panel"); }
QString panelRestoreText() { return tr("Voltar a ver todos os painéis", "すべてのパネルに戻す", "Show all panels again"); }
QString panelDropText() { return tr("Solte para abrir ao lado", "ドロップして横に開く", "Drop to open beside"); }
QString panelDockText() { return tr("Solte para encaixar aqui", "ここにドロップして配置", "Drop to dock here"); }
QString panelSwapText() { return tr("Solte para trocar de lugar", "ドロップして入れ替え", "Drop to swap places"); }
QString panelMoveText() { return tr("Arraste para mover este painel", "ドラッグしてこのパネルを移動", "Drag to move this panel"); }
QString panelResizeText() {
    return tr("Arraste para redimensionar; clique duplo deixa igual", "ドラッグでサイズ変更、ダブルクリックで均等に",
              "Drag to resize; double-click to even out");
}

QString panelLimitText() {
    return panelWithCount("Já há {n} conversas abertas lado a lado. Feche uma para abrir outra.",
                     "すでに{n}件のトークを並べて開いています。1つ閉じてから開いてください。",
                     "There are already {n} chats open side by side. Close one to open another.", kPanelLimit);
}

QString panelNarrowText(int fits) {
    // With 0 or 1 there is no room for a second chat, so those values get the sentence without a
    // number; 2 gives "This width fits 2 chats."
    if (fits > 1)
        return panelWithCount("Nesta largura cabem {n} conversas. Aumente a janela para abrir mais.",
                         "この幅では{n}件まで並べられます。もっと開くにはウィンドウを広げてください。",
                         "This width fits {n} chats. Make the window wider to open more.", fits);
    return tr("A janela está estreita para abrir ao lado. Aumente a janela.",
              "ウィンドウが狭いため横に開けません。ウィンドウを広げてください。",
              "The window is too narrow to open beside. Make the window wider.");
}

// Separate names for the two counts let a language reverse them: the Japanese text puts the total
// before the number shown.
QString panelHiddenText(int shown, int total) {
    return tr("Janela estreita: mostrando {n} de {t} conversas. Aumente a janela para ver todas.",
              "ウィンドウが狭いため、{t}件中{n}件を表示しています。すべて見るにはウィンドウを広げてください。",
              "Narrow window: showing {n} of {t} chats. Make the window wider to see them all.")
        .replace(QLatin1String("{n}"), QString::number(shown))
        .replace(QLatin1String("{t}"), QString::number(total));
}

QString panelNewText(int n) {
    // One has its own singular wording ("1 nova" against "{n} novas"); 0 takes the plural form, "0
    // new".
    if (n == 1) return tr("1 nova", "新着1件", "1 new");
    return panelWithCount("{n} novas", "新着{n}件", "{n} new", n);
}

} // namespace zelto
