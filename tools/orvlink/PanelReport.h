#pragma once

// The status of every panel of a list, probed at once, in the formats that
// scripts and monitoring systems read: text, JSON and the Prometheus text
// exposition format.

#include <OrvMonitorDLL.h>

#include <list>
#include <string>
#include <vector>

class PanelReport final {
public:
    struct Row {
        HMIInfo panel;
        PanelProbe probe;
    };

    PanelReport() = default;
    explicit PanelReport(std::vector<Row> rows) : m_rows(std::move(rows)) {}

    // Probes every panel at the same time.
    static PanelReport probe(const std::list<HMIInfo>& panels);

    bool allAnswer() const;
    std::string text() const;
    std::string json() const;
    std::string prometheus() const;

    const std::vector<Row>& rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};
