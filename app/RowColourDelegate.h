#pragma once

#include <QStyledItemDelegate>

// Paints each table row on the colour that g_rowColours holds for its index.
class RowColourDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
