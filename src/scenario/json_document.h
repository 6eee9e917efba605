// A scenario's JSON text read into a document. Stricter than the JSON
// library alone: it refuses a NUL byte (which would end the library's input
// silently), a key given twice in one object (the library keeps the last),
// and nesting deeper than any scenario needs (so that nothing that walks the
// document can run out of stack).
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace emulon::scenario {

using Json = nlohmann::json;

// Objects and arrays inside one another, the document itself counting as one.
constexpr std::size_t kMaxNestingDepth = 64;

// Reads text into document; false with the reason in error (naming the line
// and column, or the path of the key, where there is one).
bool readJsonDocument(std::string_view text, Json& document, std::string& error);

// A quotation of a value for a message, at most about kLongestQuote bytes
// however large or deep the value is.
std::string excerptOf(const Json& value);

}  // namespace emulon::scenario
