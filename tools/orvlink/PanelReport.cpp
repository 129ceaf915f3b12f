#include "PanelReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Label values escape backslash, double quote and line feed.
std::string labelValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

std::string labels(const PanelReport::Row& row) {
    return "{address=\"" + labelValue(row.probe.IPAddr) + "\",remarks=\"" + labelValue(row.panel.Remarks) +
           "\",machine_code=\"" + labelValue(row.panel.MachineCode) + "\"}";
}

// Tabs and line ends inside a field would break the columns.
std::string field(std::string value) {
    for (char& c : value)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return value;
}

} // namespace

PanelReport PanelReport::probe(const std::list<HMIInfo>& panels) {
    std::list<std::string> addresses;
    for (const HMIInfo& panel : panels)
        addresses.push_back(panel.IPAddr);
    std::list<PanelProbe> probes;
    LinkEtherTestEach(addresses, probes);
    PanelReport report;
    auto probe = probes.begin();
    for (const HMIInfo& panel : panels) {
        report.m_rows.push_back(Row{panel, probe != probes.end() ? *probe++ : PanelProbe{panel.IPAddr, 0, 0, ""}});
    }
    return report;
}

bool PanelReport::allAnswer() const {
    for (const Row& row : m_rows)
        if (row.probe.Status != 1)
            return false;
    return true;
}

std::string PanelReport::text() const {
    std::string out;
    for (const Row& row : m_rows) {
        out += field(row.probe.IPAddr) + "\t" + field(row.panel.Remarks) + "\t" + field(row.panel.MachineCode) + "\t" +
               std::to_string(row.probe.Status) + "\t" + seconds(row.probe.Seconds) + "\t" + row.probe.Failure + "\n";
    }
    return out;
}

std::string PanelReport::json() const {
    QJsonArray panels;
    for (const Row& row : m_rows) {
        panels.append(QJsonObject{
            {"address", QString::fromStdString(row.probe.IPAddr)},
            {"remarks", QString::fromStdString(row.panel.Remarks)},
            {"machine_code", QString::fromStdString(row.panel.MachineCode)},
            {"status", row.probe.Status},
            {"seconds", row.probe.Seconds},
        });
    }
    return QJsonDocument(panels).toJson(QJsonDocument::Indented).toStdString();
}

std::string PanelReport::prometheus() const {
    std::string out = "# HELP orvmonitor_panel_status Status probe of the panel: 0 no connection, 1 answers, "
                      "2 connected but status 0 or no answer.\n"
                      "# TYPE orvmonitor_panel_status gauge\n";
    for (const Row& row : m_rows)
        out += "orvmonitor_panel_status" + labels(row) + " " + std::to_string(row.probe.Status) + "\n";
    out += "# HELP orvmonitor_panel_probe_seconds Duration of the status probe in seconds.\n"
           "# TYPE orvmonitor_panel_probe_seconds gauge\n";
    for (const Row& row : m_rows)
        out += "orvmonitor_panel_probe_seconds" + labels(row) + " " + seconds(row.probe.Seconds) + "\n";
    return out;
}
