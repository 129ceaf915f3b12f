#include "PanelListModel.h"

#include "RowColours.h"
#include "TextConversion.h"

#include <QBrush>

#include <iterator>

int PanelListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int PanelListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PanelListModel::data(const QModelIndex& index, int role) const {
    const HMIInfo* shown = record(index.row());
    if (!shown)
        return {};
    if (role == Qt::BackgroundRole) {
        if (std::optional<std::uint32_t> colour = g_rowColours.lookup(static_cast<std::uint32_t>(index.row())))
            return QBrush(toQColor(*colour));
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColumnNumber:
        return QString::number(index.row() + 1);
    case ColumnRemarks:
        return AnsiToWide(shown->Remarks);
    case ColumnAddress:
        return AnsiToWide(shown->IPAddr);
    default:
        return {};
    }
}

QVariant PanelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QAbstractTableModel::headerData(section, orientation, role);
}

void PanelListModel::setHeaders(const QStringList& headers) {
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void PanelListModel::setRecords(std::list<HMIInfo> records) {
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

const HMIInfo* PanelListModel::record(int row) const {
    if (row < 0 || row >= rowCount())
        return nullptr;
    return &*std::next(m_records.begin(), row);
}

HMIInfo* PanelListModel::mutableRecord(int row) {
    return const_cast<HMIInfo*>(record(row));
}

void PanelListModel::append(const HMIInfo& added) {
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_records.push_back(added);
    endInsertRows();
}

void PanelListModel::replace(int row, const HMIInfo& replacement) {
    if (HMIInfo* target = mutableRecord(row)) {
        *target = replacement;
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

void PanelListModel::remove(int row) {
    if (!record(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_records.erase(std::next(m_records.begin(), row));
    endRemoveRows();
    // The rows below moved up: their numbers and colours follow the index.
    if (row < rowCount())
        emit dataChanged(index(row, 0), index(rowCount() - 1, ColumnCount - 1));
}

int PanelListModel::rowOfAddress(const std::string& address) const {
    int row = 0;
    for (const HMIInfo& listed : m_records) {
        if (listed.IPAddr == address)
            return row;
        ++row;
    }
    return -1;
}

std::string PanelListModel::addressAt(int row) const {
    const HMIInfo* shown = record(row);
    return shown ? shown->IPAddr : std::string();
}

void PanelListModel::statusChanged(int row) {
    if (record(row))
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::BackgroundRole});
}
