#include "zelto/core/ios_access_revocation.h"

namespace zelto {

IosAccessRevocation &IosAccessRevocation::events() {
    static IosAccessRevocation *instance = new IosAccessRevocation();  // lives for the process
    return *instance;
}

void IosAccessRevocation::report(const QString &token) { emit events().revoked(token); }

} // namespace zelto
