#include "RowColours.h"

// Red is the low byte: ColourOffline 0x908070 gives red 0x70, green 0x80, blue 0x90.
QColor toQColor(std::uint32_t bbggrr) {
    return QColor(static_cast<int>(bbggrr & 0xff), static_cast<int>((bbggrr >> 8) & 0xff),
                  static_cast<int>((bbggrr >> 16) & 0xff));
}
