#pragma once
// The memory vault screen in its first form.

#include "zelto/core/memory_records.h"
#include "zelto/widgets/placeholder_screen.h"

namespace zelto {

class MemoryScreen : public PlaceholderScreen {
public:
    // `initialTag` empty: no tag.
    MemoryScreen(MemoryVault vault, QString initialTag, QWidget *parent = nullptr);
    MemoryVault vault() const { return vault_; }

private:
    MemoryVault vault_;
    QString initialTag_;
};

} // namespace zelto
