#include "core/import/xml_event_parser.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>

namespace zentra {

std::optional<std::string_view> XmlAttributes::value(std::string_view name) const {
    for (const char** p = pairs_; p && p[0]; p += 2) {
        if (name == p[0]) return std::string_view(p[1]);
    }
    return std::nullopt;
}

namespace XmlEventParser {
namespace {

struct Context {
    XML_Parser parser;
    XmlEventHandler& handler;
};

void stopIfAsked(Context& context) {
    if (context.handler.stopReason) XML_StopParser(context.parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& context = *static_cast<Context*>(data);
    context.handler.startElement(name, XmlAttributes(attributes));
    stopIfAsked(context);
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    auto& context = *static_cast<Context*>(data);
    context.handler.endElement(name);
    stopIfAsked(context);
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length) {
    auto& context = *static_cast<Context*>(data);
    context.handler.characters(std::string_view(text, static_cast<std::size_t>(length)));
    stopIfAsked(context);
}

std::string decimal(unsigned long value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

}  // namespace

std::optional<std::string> parse(std::string_view document, XmlEventHandler& handler) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return std::string("The XML parser could not be created.");
    Context context{parser, handler};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);
    // No handler for external entity references is set, so none is ever fetched.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    constexpr std::size_t chunk = std::size_t{1} << 24;
    std::optional<std::string> failure;
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(chunk, document.size() - offset);
        const bool last = offset + length == document.size();
        if (XML_Parse(parser, document.data() + offset, static_cast<int>(length),
                      last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            if (handler.stopReason) {
                failure = *handler.stopReason;
            } else {
                failure = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                          decimal(XML_GetCurrentLineNumber(parser)) + ", column " +
                          decimal(XML_GetCurrentColumnNumber(parser) + 1) + ".";
            }
            break;
        }
        offset += length;
    } while (offset < document.size());
    XML_ParserFree(parser);
    return failure;
}

std::string readDocument(const std::filesystem::path& path) {
    const auto fail = [&](const char* what, int error) {
        throw std::filesystem::filesystem_error(what, path,
                                                std::error_code(error, std::generic_category()));
    };
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) fail("cannot open the file", errno ? errno : ENOENT);
    const std::streamoff size = in.tellg();
    if (size < 0) fail("cannot read the file", EIO);
    // The parts read here were written by our own bounded unpacking, so their size is bounded.
    std::string text(static_cast<std::size_t>(size), '\0');
    in.seekg(0, std::ios::beg);
    if (size > 0 && !in.read(text.data(), size)) fail("cannot read the file", EIO);
    return text;
}

}  // namespace XmlEventParser
}  // namespace zentra
