/*
 * Probes all panels with one library call and pairs each result with its panel by position. The
 * rows can be rendered three ways: as tab-separated text, as indented JSON, or as Prometheus
 * exposition with two gauges. Text output replaces characters that would break columns. JSON and
 * Prometheus convert the library's narrow text to UTF-8, and Prometheus also escapes label values.
 */
#include "PanelReport.h"

#include "JsonText.h"

#include <NarrowText.h>

#include <cstdio>

namespace {

std::string seconds(double value) {
    char text[32];
    // Example: 0.04217 becomes "0.042".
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

// The exposition format is UTF-8; the library's narrow text is the ANSI code page on Windows.
std::string labels(const PanelReport::Row& row) {
    return "{address=\"" + labelValue(NarrowText::toUtf8(row.probe.IPAddr)) + "\",remarks=\"" +
           labelValue(NarrowText::toUtf8(row.panel.Remarks)) + "\",machine_code=\"" +
           labelValue(NarrowText::toUtf8(row.panel.MachineCode)) + "\"}";
}

// Tabs and line ends inside a field would break the columns.
std::string field(std::string value) {
    // Characters are replaced rather than removed, so each field keeps its length.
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
    // Pairing is by position. If the library returns fewer results than there are panels, the
    // remaining rows get status 0, no time and no failure text.
    auto probe = probes.begin();
    for (const HMIInfo& panel : panels) {
        report.m_rows.push_back(Row{panel, probe != probes.end() ? *probe++ : PanelProbe{panel.IPAddr, 0, 0, ""}});
    }
    return report;
}

// An empty report counts as all answering.
bool PanelReport::allAnswer() const {
    for (const Row& row : m_rows)
        if (row.probe.Status != 1)
            return false;
    return true;
}

std::string PanelReport::text() const {
    std::string out;
    for (const Row& row : m_rows) {
        // The column order is: address, remarks, machine code, status, seconds, failure.
        out += field(row.probe.IPAddr) + "\t" + field(row.panel.Remarks) + "\t" + field(row.panel.MachineCode) + "\t" +
               std::to_string(row.probe.Status) + "\t" + seconds(row.probe.Seconds) + "\t" + row.probe.Failure + "\n";
    }
    return out;
}

std::string PanelReport::json() const {
    nlohmann::json panels = nlohmann::json::array();
    for (const Row& row : m_rows) {
        // The JSON objects carry no failure text.
        panels.push_back({
            {"address", NarrowText::toUtf8(row.probe.IPAddr)},
            {"remarks", NarrowText::toUtf8(row.panel.Remarks)},
            {"machine_code", NarrowText::toUtf8(row.panel.MachineCode)},
            {"status", row.probe.Status},
            {"seconds", row.probe.Seconds},
        });
    }
    return JsonText::indented(panels);
}

std::string PanelReport::prometheus() const {
    // The HELP and TYPE lines appear once per metric, even with no rows, and are followed by one
    // sample per row.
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
