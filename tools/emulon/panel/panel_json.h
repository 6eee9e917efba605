// The panel's JSON: the unit's facts, the settings in the command line's
// own texts (read back with the command line's parsers), and captures with
// their counts in base64.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "panel_instrument.h"
#include "settings.h"
#include "unit.h"

namespace emulon::panel {

// A request whose form is wrong (not a driver's refusal); what() says how.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The model's channels, ranges, timebases and limits, and the signals a
// scenario put on its inputs at open.
nlohmann::json unitJson(const cli::Unit& unit, const std::vector<ScenarioSignal>& scenarioSignals);

// {"channel": ["A:on:range=2V:coupling=dc", ...], "siggen": [...], "trigger": "A:rising:0V:delay=-50:auto=100ms"
//  or "none", "samples": "1000", "timebase": "8", "oversample": "1", "ets": "off" or "20" (cycles),
//  "interval": "1ms",
//  "position": {"A": 0, "B": 1.5, ...} (divisions; the screen's alone)}
nlohmann::json settingsJson(const cli::InstrumentSettings& settings, const Positions& positions);

// current with the channels that update's "position" names moved; BadRequest
// for a channel the unit lacks or a position outside -4 to +4.
Positions updatedPositions(const Positions& current, const nlohmann::json& update, int channelCount);

// current with the entries of update (any subset of settingsJson's names but
// "position") replaced; BadRequest for a name or a text the command line would not take.
cli::InstrumentSettings updatedSettings(const cli::InstrumentSettings& current, const nlohmann::json& update);

// The header of a capture, each channel's measurements, and its int16
// counts, little-endian, in base64.
nlohmann::json captureJson(const Capture& capture);

// What `emulon capture -o` writes beside a file, for a capture exported as fileName.
nlohmann::json exportMetadata(const Capture& capture, const cli::Unit& unit, const std::string& fileName,
                              output::Format format);

std::string base64(const uint8_t* bytes, std::size_t size);

}  // namespace emulon::panel
