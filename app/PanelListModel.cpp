/*
 * Backs a three-column Qt table with a std::list of panel records, found by row through a walk of
 * the list. Probe colours are kept per address in m_statusColours. setRecords, replace and remove
 * prune that map, because each can drop an address from the list. addOrReplace keeps one row per
 * address, and admits checks a batch against kPanelLimit. save copies the records, writes them on
 * a serial lane and reports back through the handover, while m_savesOut counts the saves still
 * out.
 */
#include "PanelListModel.h"

#include "ListFileLocation.h"
#include "RowColours.h"
#include "SerialLane.h"
#include "TextConversion.h"
#include "WindowHandover.h"

#include <QBrush>
#include <QPointer>

#include <iterator>
#include <set>

PanelListModel::PanelListModel(QObject* parent)
    : QAbstractTableModel(parent), m_saveLane(std::make_shared<SerialLane>(WindowHandover::instance())) {}

PanelListModel::~PanelListModel() {
    // Each save job holds its own copies of the path and records, so it needs nothing from this
    // object while the destructor waits.
    m_saveLane->waitUntilDone();
}

int PanelListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int PanelListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PanelListModel::data(const QModelIndex& index, int role) const {
    // An out-of-range row gives a null record, and so an empty value for every role.
    const HMIInfo* shown = record(index.row());
    if (!shown)
        return {};
    if (role == Qt::BackgroundRole) {
        // A panel not yet probed keeps the view's default background.
        if (std::optional<std::uint32_t> colour = statusColour(index.row()))
            return QBrush(toQColor(*colour));
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColumnNumber:
        // The number is not stored; it is the row plus one, so it shifts when rows above are
        // removed.
        return QString::number(index.row() + 1);
    case ColumnRemarks:
        // Records hold ANSI std::string texts, converted on each read.
        return AnsiToWide(shown->Remarks);
    case ColumnAddress:
        return AnsiToWide(shown->IPAddr);
    default:
        return {};
    }
}

QVariant PanelListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers come from m_headers. A list shorter than ColumnCount leaves
    // the missing sections to the base class.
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
    // Pruned inside the reset, so views reload without the colours of addresses that left.
    forgetUnlistedStatuses();
    endResetModel();
}

const HMIInfo* PanelListModel::record(int row) const {
    if (row < 0 || row >= rowCount())
        return nullptr;
    // std::list has no random access, so this walks row steps from the front.
    return &*std::next(m_records.begin(), row);
}

HMIInfo* PanelListModel::mutableRecord(int row) {
    return const_cast<HMIInfo*>(record(row));
}

void PanelListModel::rowsChanged(int first, int last) {
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

void PanelListModel::replace(int row, const HMIInfo& replacement) {
    if (HMIInfo* target = mutableRecord(row)) {
        *target = replacement;
        // The replacement may carry another address, which can leave the old address unlisted.
        forgetUnlistedStatuses();
        rowsChanged(row, row);
    }
}

void PanelListModel::remove(int row) {
    if (!record(row))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_records.erase(std::next(m_records.begin(), row));
    forgetUnlistedStatuses();
    // dataChanged is emitted after endRemoveRows, so its indexes refer to the shortened list.
    // Removing the last row gives first greater than last, and nothing is emitted.
    endRemoveRows();
    // The rows below moved up: their numbers changed.
    rowsChanged(row, rowCount() - 1);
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

std::vector<std::string> PanelListModel::addresses() const {
    std::vector<std::string> listed;
    for (const HMIInfo& record : m_records)
        listed.push_back(record.IPAddr);
    return listed;
}

bool PanelListModel::admits(const std::vector<std::string>& addresses) const {
    // A set, so an address repeated in the input counts once. Example: 8 rows and input {A, A, B},
    // with B listed, gives added {A}; 9 is within 10, so the batch is admitted.
    std::set<std::string> added;
    for (const std::string& address : addresses) {
        if (rowOfAddress(address) < 0)
            added.insert(address);
    }
    // A batch of listed addresses only is admitted even when a loaded file already holds more than
    // the limit.
    return added.empty() || rowCount() + static_cast<int>(added.size()) <= kPanelLimit;
}

void PanelListModel::addOrReplace(const HMIInfo& panel) {
    const int listed = rowOfAddress(panel.IPAddr);
    if (listed >= 0) {
        replace(listed, panel);
        return;
    }
    // Every removal prunes the colour map, so a new address has no colour entry and its row starts
    // uncoloured.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_records.push_back(panel);
    endInsertRows();
}

void PanelListModel::addUnlisted(const std::vector<ScanHmi>& found) {
    // Each check sees the rows added earlier in this loop, so an address found twice gives one
    // row.
    for (const ScanHmi& panel : found) {
        if (rowOfAddress(panel.IPAddr) < 0)
            addOrReplace(HMIInfo{panel.IPAddr, "", "", ""});
    }
}

void PanelListModel::setStatus(const std::string& address, int probeResult) {
    // Any other result is ignored, and the last colour stays.
    if (probeResult != 0 && probeResult != 1 && probeResult != 2)
        return;
    if (rowOfAddress(address) < 0)
        return;
    // Results 1 and 2 give the same online colour here.
    m_statusColours[address] = probeResult == 0 ? ColourOffline : ColourOnline;
    int row = 0;
    // Every row showing the address is signalled. Only BackgroundRole is named, so views need not
    // fetch the text again.
    for (const HMIInfo& listed : m_records) {
        if (listed.IPAddr == address)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::BackgroundRole});
        ++row;
    }
}

std::optional<std::uint32_t> PanelListModel::statusColour(int row) const {
    const HMIInfo* shown = record(row);
    if (!shown)
        return std::nullopt;
    auto found = m_statusColours.find(shown->IPAddr);
    if (found == m_statusColours.end())
        return std::nullopt;
    return found->second;
}

void PanelListModel::forgetUnlistedStatuses() {
    // A panel that comes back later has not been probed in its new row yet.
    for (auto it = m_statusColours.begin(); it != m_statusColours.end();) {
        // erase returns the next iterator, so the walk goes on past removed entries.
        if (rowOfAddress(it->first) < 0)
            it = m_statusColours.erase(it);
        else
            ++it;
    }
}

void PanelListModel::save(std::function<void(bool)> written) {
    // The count rises now and falls only when the result arrives, so saving() stays true for the
    // whole write.
    ++m_savesOut;
    auto delivered = [model = QPointer<PanelListModel>(this), written](bool saved) {
        // If the model is gone, the count and the callback are both skipped.
        if (!model)
            return;
        --model->m_savesOut;
        if (written)
            written(saved);
    };
    // Saves run in the order asked for, so the newest list is the one that stays.
    m_saveLane->post([path = m_listFile, records = m_records, handover = &m_saveLane->handover(),
                      delivered = std::move(delivered)]() mutable {
        // The folder of a per-user list is made on its first save.
        ListFileLocation::makeFolderFor(path);
        // The library takes the path as an ANSI std::string.
        std::string file = WideToAnsi(path);
        // Only a return of 1 counts as saved; any other value is a failure.
        const bool saved = SaveHMIInfoToXml(&file, records) == 1;
        // The outcome goes back through the handover, where delivered touches the model.
        handover->deliver([delivered = std::move(delivered), saved] { delivered(saved); });
    });
}
