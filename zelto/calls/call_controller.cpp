#include "zelto/calls/call_controller.h"

namespace zelto {

CallController &CallController::I() {
    static CallController *instance = new CallController();
    return *instance;
}

} // namespace zelto
