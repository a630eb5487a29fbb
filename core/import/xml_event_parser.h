#pragma once

// A thin event-driven layer over expat: element start (name and attributes as written, no
// namespace processing), character data, element end. External entities are never loaded.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zentra {

// The attributes of one start-element event, valid only during that event.
class XmlAttributes {
public:
    explicit XmlAttributes(const char** pairs) : pairs_(pairs) {}

    std::optional<std::string_view> value(std::string_view name) const;

    // Calls f(name, value) for every attribute, in the order the document writes them.
    template <typename F>
    void forEach(F&& f) const {
        for (const char** p = pairs_; p && p[0]; p += 2) f(std::string_view(p[0]), std::string_view(p[1]));
    }

private:
    const char** pairs_;
};

// The delegate of one parse. A handler may end the parse early with stop(reason), for input
// that is well-formed but beyond what it is willing to hold.
class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    virtual void startElement(std::string_view name, const XmlAttributes& attributes) = 0;
    virtual void characters(std::string_view text) = 0;
    virtual void endElement(std::string_view name) = 0;

    void stop(std::string reason) {
        if (!stopReason) stopReason = std::move(reason);
    }
    std::optional<std::string> stopReason;
};

namespace XmlEventParser {

// Parses the whole document into the handler. Returns nullopt on success, otherwise the
// parser's description of the failure ("not well-formed (invalid token) at line 3, column 7.").
// A parse ended by the handler's stop() returns its reason.
std::optional<std::string> parse(std::string_view document, XmlEventHandler& handler);

// parse() over a file read piece by piece, so a large part is never held whole. Throws
// std::filesystem::filesystem_error when the file cannot be read.
std::optional<std::string> parseFile(const std::filesystem::path& path, XmlEventHandler& handler);

}  // namespace XmlEventParser
}  // namespace zentra
