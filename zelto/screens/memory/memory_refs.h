#pragma once
// The memory notes an assistant reply consulted, as the server records them
// in the message's AI run data.

#include "zelto/core/memory_records.h"

#include <QList>

namespace zelto {

class Message;

// Note stubs (id, vault, trimmed title) from "memory_refs"; entries that are
// not objects, without an id of at least 1 or without a title are skipped.
QList<MemoryNote> memoryRefsOf(const Json &aiRuntime);
QList<MemoryNote> memoryRefsOf(const Message &message);

} // namespace zelto
