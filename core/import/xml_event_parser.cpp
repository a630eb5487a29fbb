/*
 * Feeds XML text to expat in pieces and turns expat's C callbacks into calls on an
 * XmlEventHandler. parse() and parseFile() each keep a Context on the stack, register it with a
 * new parser as user data and call feed() until the last piece is accepted or one fails. The
 * callbacks get the Context back, call the handler and then look at its stopReason. A stop asked
 * for by the handler therefore surfaces as a failed XML_Parse, and feed() tells it apart from
 * malformed input.
 */
#include "core/import/xml_event_parser.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace zentra {

// Walks expat's flat array of alternating names and values, which a null name ends. A null array
// counts as no attributes. Names must match exactly, prefix and letter case included.
std::optional<std::string_view> XmlAttributes::value(std::string_view name) const {
    for (const char** p = pairs_; p && p[0]; p += 2) {
        if (name == p[0]) return std::string_view(p[1]);
    }
    return std::nullopt;
}

namespace XmlEventParser {
namespace {

// The parser field is filled by makeParser, because the callbacks need the handle to stop the
// parse. Expat keeps this object's address, so it must stay in place while the parser runs.
struct Context {
    XML_Parser parser;
    XmlEventHandler& handler;
};

// XML_FALSE makes the stop final rather than a pause. Expat may still deliver a pending callback
// afterwards, such as the end of an empty element.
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

// Expat may split one run of text over several calls, so a handler must join the pieces itself.
// The text has no terminating null, hence the explicit length.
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

namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ParserHandle = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

ParserHandle makeParser(Context& context) {
    ParserHandle parser(XML_ParserCreate(nullptr));
    if (!parser) return parser;
    context.parser = parser.get();
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onCharacters);
    // No handler for external entity references is set, so none is ever fetched.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    return parser;
}

// Feeds one piece of the document; the failure text when the parse cannot go on.
std::optional<std::string> feed(XML_Parser parser, const XmlEventHandler& handler,
                                const char* data, std::size_t length, bool last) {
    if (XML_Parse(parser, data, static_cast<int>(length), last ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_OK) {
        return std::nullopt;
    }
    // Checked first, since expat itself would describe a requested stop just as an aborted parse.
    if (handler.stopReason) return *handler.stopReason;
    // Expat counts columns from 0 and lines from 1, so column 6 is reported as 7.
    return std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
           decimal(XML_GetCurrentLineNumber(parser)) + ", column " +
           decimal(XML_GetCurrentColumnNumber(parser) + 1) + ".";
}

constexpr std::size_t kChunk = std::size_t{1} << 20;

}  // namespace

std::optional<std::string> parse(std::string_view document, XmlEventHandler& handler) {
    Context context{nullptr, handler};
    const ParserHandle parser = makeParser(context);
    if (!parser) return std::string("The XML parser could not be created.");
    std::size_t offset = 0;
    // The body runs once even for an empty document, so expat gets a final piece and can report
    // the missing root element.
    do {
        const std::size_t length = std::min(kChunk, document.size() - offset);
        const bool last = offset + length == document.size();
        if (auto failure = feed(parser.get(), handler, document.data() + offset, length, last)) {
            return failure;
        }
        offset += length;
    } while (offset < document.size());
    return std::nullopt;
}

std::optional<std::string> parseFile(const std::filesystem::path& path, XmlEventHandler& handler) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::filesystem::filesystem_error(
            "cannot open the file", path,
            std::error_code(errno ? errno : ENOENT, std::generic_category()));
    }
    Context context{nullptr, handler};
    const ParserHandle parser = makeParser(context);
    if (!parser) return std::string("The XML parser could not be created.");
    std::vector<char> buffer(kChunk);
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.bad()) {
            throw std::filesystem::filesystem_error("cannot read the file", path,
                                                    std::error_code(EIO, std::generic_category()));
        }
        const auto length = static_cast<std::size_t>(in.gcount());
        // A file of exactly 1 MiB fills the buffer without reaching the end. The next read then
        // yields 0 bytes, and that empty piece is fed as the last one.
        const bool last = in.eof();
        if (auto failure = feed(parser.get(), handler, buffer.data(), length, last)) return failure;
        if (last) return std::nullopt;
    }
}

}  // namespace XmlEventParser
}  // namespace zentra
