#include "scenario/json_document.h"

#include <algorithm>
#include <vector>

#include "trace/excerpt.h"

namespace emulon::scenario {

namespace {

constexpr char kNotJson[] = "the scenario is not JSON: ";

// "line L, column C" of the byte at offset, both counted from 1.
std::string locationOf(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineStart = before.rfind('\n');
    const std::size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The library's message without its "[json.exception.…] " prefix.
std::string withoutPrefix(const char* what) {
    std::string text = what;
    const std::size_t end = text.find("] ");
    return text.rfind("[json.exception.", 0) == 0 && end != std::string::npos ? text.substr(end + 2) : text;
}

// Builds the document from the parser's events, keeping the path of every
// open container for the messages.
class DocumentBuilder : public nlohmann::json_sax<Json> {
public:
    DocumentBuilder(std::string_view text, Json& root) : text_(text), root_(root) {}

    const std::string& error() const { return error_; }

    bool null() override { return put(Json(nullptr)) != nullptr; }
    bool boolean(bool value) override { return put(Json(value)) != nullptr; }
    bool number_integer(number_integer_t value) override { return put(Json(value)) != nullptr; }
    bool number_unsigned(number_unsigned_t value) override { return put(Json(value)) != nullptr; }
    bool number_float(number_float_t value, const string_t&) override { return put(Json(value)) != nullptr; }
    bool string(string_t& value) override { return put(Json(std::move(value))) != nullptr; }
    bool binary(binary_t& value) override { return put(Json::binary(std::move(value))) != nullptr; }

    bool start_object(std::size_t) override { return open(Json::object()); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        Frame& frame = frames_.back();
        if (frame.value->contains(name)) return refuse(frame.path, "duplicate key " + quotedExcerpt(name));
        frame.key = std::move(name);
        return true;
    }

    bool parse_error(std::size_t offset, const std::string& token, const nlohmann::detail::exception& failure) override {
        if (!error_.empty()) return false;
        if (failure.id == 406) {
            // A number beyond double precision: the library names neither
            // where it is nor what that means. The offset is the token's end.
            const std::size_t start = offset >= token.size() ? offset - token.size() : 0;
            error_ = kNotJson + locationOf(text_, start) + ": the number " + quotedExcerpt(token) +
                     " is too large to be read";
        } else {
            // The library quotes the whole token it stopped at, which may be
            // a string of megabytes.
            std::string message = withoutPrefix(failure.what());
            const std::string lastRead = "last read: '" + token + "'";
            const std::size_t at = message.find(lastRead);
            if (at != std::string::npos) message.replace(at, lastRead.size(), "last read: " + quotedExcerpt(token));
            error_ = kNotJson + message;
        }
        return false;
    }

private:
    struct Frame {
        Json* value;
        std::string path;  // as the scenario's messages name it
        std::string key;   // the key of the next member, in an object
    };

    // A refusal of the value at path, which may be long as well as deep.
    bool refuse(const std::string& path, const std::string& what) {
        bool cut = false;
        error_ = std::string(cutText(path, kLongestQuote, &cut)) + (cut ? "..." : "") + ": " + what;
        return false;
    }

    // The path of the value about to be put into the innermost container.
    std::string nextPath() const {
        if (frames_.empty()) return "the scenario";
        const Frame& frame = frames_.back();
        const std::string parent = frames_.size() == 1 ? "" : frame.path;
        if (frame.value->is_array()) return parent + "[" + std::to_string(frame.value->size()) + "]";
        bool cut = false;
        const std::string key(cutText(frame.key, kLongestQuote, &cut));
        return parent + (parent.empty() ? "" : ".") + key + (cut ? "..." : "");
    }

    Json* put(Json&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *frames_.back().value;
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        Json& member = container[frames_.back().key];
        member = std::move(value);
        return &member;
    }

    bool open(Json&& container) {
        std::string path = nextPath();
        if (frames_.size() == kMaxNestingDepth) {
            return refuse(path, "nests deeper than " + std::to_string(kMaxNestingDepth) + " levels");
        }
        Json* value = put(std::move(container));
        frames_.push_back(Frame{value, std::move(path), std::string()});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    std::string_view text_;
    Json& root_;
    std::vector<Frame> frames_;
    std::string error_;
};

// Appends a quotation of value to out until out reaches its budget. The
// recursion is bounded by the depth readJsonDocument accepts.
void appendExcerpt(const Json& value, std::string& out, std::size_t budget) {
    if (out.size() > budget) return;
    if (value.is_string()) {
        out += quotedExcerpt(value.get_ref<const std::string&>(), budget - std::min(budget, out.size()));
    } else if (value.is_object() || value.is_array()) {
        const bool object = value.is_object();
        out += object ? '{' : '[';
        bool first = true;
        for (auto item = value.begin(); item != value.end() && out.size() <= budget; ++item) {
            if (!first) out += ',';
            first = false;
            if (object) out += quotedExcerpt(item.key()) + ':';
            appendExcerpt(item.value(), out, budget);
        }
        out += object ? '}' : ']';
    } else {
        out += value.dump();
    }
}

}  // namespace

bool readJsonDocument(std::string_view text, Json& document, std::string& error) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        error = kNotJson + locationOf(text, nul) + ": a NUL byte";
        return false;
    }
    Json built;
    DocumentBuilder builder(text, built);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        error = builder.error();
        return false;
    }
    document = std::move(built);
    return true;
}

std::string excerptOf(const Json& value) {
    std::string out;
    appendExcerpt(value, out, kLongestQuote);
    if (out.size() <= kLongestQuote) return out;
    bool cut = false;
    return std::string(cutText(out, kLongestQuote, &cut)) + "...";
}

}  // namespace emulon::scenario
