#pragma once

#include <QColor>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

// Status colours in the 0x00BBGGRR layout.
constexpr std::uint32_t ColourOnline = 0x00FF00;
constexpr std::uint32_t ColourOffline = 0x908070;

QColor toQColor(std::uint32_t bbggrr);

// Table row index to status colour. Written by poll workers, read by the
// table's drawing on the window's thread.
class RowColourMap final {
public:
    void set(std::uint32_t row, std::uint32_t colour);
    std::optional<std::uint32_t> lookup(std::uint32_t row) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::uint32_t, std::uint32_t> m_colours;
};

extern RowColourMap g_rowColours;

// Held by each timed poll pass from its first step to its last.
extern std::mutex g_pollLock;
