#include "RowColourDelegate.h"

#include "RowColours.h"

void RowColourDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The base class fills the option first, so only the background changes; a row with no colour
    // in g_rowColours keeps the style's own.
    if (std::optional<std::uint32_t> colour = g_rowColours.lookup(static_cast<std::uint32_t>(index.row())))
        option->backgroundBrush = toQColor(*colour);
}
