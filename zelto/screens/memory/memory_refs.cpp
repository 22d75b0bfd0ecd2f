#include "zelto/screens/memory/memory_refs.h"

#include "zelto/core/models/message.h"

namespace zelto {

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

} // namespace zelto
