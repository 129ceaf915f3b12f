#pragma once

#include "PanelChange.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QStandardItemModel;
class QTableView;

// The last state changes of one panel, newest first.
class PanelHistoryDialog final : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IdClose = 2, IdTable = 1040, IdEmpty = 1041 };

    explicit PanelHistoryDialog(QWidget* parent = nullptr);

    void setPanel(const QString& address, const QString& remarks);
    // Oldest first, as the history gives them.
    void setChanges(const QList<PanelChange>& changes);
    int shownChanges() const;

private:
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_empty = nullptr;
};
