#include "core/numbers_script/numbers_script_converter.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/temp_folder.h"

namespace {

using zentra::NumbersImportError;
using zentra::NumbersScriptConverter;
using zentra::testing::TempFolder;
using namespace std::chrono_literals;

// Qt's JavaScript engine needs an application object.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "numbers_script_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The converter's error for a stand-in script (each test folder is fresh, so each script is a
// new path and is read anew).
std::optional<NumbersImportError> standInFailure(const TempFolder& folder, const std::string& name,
                                                 const std::string& script, std::chrono::milliseconds limit = 30s) {
    const NumbersScriptConverter converter(folder.write(name, script), limit);
    try {
        (void)converter.convertToCSV(bytesOf("document"));
    } catch (const NumbersImportError& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace

TEST(NumbersScriptConverter, StandInScriptsDriveTheGlue) {
    ensureApplication();
    TempFolder folder;
    // The document reaches the script as its bytes (an array of them, no text copy of the
    // package); the first sheet's CSV comes back.
    const NumbersScriptConverter echo(folder.write("echo.js",
        "var XLSX = {read: function (bytes, o) {"
        "  var text = ''; for (var i = 0; i < bytes.length; ++i) text += String.fromCharCode(bytes[i]);"
        "  if (!(bytes instanceof Uint8Array) || text !== 'document' || o.type !== 'array')"
        "    throw new Error('wrong input ' + text);"
        "  return {SheetNames: ['s'], Sheets: {s: 1}}; },"
        " utils: {sheet_to_csv: function () { return 'a,b\\n1,2\\n'; }}};"));
    EXPECT_EQ(echo.convertToCSV(bytesOf("document")), "a,b\n1,2\n");
    // No sheet: the empty text (the importer calls that an empty document).
    const NumbersScriptConverter noSheets(folder.write("nosheets.js",
        "var XLSX = {read: function () { return {SheetNames: [], Sheets: {}}; }, utils: {}};"));
    EXPECT_EQ(noSheets.convertToCSV(bytesOf("document")), "");

    // An error while the document is read is the damaged-file sentence; the detail keeps the words.
    const auto throwing = standInFailure(folder, "throw.js",
        "var XLSX = {read: function () { throw new Error('Unsupported ZIP file'); }, utils: {}};");
    ASSERT_TRUE(throwing);
    EXPECT_EQ(throwing->kind(), NumbersImportError::Kind::damaged);
    EXPECT_NE(throwing->detail().find("Unsupported ZIP file"), std::string::npos) << throwing->detail();
    EXPECT_STREQ(throwing->what(), NumbersImportError::damaged("").what());

    // The library may write to the console on its way to its own error: there is one, and quiet.
    const auto logging = standInFailure(folder, "console.js",
        "var XLSX = {read: function () { console.log('?? 4'); console.error('bad'); console.warn('w');"
        " throw new Error('File has no messages'); }, utils: {}};");
    ASSERT_TRUE(logging);
    EXPECT_EQ(logging->kind(), NumbersImportError::Kind::damaged);
    EXPECT_NE(logging->detail().find("File has no messages"), std::string::npos) << logging->detail();

    const auto undefinedText = standInFailure(folder, "undefined.js",
        "var XLSX = {read: function () { return {SheetNames: ['s'], Sheets: {s: 1}}; },"
        " utils: {sheet_to_csv: function () { return undefined; }}};");
    ASSERT_TRUE(undefinedText);
    EXPECT_EQ(*undefinedText, NumbersImportError::cannotParse("no output"));

    // A library that does not load is the converter's failure, not the document's.
    const auto brokenLibrary = standInFailure(folder, "broken.js", "var XLSX = {; throw");
    ASSERT_TRUE(brokenLibrary);
    EXPECT_EQ(brokenLibrary->kind(), NumbersImportError::Kind::converterUnavailable);
}

TEST(NumbersScriptConverter, MissingScriptAndTheTimeLimit) {
    ensureApplication();
    TempFolder folder;
    const NumbersScriptConverter missing(folder.path() / "absent.js");
    EXPECT_THROW(
        {
            try {
                (void)missing.convertToCSV(bytesOf("document"));
            } catch (const NumbersImportError& error) {
                EXPECT_EQ(error, NumbersImportError::converterUnavailable());
                throw;
            }
        },
        NumbersImportError);

    const auto endless = standInFailure(folder, "loop.js",
        "var XLSX = {read: function () { for (;;) {} }, utils: {}};", 300ms);
    ASSERT_TRUE(endless);
    EXPECT_EQ(*endless, NumbersImportError::cannotParse("the conversion did not finish within 300 milliseconds"));
}

// A document written by the same npm package (tools/make_numbers_fixture.js) read back by the
// installed script.
TEST(NumbersScriptConverter, RealDocumentThroughTheInstalledScript) {
    ensureApplication();
    const std::filesystem::path script = std::filesystem::path(ZENTRA_RESOURCE_DIR) / "xlsx.full.min.js";
    if (!std::filesystem::exists(script))
        GTEST_SKIP() << "xlsx.full.min.js is not installed (zentra.sh installs it with npm); Numbers import is untested";
    std::ifstream in(std::filesystem::path(ZENTRA_FIXTURES_DIR) / "numbers" / "survey.numbers", std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(document.empty());
    const NumbersScriptConverter converter(script);
    EXPECT_EQ(converter.convertToCSV(bytesOf(document)), "id,score,group\n1,4.5,a\n2,3,b\n3,,c");
    // The package as the importer hands it on (its object archives, stored) reads the same.
    const std::string checked = zentra::NumbersImporter::checkedPackage(bytesOf(document), "survey.numbers",
                                                                        std::uint64_t{1} << 34);
    EXPECT_EQ(converter.convertToCSV(bytesOf(checked)), "id,score,group\n1,4.5,a\n2,3,b\n3,,c");

    // A package whose document is damaged (tools/make_hostile_import_fixtures.py): the library
    // logs the part it cannot read, then finds no messages. That is the damaged-file sentence,
    // not "ReferenceError: console is not defined".
    std::ifstream damagedIn(std::filesystem::path(ZENTRA_FIXTURES_DIR) / "numbers" / "damaged.numbers", std::ios::binary);
    const std::string damaged((std::istreambuf_iterator<char>(damagedIn)), std::istreambuf_iterator<char>());
    try {
        (void)converter.convertToCSV(bytesOf(zentra::NumbersImporter::checkedPackage(bytesOf(damaged), "damaged.numbers",
                                                                                      std::uint64_t{1} << 34)));
        FAIL() << "converted";
    } catch (const NumbersImportError& error) {
        EXPECT_EQ(error.kind(), NumbersImportError::Kind::damaged) << error.detail();
        EXPECT_EQ(error.detail().find("console"), std::string::npos) << error.detail();
    }
}
