#pragma once

#include <SimulatedPanel.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The namespace made by netns-run.sh: the host is 10.77.0.25 on a veth, panels
// take 10.77.0.30 and up on lo, every other address of the /24 is silent.
inline const std::string kHostAddress = "10.77.0.25";
inline std::string panelAddress(int n) {
    return "10.77.0." + std::to_string(30 + n);
}
inline const std::string kSilentHost = "10.77.0.200";

// Starts simulated panels and gives each test a temporary directory of its own.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    SimulatedPanel& startPanel(PanelConfig config);
    // The result of `operation` when it ends within `limit`; else the panels
    // are stopped so that it ends at last, and there is no result.
    std::optional<int> runWithin(std::chrono::milliseconds limit, std::function<int()> operation);
    std::filesystem::path temporary() const { return m_temporary; }

private:
    std::vector<std::unique_ptr<SimulatedPanel>> m_panels;
    std::filesystem::path m_temporary;
};

// A request as the wire must carry it, written out by hand.
std::vector<std::uint8_t> expectedRequest(std::uint8_t command, std::uint8_t cmdParam);
