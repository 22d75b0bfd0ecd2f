#pragma once
// ApiFixture with a clean chat engine that never syncs a room by itself, for
// tests that put a room's messages in place themselves.

#include "zelto/core/chat_controller.h"
#include "zelto/core/tests/api_fixture.h"

namespace zelto::test {

class ChatEngineFixture : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    }
    void TearDown() override {
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
};

} // namespace zelto::test
