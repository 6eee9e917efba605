#include "report_pages.h"

#include <cstdio>
#include <map>

#include "markup_text.h"

namespace emulon::explore {

namespace {

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string runBase(int id) {
    char name[32];
    std::snprintf(name, sizeof name, "runs/%04d", id);
    return name;
}

std::string cellAnchor(std::size_t row, Outcome outcome) {
    return "cell-" + std::to_string(row) + "-" + outcomeName(outcome);
}

}  // namespace

std::string junitXml(const Exploration& exploration) {
    std::size_t failures = 0, skipped = 0;
    for (const RunRecord& record : exploration.records) {
        if (!record.finished) ++skipped;
        if (exploration.fails(record)) ++failures;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<testsuites>\n";
    xml += "<testsuite name=\"emulon explore\" tests=\"" + std::to_string(exploration.records.size()) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" + std::to_string(skipped) +
           "\" time=\"" + secondsText(exploration.seconds) + "\">\n";
    for (std::size_t i = 0; i < exploration.schedules.size(); ++i) {
        const Schedule& schedule = exploration.schedules[i];
        const RunRecord& record = exploration.records[i];
        const std::string name = schedule.fileName().substr(0, schedule.fileName().size() - 5);
        xml += "<testcase classname=\"" + markupEscaped("explore." + schedule.row()) + "\" name=\"" +
               markupEscaped(name + ": " + schedule.describe()) + "\" time=\"" + secondsText(record.seconds) + "\"";
        if (!record.finished) {
            xml += ">\n<skipped message=\"not run: the exploration was interrupted\"/>\n</testcase>\n";
            continue;
        }
        xml += ">\n";
        const std::string ending = runEndText(record);
        if (exploration.fails(record))
            xml += "<failure type=\"" + std::string(outcomeName(record.outcome)) + "\" message=\"" +
                   markupEscaped(ending) + "\">" + markupEscaped(exploration.reproduceCommand(schedule)) +
                   "</failure>\n";
        xml += "<properties><property name=\"outcome\" value=\"" + std::string(outcomeName(record.outcome)) +
               "\"/></properties>\n";
        xml += "<system-out>" + markupEscaped(record.output) + "</system-out>\n";
        xml += "<system-err>" + markupEscaped(record.end.stderrText) + "</system-err>\n";
        xml += "</testcase>\n";
    }
    xml += "</testsuite>\n</testsuites>\n";
    return xml;
}

std::string matrixPage(const Exploration& exploration) {
    const auto rows = exploration.rows();
    std::map<std::string, std::size_t> rowIndex;
    for (std::size_t i = 0; i < rows.size(); ++i) rowIndex[rows[i]] = i;
    // The finished runs of each cell, by row and outcome.
    std::map<std::pair<std::size_t, Outcome>, std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < exploration.schedules.size(); ++i)
        if (exploration.records[i].finished)
            cells[{rowIndex[exploration.schedules[i].row()], exploration.records[i].outcome}].push_back(i);

    std::string command;
    for (const std::string& word : exploration.command) command += (command.empty() ? "" : " ") + shellQuoted(word);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>emulon explore: " +
        markupEscaped(command) +
        "</title>\n<style>\nbody{font-family:sans-serif;margin:1.5em}\ntable{border-collapse:collapse}\n"
        "td,th{border:1px solid #bbb;padding:.25em .6em;text-align:right}\ntd:first-child,th:first-child{text-align:"
        "left}\n.bad{background:#f6d5d5}\n.good{background:#d9efd9}\ncode{font-size:.9em}\n</style>\n</head>\n<body>\n";
    page += "<h1>emulon explore</h1>\n<p><code>" + markupEscaped(command) + "</code>: " +
            std::to_string(exploration.records.size()) + " schedules in " + secondsText(exploration.seconds) + " s" +
            (exploration.interrupted ? " (interrupted: the runs not finished are left out)" : "") + ".</p>\n";
    page += "<table>\n<tr><th>fault</th>";
    for (Outcome outcome : kOutcomes) page += std::string("<th>") + outcomeName(outcome) + "</th>";
    page += "</tr>\n";
    for (std::size_t row = 0; row < rows.size(); ++row) {
        page += "<tr><td>" + markupEscaped(rows[row]) + "</td>";
        for (Outcome outcome : kOutcomes) {
            const auto cell = cells.find({row, outcome});
            if (cell == cells.end()) {
                page += "<td></td>";
                continue;
            }
            const bool bad = exploration.failOn.count(outcome) != 0;
            page += std::string("<td class=\"") + (bad ? "bad" : "good") + "\"><a href=\"#" +
                    cellAnchor(row, outcome) + "\">" + std::to_string(cell->second.size()) + "</a></td>";
        }
        page += "</tr>\n";
    }
    page += "</table>\n";
    for (const auto& [key, runs] : cells) {
        page += "<h2 id=\"" + cellAnchor(key.first, key.second) + "\">" + markupEscaped(rows[key.first]) + ": " +
                outcomeName(key.second) + "</h2>\n<ul>\n";
        for (std::size_t i : runs) {
            const Schedule& schedule = exploration.schedules[i];
            const RunRecord& record = exploration.records[i];
            const std::string base = runBase(record.id);
            page += "<li><a href=\"" + schedule.fileName() + "\">" + schedule.fileName() + "</a> " +
                    markupEscaped(schedule.describe()) + ": " + markupEscaped(runEndText(record)) + " (<a href=\"" +
                    base + ".stdout\">stdout</a>, <a href=\"" + base + ".stderr\">stderr</a>)";
            const auto culprit = exploration.culprits.find(schedule.id);
            if (culprit != exploration.culprits.end())
                page += "; alone, schedule " + std::to_string(culprit->second) + " fails too";
            if (record.outcome != Outcome::Handled)
                page += "<br><code>" + markupEscaped(exploration.reproduceCommand(schedule)) + "</code>";
            page += "</li>\n";
        }
        page += "</ul>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace emulon::explore
