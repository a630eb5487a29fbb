// Feeds arbitrary bytes as a worksheet, a shared-string table and a workbook part to their
// handlers. Parse failures and the worksheet's own stops are expected answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/workbook_xml_parsers.h"
#include "core/import/xml_event_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    static const std::vector<std::string> sharedStrings{"alpha", " beta ", "", "NA"};

    zentra::WorksheetParser sheet(sharedStrings);
    (void)zentra::XmlEventParser::parse(document, sheet);
    for (const auto& row : sheet.rows) {
        if (row.cells.empty() || row.width() > zentra::WorksheetParser::maxColumnCount) {
            __builtin_trap();  // a kept row always has a cell and never exceeds the width cap
        }
    }

    zentra::SharedStringsParser strings;
    (void)zentra::XmlEventParser::parse(document, strings);

    zentra::WorkbookSheetParser workbook;
    (void)zentra::XmlEventParser::parse(document, workbook);
    return 0;
}
