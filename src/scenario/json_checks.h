// The checks that every part of the scenario parser shares: a refusal names
// the key path where the document goes wrong. Refusals are thrown inside the
// parser only and caught at its entry point.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "trace/excerpt.h"

namespace emulon::scenario {

using Json = nlohmann::json;

struct Refusal {
    std::string reason;
};

[[noreturn]] inline void reject(const std::string& where, const std::string& what) {
    throw Refusal{where + ": " + what};
}

inline const char* typeName(const Json& value) { return value.type_name(); }

inline const Json& objectAt(const Json& value, const std::string& where) {
    if (!value.is_object()) reject(where, std::string("must be an object, not ") + typeName(value));
    return value;
}

inline void allowOnly(const Json& object, std::initializer_list<const char*> keys, const std::string& where) {
    for (const auto& item : object.items()) {
        const bool known = std::any_of(keys.begin(), keys.end(), [&](const char* key) { return item.key() == key; });
        if (!known) {
            std::string list;
            for (const char* key : keys) list += (list.empty() ? "" : ", ") + std::string(key);
            reject(where, "unknown key " + quotedExcerpt(item.key()) + " (allowed: " + list + ")");
        }
    }
}

}  // namespace emulon::scenario
