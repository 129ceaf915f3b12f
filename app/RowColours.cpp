#include "RowColours.h"

RowColourMap g_rowColours;
std::mutex g_pollLock;

QColor toQColor(std::uint32_t bbggrr) {
    return QColor(static_cast<int>(bbggrr & 0xff), static_cast<int>((bbggrr >> 8) & 0xff),
                  static_cast<int>((bbggrr >> 16) & 0xff));
}

void RowColourMap::set(std::uint32_t row, std::uint32_t colour) {
    std::lock_guard lock(m_mutex);
    m_colours[row] = colour;
}

std::optional<std::uint32_t> RowColourMap::lookup(std::uint32_t row) const {
    std::lock_guard lock(m_mutex);
    auto found = m_colours.find(row);
    if (found == m_colours.end())
        return std::nullopt;
    return found->second;
}
