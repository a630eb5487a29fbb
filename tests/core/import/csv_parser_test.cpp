#include "core/import/csv_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zentra;

namespace {

using Rows = std::vector<std::vector<std::string>>;

CSVParseResult parse(const std::string& text) { return CSVParser{}.parse(text); }

std::vector<std::int64_t> sourceRows(const CSVParseResult& result) {
    std::vector<std::int64_t> numbers;
    for (const auto& report : result.rowReports) numbers.push_back(report.sourceRowNumber);
    return numbers;
}

}  // namespace

TEST(CSVParser, RecordsFieldsAndQuotes) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> headers;
        Rows rows;
    };
    const std::vector<Case> cases = {
        {"final line end", "a,b\n1,2\n", {"a", "b"}, {{"1", "2"}}},
        {"no final line end", "a,b\n1,2", {"a", "b"}, {{"1", "2"}}},
        {"semicolons", "a;b;c\n1;2;3\n", {"a", "b", "c"}, {{"1", "2", "3"}}},
        {"comma and semicolon tie goes to the comma", "a,b;c\n1,2;3\n", {"a", "b;c"}, {{"1", "2;3"}}},
        // One tab and one comma outside quotes (the quoted comma does not count): the comma wins the tie,
        // and an opening quote after text is an ordinary character.
        {"tab against comma", "a\t\"x,y\",b\n1\t2,3\n", {"a\t\"x", "y\"", "b"}, {{"1\t2", "3", ""}}},
        {"doubled quotes", "h\n\"\"\"hi\"\"\"\n", {"h"}, {{"\"hi\""}}},
        {"delimiter and line breaks inside quotes", "a,b\n\"x,y\",\"one\r\ntwo\rthree\"\n",
         {"a", "b"}, {{"x,y", "one\ntwo\nthree"}}},
        {"quote inside an unquoted field", "a,b\nab\"c,d\n", {"a", "b"}, {{"ab\"c", "d"}}},
        {"text after a closing quote continues the field", "a,b\n\"ab\"cd,e\n", {"a", "b"}, {{"abcd", "e"}}},
        {"empty quoted field", "a,b\n\"\",x\n", {"a", "b"}, {{"", "x"}}},
        {"cells keep their spaces", "a,b\n 1 , x \n", {"a", "b"}, {{" 1 ", " x "}}},
        {"byte-order mark and spaces leave the headers", "\xEF\xBB\xBFid , name \xEF\xBB\xBF\n1,2\n",
         {"id", "name"}, {{"1", "2"}}},
        {"header only", "a,b,c\n", {"a", "b", "c"}, {}},
        {"short and long rows are padded and cut", "a,b,c\n1\n1,2,3,4\n", {"a", "b", "c"},
         {{"1", "", ""}, {"1", "2", "3"}}},
    };
    for (const Case& c : cases) {
        const CSVParseResult result = parse(c.text);
        EXPECT_EQ(result.headers, c.headers) << c.what;
        EXPECT_EQ(result.rows, c.rows) << c.what;
        EXPECT_EQ(result.rowReports.size(), result.rows.size()) << c.what;
    }
}

TEST(CSVParser, LineEndsOfEveryKindReadAlike) {
    const CSVParseResult lf = parse("id,name\n1,\"a\nb\"\n2,c\n");
    EXPECT_EQ(parse("id,name\r\n1,\"a\r\nb\"\r\n2,c\r\n"), lf);
    EXPECT_EQ(parse("id,name\r1,\"a\rb\"\r2,c\r"), lf);
    EXPECT_EQ(parse("id,name\r\n1,\"a\nb\"\r2,c"), lf);
    EXPECT_EQ(lf.rows, (Rows{{"1", "a\nb"}, {"2", "c"}}));
}

TEST(CSVParser, BlankLinesTakeNoRowNumber) {
    const CSVParseResult result = parse("a,b\n\n1,2\n   \n\t\n\n3,4\n\n");
    EXPECT_EQ(result.rows, (Rows{{"1", "2"}, {"3", "4"}}));
    EXPECT_EQ(sourceRows(result), (std::vector<std::int64_t>{2, 3}));
}

TEST(CSVParser, ALineOfTabsIsARecordWithoutMeaningfulCells) {
    // With tab as the delimiter the line is two empty fields: it passes the scanner (and so takes
    // row number 2) and is dropped as a row without a meaningful cell.
    const CSVParseResult result = parse("a\tb\n\t\n1\t2\n");
    EXPECT_EQ(result.rows, (Rows{{"1", "2"}}));
    EXPECT_EQ(sourceRows(result), (std::vector<std::int64_t>{3}));
}

TEST(CSVParser, RowReportsDescribeTheWidthRepair) {
    const CSVParseResult result = parse("a,b,c\n1,2,3\n1\n1,2,3,4,5\n");
    ASSERT_EQ(result.rowReports.size(), 3u);
    EXPECT_EQ(result.rowReports[0], ImportRowNormalizationReport(2, 3, 3));
    EXPECT_EQ(result.rowReports[1], ImportRowNormalizationReport(3, 1, 3));
    EXPECT_EQ(result.rowReports[1].paddedFieldCount, 2);
    EXPECT_EQ(result.rowReports[2], ImportRowNormalizationReport(4, 5, 3));
    EXPECT_EQ(result.rowReports[2].extraFieldCount, 2);
}

TEST(CSVParser, ADelimiterJoinedByACombiningMarkIsText) {
    // "a,\u0301b": the comma and the combining acute accent form one character, which is not a comma.
    const CSVParseResult result = parse("a,\xCC\x81" "b\n1,2\n");
    EXPECT_EQ(result.headers, (std::vector<std::string>{"a,\xCC\x81" "b"}));
    EXPECT_EQ(result.rows, (Rows{{"1"}}));
    // Likewise a quote with a combining mark does not open a quoted field.
    const CSVParseResult quoted = parse("a,b\n\"\xCC\x81x,y\n");
    EXPECT_EQ(quoted.rows, (Rows{{"\"\xCC\x81x", "y"}}));

    // Such a comma, and commas beside letters past ASCII that stay commas, at every offset of
    // the blocks the text is looked at in, the first and last byte of a block among them.
    Rows expected;
    std::string text;
    for (std::size_t shift = 0; shift < 140; ++shift) {
        const std::string lead(shift, 'x');
        text += lead + ",\xCC\x81" "b,\xC3\xA9,c\xC3\xA9,\xC3\xA9" + lead + "\n";
        expected.push_back({lead + ",\xCC\x81" "b", "\xC3\xA9", "c\xC3\xA9", "\xC3\xA9" + lead});
    }
    Rows found;
    CSVParser::scanViews(text, ',', [&](std::vector<std::string_view>& cells, std::size_t) {
        found.emplace_back(cells.begin(), cells.end());
    });
    EXPECT_EQ(found, expected);
}

TEST(CSVParser, FailuresCarryTheirKind) {
    auto kindOf = [](const std::string& text) -> std::optional<CSVParserError::Kind> {
        try {
            parse(text);
        } catch (const CSVParserError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(kindOf("a,b\n\"open,2\n3,4\n"), CSVParserError::Kind::unterminatedQuote);
    EXPECT_EQ(kindOf("\"a"), CSVParserError::Kind::unterminatedQuote);
    EXPECT_EQ(kindOf(""), CSVParserError::Kind::emptyFile);
    EXPECT_EQ(kindOf("\n\n  \r\n \u00A0\n"), CSVParserError::Kind::emptyFile);
    EXPECT_STREQ(CSVParserError::emptyFile().what(), "The file is empty: it holds no header row and no data.");
    EXPECT_STREQ(CSVParserError::unterminatedQuote().what(),
                 "The file ends inside a quoted field: a closing quotation mark is missing.");
}

TEST(CSVParser, DelimiterWithAConstantFieldCountWins) {
    // Raw counts would pick the comma in both texts: there are more commas than tabs or semicolons.
    const std::string tabs =
        "id\tanswer\trating\n1\tslow, noisy, crowded, dirty, but cheap\t2\n2\tfine\t4\n"
        "3\tfriendly, helpful staff, clean rooms, good breakfast, fast wifi, quiet\t5\n";
    EXPECT_EQ(CSVParser::detectDelimiter(tabs), '\t');
    const std::string semicolons = "w;h\n72,5;1,80\n64,0;1,65\n88,2;1,92\n";
    EXPECT_EQ(CSVParser::detectDelimiter(semicolons), ';');
    // Without any constant split, counts decide and ties go to comma, tab, semicolon in that order.
    EXPECT_EQ(CSVParser::detectDelimiter("a;b;c\n1,2\n"), ';');
    EXPECT_EQ(CSVParser::detectDelimiter("a;b\n1,2\n"), ',');
    EXPECT_EQ(CSVParser::detectDelimiter("one\ntwo\n"), ',');
    EXPECT_EQ(CSVParser::detectDelimiter(""), ',');
    // Quoted delimiters do not count, an escaped quote keeps the state, only eight lines are sampled.
    EXPECT_EQ(CSVParser::detectDelimiter("\"a,b,c\";x\n\"1,\"\"2\"\",3\";y\n"), ';');
    std::string late = "a;b\n";
    for (int i = 0; i < 7; ++i) late += "1;2\n";
    late += "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\n";
    EXPECT_EQ(CSVParser::detectDelimiter(late), ';');
}

TEST(CSVParser, AForcedDelimiterIsUsedAsGiven) {
    const CSVParseResult result = CSVParser{}.parse("a,b\tc\n1,2\t3\n", '\t');
    EXPECT_EQ(result.headers, (std::vector<std::string>{"a,b", "c"}));
    EXPECT_EQ(result.rows, (Rows{{"1,2", "3"}}));
}

TEST(CSVParser, FieldsAreFoundWhereverTheyFallInTheText) {
    // Cells of every length from 0 to 140, some quoted with a delimiter, a doubled quote or a
    // line end inside, rows ending in LF, CR LF or nothing: every delimiter, quote and line end
    // falls at each offset of the blocks the text is looked at in, and the text ends at each.
    for (std::size_t shift = 0; shift < 70; shift += 3) {
        Rows expected;
        std::string text;
        std::size_t length = shift;
        for (int row = 0; row < 12; ++row) {
            std::vector<std::string> cells;
            for (int column = 0; column < 3; ++column) {
                std::string cell(length % 141, static_cast<char>('a' + (row + column) % 26));
                if (column > 0) text += ',';
                if ((row + column) % 4 == 1) {
                    cell += ",\"x\r\n";
                    text += '"' + cell.substr(0, cell.size() - 5) + ",\"\"x\r\n\"";
                    cell.back() = '\n';
                    cell.erase(cell.size() - 2, 1);
                } else {
                    text += cell;
                }
                cells.push_back(cell);
                length += 29;
            }
            expected.push_back(cells);
            if (row < 11) text += row % 2 ? "\r\n" : "\n";
        }
        Rows found;
        CSVParser::scanViews(text, ',', [&](std::vector<std::string_view>& cells, std::size_t) {
            found.emplace_back(cells.begin(), cells.end());
        });
        EXPECT_EQ(found, expected) << "shift " << shift;
    }
}

TEST(CSVParser, TheRecordBoundCountsEveryKindOfLineEnd) {
    // Lines of every length from 1 to 41 ending in LF, CR LF or a lone CR, so that a CR LF pair
    // straddles every block edge; thousands of them, and the text ending in a lone CR.
    std::string text;
    std::size_t lineEnds = 0;
    for (std::size_t line = 0; line < 6000; ++line) {
        text.append(line % 41 + 1, 'x');
        text += line % 3 == 0 ? "\n" : line % 3 == 1 ? "\r\n" : "\r";
        ++lineEnds;
    }
    EXPECT_EQ(CSVParser::recordCountBound(text), lineEnds + 1);
    EXPECT_EQ(CSVParser::recordCountBound(text + "\r"), lineEnds + 2);
    EXPECT_EQ(CSVParser::recordCountBound(std::string(10000, '\n')), 10001u);
    EXPECT_EQ(CSVParser::recordCountBound("a\r\nb"), 2u);
    EXPECT_EQ(CSVParser::recordCountBound(""), 1u);

    // Long texts of LF line ends with a few carriage returns, lone or before an LF, at and
    // around every edge of 16, 32, 4,064 and 4,080 bytes, where a stretch without any is counted apart.
    const auto counted = [](const std::string& t) {
        std::size_t ends = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            ends += t[i] == '\n' || (t[i] == '\r' && (i + 1 == t.size() || t[i + 1] != '\n'));
        }
        return ends + 1;
    };
    std::string lines;
    for (std::size_t line = 0; lines.size() < 40'000; ++line) lines += std::string(line % 29, 'y') + "\n";
    for (const std::size_t edge : {std::size_t{16}, std::size_t{32}, std::size_t{4064}, std::size_t{4080}, std::size_t{8128},
                                   std::size_t{8160}, std::size_t{32640}}) {
        for (const std::size_t offset : {edge - 2, edge - 1, edge, edge + 1}) {
            for (const std::string_view kind : {"\r", "\r\n", "\r\r"}) {
                std::string t = lines;
                t.replace(offset, kind.size(), kind);
                EXPECT_EQ(CSVParser::recordCountBound(t), counted(t)) << offset << " " << kind.size();
            }
        }
    }
}
