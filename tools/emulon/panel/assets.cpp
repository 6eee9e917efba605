/*
 * Answers path lookups from a table of the embedded files, with content types derived from their
 * extensions. Paths must match exactly, so a caller cuts off the query first.
 */
#include "assets.h"

#include "embedded_files.h"

namespace emulon::panel {

namespace {

struct TypeOfExtension {
    std::string_view extension;
    std::string_view contentType;
};

constexpr TypeOfExtension kTypes[] = {{".html", "text/html; charset=utf-8"},
                                      {".js", "text/javascript; charset=utf-8"},
                                      {".css", "text/css; charset=utf-8"},
                                      {".svg", "image/svg+xml"},
                                      {".png", "image/png"}};

std::string_view typeOf(std::string_view path) {
    for (const auto& entry : kTypes)
        if (path.size() > entry.extension.size() &&
            path.substr(path.size() - entry.extension.size()) == entry.extension)
            return entry.contentType;
    return "application/octet-stream";
}

}  // namespace

const Asset* findAsset(std::string_view path) {
    // Built on the first call and never changed afterwards, so returned pointers stay valid while
    // the program runs. The bytes are viewed in place, not copied.
    static const auto assets = [] {
        std::vector<Asset> list;
        for (const EmbeddedFile& file : kEmbeddedFiles)
            list.push_back(Asset{file.path, typeOf(file.path),
                                 std::string_view(reinterpret_cast<const char*>(file.bytes), file.size)});
        return list;
    }();
    if (path == "/") path = "/index.html";
    for (const Asset& asset : assets)
        if (asset.path == path) return &asset;
    return nullptr;
}

}  // namespace emulon::panel
