#include "zelto/screens/memory/memory_screen.h"

#include "zelto/l10n/tr.h"

namespace zelto {

MemoryScreen::MemoryScreen(MemoryVault vault, QString initialTag, QWidget *parent)
    : PlaceholderScreen(QStringLiteral("memory-screen"), zelto::tr("Memória", "メモリー", "Memory"),
                        vault == MemoryVault::personal
                            ? zelto::tr("Suas notas pessoais.", "個人のノート。", "Your personal notes.")
                            : zelto::tr("As notas da empresa.", "会社のノート。", "The company's notes."),
                        true, parent),
      vault_(vault), initialTag_(std::move(initialTag)) {}

} // namespace zelto
