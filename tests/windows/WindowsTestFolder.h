#pragma once

// A folder of the test's own in the user's temporary directory, removed with its content.

#include <FileLayer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

class WindowsTestFolder final {
public:
    WindowsTestFolder() : m_path(FileLayer::makePrivateFolder(FileLayer::temporaryFolder()).value_or(std::filesystem::path())) {
        EXPECT_FALSE(m_path.empty());
    }
    ~WindowsTestFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    WindowsTestFolder(const WindowsTestFolder&) = delete;
    WindowsTestFolder& operator=(const WindowsTestFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
