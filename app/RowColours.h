#pragma once

#include <QColor>

#include <cstdint>

// Status colours in the 0x00BBGGRR layout.
constexpr std::uint32_t ColourOnline = 0x00FF00;
constexpr std::uint32_t ColourOffline = 0x908070;

QColor toQColor(std::uint32_t bbggrr);
