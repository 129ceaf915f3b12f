#pragma once

#include <OrvMonitorDLL.h>

#include <QAbstractTableModel>
#include <QStringList>

#include <list>
#include <string>

// The panel list and the one source of what the table shows: record n is
// row n, numbered n + 1, and a row's background is its status colour.
class PanelListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColumnNumber, ColumnRemarks, ColumnAddress, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setHeaders(const QStringList& headers);
    void setRecords(std::list<HMIInfo> records);
    const std::list<HMIInfo>& records() const { return m_records; }
    // Null when there is no such row.
    const HMIInfo* record(int row) const;
    void append(const HMIInfo& record);
    void replace(int row, const HMIInfo& record);
    void remove(int row);
    // The first row showing `address`, or -1.
    int rowOfAddress(const std::string& address) const;
    // The address of a row, as the library takes it; empty when there is no such row.
    std::string addressAt(int row) const;
    // The row's status colour changed: its cells are drawn again.
    void statusChanged(int row);

private:
    HMIInfo* mutableRecord(int row);

    std::list<HMIInfo> m_records;
    QStringList m_headers;
};
