#pragma once

#include <OrvMonitorDLL.h>

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SerialLane;

// The panel list and everything about it: record n is row n, numbered n + 1;
// each panel's last probe colours its rows; the list file is written from
// here; the panel limit and the rule against two rows for one address live
// here. Window's thread only.
class PanelListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColumnNumber, ColumnRemarks, ColumnAddress, ColumnCount };
    // Add and the editor admit no more panels than this; a list file may hold more.
    static constexpr int kPanelLimit = 10;

    explicit PanelListModel(QObject* parent = nullptr);
    // Waits for the saves asked for: the list is written before the program ends.
    ~PanelListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setHeaders(const QStringList& headers);
    void setRecords(std::list<HMIInfo> records);
    const std::list<HMIInfo>& records() const { return m_records; }
    // Null when there is no such row.
    const HMIInfo* record(int row) const;
    void replace(int row, const HMIInfo& record);
    void remove(int row);
    // The first row showing `address`, or -1.
    int rowOfAddress(const std::string& address) const;
    // Every row's address, in row order, as the library takes them.
    std::vector<std::string> addresses() const;

    // The table holds the limit: Add opens no editor.
    bool atLimit() const { return rowCount() == kPanelLimit; }
    // False when adding `addresses` would take the table past the limit; only
    // new, distinct addresses count.
    bool admits(const std::vector<std::string>& addresses) const;
    // One row per address: a listed address has its row replaced, a new one is appended.
    void addOrReplace(const HMIInfo& panel);
    // Appends the found panels whose address no row shows yet.
    void addUnlisted(const std::vector<ScanHmi>& found);

    // A status probe's result (0 no connection, 1 or 2 connected) for every row showing `address`.
    void setStatus(const std::string& address, int probeResult);
    // The status colour of the row's panel; none before its panel's first probe.
    std::optional<std::uint32_t> statusColour(int row) const;

    void setListFile(const QString& path) { m_listFile = path; }
    QString listFile() const { return m_listFile; }
    // Writes the list as it is now, off the window's thread and after the
    // saves asked for before, so the newest list is the one that stays;
    // `written(saved)` runs on the window's thread afterwards.
    void save(std::function<void(bool saved)> written = {});
    bool saving() const { return m_savesOut > 0; }

private:
    HMIInfo* mutableRecord(int row);
    void rowsChanged(int first, int last);
    void forgetUnlistedStatuses();

    std::list<HMIInfo> m_records;
    QStringList m_headers;
    // Keyed by address: a row shows its own panel's colour wherever it moves.
    std::map<std::string, std::uint32_t> m_statusColours;
    QString m_listFile;
    std::shared_ptr<SerialLane> m_saveLane;
    int m_savesOut = 0;
};
