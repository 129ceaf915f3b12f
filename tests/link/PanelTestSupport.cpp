/*
 * Each panel test runs in C.UTF-8 with a temporary directory of its own, and every simulated panel
 * it starts is owned here until teardown. Teardown stops the panels, then removes the directory
 * and restores the previous one. runWithin runs an operation on its own thread. If the limit
 * passes, it stops the panels so a blocked operation can end.
 */
#include "PanelTestSupport.h"

#include "TestPlatform.h"

#include <clocale>
#include <future>

void PanelTest::SetUp() {
    std::setlocale(LC_ALL, "C.UTF-8");
    m_temporary = TestPlatform::useNewTemporaryDirectory();
}

void PanelTest::TearDown() {
    for (auto& panel : m_panels)
        panel->stop();
    m_panels.clear();
    std::filesystem::remove_all(m_temporary);
    TestPlatform::restoreTemporaryDirectory();
}

SimulatedPanel& PanelTest::startPanel(PanelConfig config) {
    m_panels.push_back(std::make_unique<SimulatedPanel>(std::move(config)));
    // An EXPECT rather than an ASSERT is used because a reference must be returned, so a panel is
    // handed back even when it could not start.
    EXPECT_TRUE(m_panels.back()->start()) << "cannot listen on " << m_panels.back()->config().address;
    return *m_panels.back();
}

std::optional<int> PanelTest::runWithin(std::chrono::milliseconds limit, std::function<int()> operation) {
    std::future<int> result = std::async(std::launch::async, std::move(operation));
    if (result.wait_for(limit) == std::future_status::ready)
        return result.get();
    for (auto& panel : m_panels)
        panel->stop();
    // Waiting here even after a timeout means the operation never outlives the call.
    result.wait();
    return std::nullopt;
}

std::vector<std::uint8_t> expectedRequest(std::uint8_t command, std::uint8_t cmdParam) {
    std::vector<std::uint8_t> bytes = {
        cmdParam, 0x00, 0x00, 0x00,                         // CmdParam
        command,  0x00, 0x00, 0x00,                         // Command
        0x56,     0x00, 0x00, 0x00, 0x4F, 0x00, 0x00, 0x00, // 'V' 'O'
        0x44,     0x00, 0x00, 0x00, 0x49, 0x00, 0x00, 0x00, // 'D' 'I'
    };
    bytes.resize(1288, 0x00); // rest of the name, ExtraArea and DataArea
    return bytes;
}
