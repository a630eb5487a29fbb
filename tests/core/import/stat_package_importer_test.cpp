#include "core/import/stat_package_importer.h"

#include "core/import/import_file.h"
#include "core/import/spss_reader.h"
#include "core/import/stata_reader.h"

#include <filesystem>
#include <functional>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/core/import/dta_builder.h"
#include "tests/core/import/fixture_cells.h"
#include "tests/core/import/memory_sentence.h"
#include "tests/core/import/sav_builder.h"

namespace zentra {
namespace {

// A file in a fresh temporary folder, removed with the folder.
class TempFile {
public:
    TempFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
        : dir_(std::filesystem::temp_directory_path() /
               ("zentra-statpkg-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))) {
        std::filesystem::create_directories(dir_);
        path_ = dir_ / name;
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { std::filesystem::remove_all(dir_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path dir_, path_;
};

template <typename F>
StatPackageImportError errorOf(F&& f) {
    try {
        f();
    } catch (const StatPackageImportError& e) {
        return e;
    }
    ADD_FAILURE() << "no StatPackageImportError";
    return StatPackageImportError::unreadableOrdo();
}

const DataVariable& variable(const ImportedDataset& d, const std::string& name) {
    for (const auto& v : d.variables)
        if (v.name == name) return v;
    throw std::runtime_error("no variable " + name);
}

TEST(StatPackageImporter, SpssFileFromHavenBecomesADataSet) {
    const auto path = std::filesystem::path(ZENTRA_FIXTURES_DIR) / "spss/haven_compressed.sav";
    const auto d = StatPackageImporter{}.importSPSS(path);
    EXPECT_EQ(d.name, "haven_compressed.sav");
    EXPECT_EQ(d.headers, (std::vector<std::string>{"id", "satisfaction_score", "income", "visit", "stamp", "comment",
                                                   "long_text", "größe"}));
    EXPECT_EQ(d.rowCount(), 5);
    EXPECT_EQ(d.variables.size(), 8u);
    EXPECT_EQ(variable(d, "satisfaction_score").label, "Overall satisfaction");
    EXPECT_EQ(variable(d, "satisfaction_score").valueLabels->at("9"), "Refused");
    const auto& warnings = variable(d, "income").warnings;
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), "User-defined missing values (-99 through -90) were imported as missing.");
    EXPECT_EQ(d.importMetadata.sourceKind, ImportSourceKind::unknown);
    EXPECT_EQ(d.importMetadata.rowCount, 5);
    EXPECT_EQ(d.importMetadata.rowSummaries.front().sourceRowNumber, 2);
    // haven: income[3] = 0.1, shown with the variable's two print decimals.
    EXPECT_EQ(d.numericValues("income")[2], 0.1);
}

// What the reader noticed about the file reaches the import warnings.
TEST(StatPackageImporter, ReaderWarningsBecomeImportWarnings) {
    testing::SavBuilder early;
    early.header(0, 100.0, "$FL2", 50).variable({.name = "A"}).variable({.name = "B"}).end();
    for (int i = 0; i < 12; ++i) early.f64(i).f64(i);
    TempFile sav("early.sav", early.bytes);
    const auto d = StatPackageImporter{}.importSPSS(sav.path());
    EXPECT_EQ(d.rowCount(), 12);
    std::vector<std::pair<ImportReadinessIssueKind, std::string>> issues;
    for (const auto& issue : d.importMetadata.issues) issues.emplace_back(issue.kind, issue.message);
    EXPECT_EQ(issues, (std::vector<std::pair<ImportReadinessIssueKind, std::string>>{
                          {ImportReadinessIssueKind::fileNote, "No encoding record; defaulted to windows-1252."},
                          {ImportReadinessIssueKind::fileNote,
                           "The file declares 50 cases, but its data ends after 12; the 12 complete cases were "
                           "imported."}}));
    // Reader notes that are only information stay out.
    const auto haven = StatPackageImporter{}.importSPSS(std::filesystem::path(ZENTRA_FIXTURES_DIR) /
                                                        "spss/haven_uncompressed.sav");
    EXPECT_TRUE(haven.importMetadata.issues.empty());
}

TEST(StatPackageImporter, StataFileFromHavenBecomesADataSet) {
    for (const std::string file : {"haven_v13.dta", "haven_v14.dta", "haven_v15.dta"}) {
        SCOPED_TRACE(file);
        const auto d = StatPackageImporter{}.importStata(std::filesystem::path(ZENTRA_FIXTURES_DIR) / "stata" / file);
        EXPECT_EQ(d.name, file);
        EXPECT_EQ(d.rowCount(), 4);
        EXPECT_EQ(variable(d, "group").label, "Study arm");
        EXPECT_EQ(variable(d, "group").valueLabels,
                  (std::map<std::string, std::string>{{"1", "Control"}, {"2", "Treatment"}}));
        // haven::read_dta: score = 0.1, 123456.789012345, NA, -2.5e-07
        EXPECT_EQ(d.values("score"), (std::vector<std::string>{"0.1", "123456.789012345", "", "-2.5e-07"}));
    }
}

TEST(StatPackageImporter, ErrorsAndTheirMessages) {
    testing::SavBuilder noRows;
    noRows.header(0).variable({.name = "A"}).variable({.name = "B"}).end();
    TempFile sav("empty.sav", noRows.bytes);
    auto e = errorOf([&] { StatPackageImporter{}.importSPSS(sav.path()); });
    EXPECT_EQ(e, StatPackageImportError::noDataRows(2));
    EXPECT_STREQ(e.what(), "The file has 2 variables but no data rows.");

    TempFile badSav("bad.sav", {'$', 'F', 'L', '9'});
    e = errorOf([&] { StatPackageImporter{}.importSPSS(badSav.path()); });
    EXPECT_EQ(e.kind(), StatPackageImportError::Kind::unreadableSPSS);
    EXPECT_STREQ(e.what(),
                 "This .sav file could not be read. Re-export it from SPSS as a standard system file, then import it again.");

    // The zlib-compressed layout is named, with a way out.
    testing::SavBuilder zlib;
    zlib.header(2, 100.0, "$FL3").variable({.name = "A"}).end();
    TempFile zsav("z.sav", zlib.bytes);
    e = errorOf([&] { StatPackageImporter{}.importSPSS(zsav.path()); });
    EXPECT_EQ(e.kind(), StatPackageImportError::Kind::zlibCompressedSPSS);
    EXPECT_STREQ(e.what(),
                 "This .sav file is zlib-compressed, which Veritrace Zentra does not read. In SPSS, save it again as an "
                 "uncompressed or a standard compressed .sav file (File > Save As, or SAVE OUTFILE with /COMPRESSED), "
                 "then import it again.");

    TempFile badDta("bad.dta", {'<', 's', 't', 'a', 't', 'a'});
    e = errorOf([&] { StatPackageImporter{}.importStata(badDta.path()); });
    EXPECT_EQ(e.kind(), StatPackageImportError::Kind::unreadableStata);
    EXPECT_STREQ(e.what(), "This .dta file could not be read. Veritrace Zentra reads Stata 13 and newer (releases 117, "
                           "118 and 119). Re-save it from a recent Stata, then import it again.");

    testing::DtaBuilder future;
    future.releaseText = "120";
    TempFile futureDta("future.dta", future.build());
    e = errorOf([&] { StatPackageImporter{}.importStata(futureDta.path()); });
    EXPECT_EQ(e, StatPackageImportError::unsupportedStataRelease(120));
    EXPECT_STREQ(e.what(), "Stata release 120 is not supported. Veritrace reads .dta versions 117 (Stata 13), 118 (Stata "
                           "14-15), and 119 (Stata 15-18).");

    testing::DtaBuilder noObservations;
    noObservations.vars = {{.name = "x"}, {.name = "y"}, {.name = "z"}};
    TempFile emptyDta("empty.dta", noObservations.build());
    EXPECT_EQ(errorOf([&] { StatPackageImporter{}.importStata(emptyDta.path()); }), StatPackageImportError::noDataRows(3));

    EXPECT_THROW(StatPackageImporter{}.importSPSS("/nonexistent/zentra/file.sav"), ImportFileError);
    EXPECT_STREQ(StatPackageImportError::ordoHasNoData("No data here.").what(), "No data here.");
    EXPECT_STREQ(StatPackageImportError::unreadableOrdo().what(),
                 "This .ordo file could not be read as a Veritrace Tessel Studio survey package.");
    EXPECT_STREQ(StatPackageImportError::unreadableOrdoField().what(),
                 "This .ordofield file could not be read as a Veritrace Tessel Studio field-study package.");
}

// short_data.dta is a release-118 file whose data section holds fewer rows than it declares: the
// file is damaged, not too old, and saving it from a newer Stata is not the answer.
TEST(StatPackageImporter, ADamagedDataSectionIsTheDamageSentence) {
    const auto bytes = testing::fixtureBytes("stata/short_data.dta");
    TempFile shortDta("short_data.dta", bytes);
    const auto e = errorOf([&] { StatPackageImporter{}.importStata(shortDta.path()); });
    EXPECT_EQ(e.kind(), StatPackageImportError::Kind::damagedStata);
    EXPECT_STREQ(e.what(), "This .dta file is damaged and could not be read. Save it again from Stata, then import it "
                           "again.");
}

// Each reader's guard holds its own factor of the file's size (measured peaks per file byte).
TEST(StatPackageImporter, MemoryGuardsUseTheirImportersFactors) {
    testing::SavBuilder sav;
    sav.header(0).variable({.name = "A"}).end();
    sav.f64(1).f64(2);
    TempFile savFile("two.sav", sav.bytes);
    testing::DtaBuilder dta;
    dta.vars = {{.name = "x", .type = 65526}};
    dta.cellDouble(1);
    dta.observations = 1;
    TempFile dtaFile("one.dta", dta.build());
    const StatPackageImporter importer;
    // The .sav guard adds its one variable to the file's factor.
    const std::uint64_t savNeed = spssMemoryNeed(
        sav.bytes.size(),
        spssMemoryPerFileByte(std::string_view(reinterpret_cast<const char*>(sav.bytes.data()), sav.bytes.size())), 1, 0);
    const std::uint64_t dtaNeed = dta.build().size() * kStataMemoryPerFileByte;
    EXPECT_THROW(importer.importSPSS(savFile.path(), savNeed - 1), ImportFileError);
    EXPECT_EQ(importer.importSPSS(savFile.path(), savNeed).rowCount(), 2);
    EXPECT_THROW(importer.importStata(dtaFile.path(), dtaNeed - 1), ImportFileError);
    EXPECT_EQ(importer.importStata(dtaFile.path(), dtaNeed).rowCount(), 1);
}

// Under an address-space limit the .sav and .dta guards, as the CSV one, set room aside for the
// file mapped whole and each thread past the first: a file whose need fits the room but not with
// its mapping beside it is refused by the guard, saying the limit is what is short, and the need
// it states, given as the limit, lets it in with the cells of an import without a limit.
TEST(StatPackageImporter, UnderAnAddressSpaceLimitTheRoomHoldsTheMappedFileAndTheThreads) {
    testing::SavBuilder sav;
    sav.header(0).variable({.name = "A"}).end();
    testing::DtaBuilder dta;
    dta.vars = {{.name = "x", .type = 65526}};
    constexpr int kRows = 20'000;  // 160 KB: mapped
    for (int r = 0; r < kRows; ++r) {
        sav.f64(r % 7);
        dta.cellDouble(r % 5);
    }
    dta.observations = kRows;
    TempFile savFile("many.sav", sav.bytes);
    TempFile dtaFile("many.dta", dta.build());
    const StatPackageImporter importer;
    const std::uint64_t savNeed = spssMemoryNeed(
        sav.bytes.size(),
        spssMemoryPerFileByte(std::string_view(reinterpret_cast<const char*>(sav.bytes.data()), sav.bytes.size())), 1, 0);
    const std::uint64_t dtaNeed = dta.build().size() * kStataMemoryPerFileByte;
    constexpr std::uint64_t kUsed = std::uint64_t{1} << 30;
    const struct {
        const char* name;
        std::function<ImportedDataset()> import;
        std::uint64_t need;
    } cases[] = {
        {"sav", [&] { return importer.importSPSS(savFile.path(), std::uint64_t{1} << 40); }, savNeed},
        {"dta", [&] { return importer.importStata(dtaFile.path(), std::uint64_t{1} << 40); }, dtaNeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportedDataset unlimited = c.import();
        std::string message = "(no error)";
        try {
            const testing::AddressLimitForImports limit(kUsed + c.need + 1000, kUsed);
            c.import();
        } catch (const ImportFileError& error) {
            message = error.what();
        }
        EXPECT_NE(message.find(" (its address-space limit). Raise that limit,"), std::string::npos) << message;
        // Refused before its dictionary is weighed: "at least".
        const auto stated = testing::statedFigure(message);
        ASSERT_TRUE(stated) << message;
        const testing::AddressLimitForImports raised(stated->bytes, kUsed);
        EXPECT_EQ(c.import().rowLists(), unlimited.rowLists());
    }
}

// One label set named by every variable is held once, so the guard charges its labels once; a
// file whose variables each add a set of their own makes a table per variable, and is charged
// (and refused) for all of them though it is hardly larger.
TEST(StatPackageImporter, SPSSGuardChargesValueLabelsAsTheTablesTheyMake) {
    const auto file = [](bool ownSets) {
        testing::SavBuilder sav;
        sav.header(0);
        std::vector<std::int32_t> all;
        for (int v = 1; v <= 50; ++v) {
            sav.variable({.name = "V" + std::to_string(v)});
            all.push_back(v);
        }
        std::vector<std::pair<double, std::string>> labels;
        for (int k = 0; k < 200; ++k) labels.emplace_back(k, "label" + std::to_string(k));
        sav.numericLabels(labels, all);
        if (ownSets)
            for (const std::int32_t v : all) sav.numericLabels({{-1, "own"}}, {v});
        sav.end();
        for (int v = 1; v <= 50; ++v) sav.f64(v);
        return sav.bytes;
    };
    const auto shared = file(false);
    const auto own = file(true);
    const auto counts = SPSSReader::dictionaryCounts(shared);
    EXPECT_EQ(counts.variables, 50u);
    EXPECT_EQ(counts.valueLabels, 200u);
    EXPECT_EQ(SPSSReader::dictionaryCounts(own).valueLabels, 50u * 201u);
    const std::uint64_t need = spssMemoryNeed(shared.size(), kUncompressedSPSSMemoryPerFileByte, 50, 200);
    TempFile sharedFile("shared.sav", shared);
    TempFile ownFile("own.sav", own);
    const ImportedDataset dataset = StatPackageImporter{}.importSPSS(sharedFile.path(), need);
    ASSERT_EQ(dataset.variables.size(), 50u);
    ASSERT_TRUE(dataset.variables[0].valueLabels && dataset.variables[49].valueLabels);
    EXPECT_EQ(dataset.variables[49].valueLabels->at("199"), "label199");
    EXPECT_TRUE(dataset.variables[0].valueLabels->sharesTableWith(*dataset.variables[49].valueLabels));
    for (const auto& [path, budget] : {std::pair{sharedFile.path(), need - 1}, std::pair{ownFile.path(), 2 * need}}) {
        try {
            StatPackageImporter{}.importSPSS(path, budget);
            ADD_FAILURE() << path << " imported";
        } catch (const ImportFileError& error) {
            EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge);
        }
    }
}

// A strL is copied into every cell that names it: 400 observations naming one 20,000-byte long
// string are 8 MB of cells from a 24 KB file. The guard weighs those copies before any is made.
TEST(StatPackageImporter, StataGuardWeighsLongStringsAtWhatTheyExpandTo) {
    testing::DtaBuilder dta = testing::longStringInEveryCell(400, 20'000);
    const std::vector<std::uint8_t> bytes = dta.build();
    TempFile file("notes.dta", bytes);
    EXPECT_EQ(StataReader::strlCellBytes(bytes), 400u * 20'000u);
    const std::uint64_t need = stataMemoryNeed(bytes.size(), 400u * 20'000u);
    EXPECT_GE(need, bytes.size() * kStataMemoryPerFileByte + 400u * 20'000u);
    try {
        StatPackageImporter{}.importStata(file.path(), need - 1);
        ADD_FAILURE() << "imported";
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.kind(), ImportFileError::Kind::tooLarge);
        EXPECT_NE(std::string(error.what()).find("needs about " + byteCountText(need, ByteRounding::up)), std::string::npos)
            << error.what();
    }
    const ImportedDataset dataset = StatPackageImporter{}.importStata(file.path(), need);
    EXPECT_EQ(dataset.rowCount(), 400);
    EXPECT_EQ(dataset.cell(399, 1), std::string(20'000, 'n'));
}

// An uncompressed .sav peaks at 3.0 bytes per byte of file, a bytecode-compressed one at 16.1
// (tools/measure_import_memory.sh): the guard tells them apart by the header's compression field
// (haven and PSPP files), so a large uncompressed file is not refused for the bytecode's cost.
TEST(StatPackageImporter, SPSSGuardTellsCompressedFilesFromUncompressedOnes) {
    const auto headOf = [](const std::string& name) {
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/spss/" + name, std::ios::binary);
        std::string head(76, '\0');
        in.read(head.data(), 76);
        return head;
    };
    EXPECT_EQ(spssMemoryPerFileByte(headOf("haven_uncompressed.sav")), kUncompressedSPSSMemoryPerFileByte);
    EXPECT_EQ(spssMemoryPerFileByte(headOf("pspp_uncompressed.sav")), kUncompressedSPSSMemoryPerFileByte);
    EXPECT_EQ(spssMemoryPerFileByte(headOf("haven_compressed.sav")), kSPSSMemoryPerFileByte);
    EXPECT_EQ(spssMemoryPerFileByte(headOf("pspp_compressed.sav")), kSPSSMemoryPerFileByte);
    EXPECT_EQ(spssMemoryPerFileByte("$FL2 too short"), kSPSSMemoryPerFileByte);
    EXPECT_EQ(spssMemoryPerFileByte(std::string(100, '\0')), kSPSSMemoryPerFileByte);
}

// Columns from rows of equal width.
std::vector<DatasetColumn> columnsOfRows(const std::vector<std::vector<std::string>>& rows) {
    std::vector<DatasetColumn> columns(rows.front().size());
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) columns[c].append(row[c]);
    }
    return columns;
}

TEST(StatPackageImporter, BuildLaysLabelsAndWarningsOntoRepairedHeaders) {
    const StatPackageImporter importer;
    // One column more than there are names, as a damaged dictionary could leave.
    const auto d = importer.build("set.sav", {"x", "x", "", "w", "v"},
                                  {{"x", "Shared label"}, {"w", ""}},
                                  {{"x", {{"1", "one"}}}, {"w", {}}},
                                  {{"w", "LOWEST through -1"}, {"v", "9"}},
                                  columnsOfRows({{"1", "2", "3", "4", "5", ""},
                                                 {"1", "2", "", "", "", ""},
                                                 {"1", "2", "3", "4", "5", "6"}}),
                                  3);
    EXPECT_EQ(d.headers, (std::vector<std::string>{"x", "x 2", "Column 3", "w", "v"}));
    // The renumbered second x still finds the label and value labels of its source name.
    EXPECT_EQ(d.variables[0].label, "Shared label");
    EXPECT_EQ(d.variables[1].label, "Shared label");
    EXPECT_EQ(d.variables[1].valueLabels, (std::map<std::string, std::string>{{"1", "one"}}));
    // An empty label and an empty value-label map leave the classifier's values.
    const DataVariable plainW = importer.classifier.classify("w", {"4", "", "4"});
    EXPECT_EQ(d.variables[3].label, plainW.label);
    EXPECT_EQ(d.variables[3].valueLabels, plainW.valueLabels);
    // One user-missing warning each, after the classifier's own.
    for (const std::size_t i : {3u, 4u}) {
        const auto& w = d.variables[i].warnings;
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& s) { return s.starts_with("User-defined"); }), 1);
    }
    EXPECT_EQ(d.variables[3].warnings.back(), "User-defined missing values (LOWEST through -1) were imported as missing.");
    EXPECT_EQ(d.variables[4].warnings.back(), "User-defined missing values (9) were imported as missing.");
    // Cells are stored as given; the reports describe the rows' widths.
    EXPECT_EQ(d.rowCells(1), (std::vector<std::string>{"1", "2", "", "", "", ""}));
    EXPECT_EQ(d.rowWidth(2), 6);
    ASSERT_EQ(d.importMetadata.rowSummaries.size(), 3u);
    EXPECT_EQ(d.importMetadata.rowSummaries[1].sourceRowNumber, 3);
    EXPECT_EQ(d.importMetadata.rowSummaries[1].extraFieldCount, 1);
    EXPECT_EQ(d.importMetadata.rowSummaries[2].extraFieldCount, 1);
    std::vector<ImportReadinessIssueKind> kinds;
    for (const auto& issue : d.importMetadata.issues) kinds.push_back(issue.kind);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ImportReadinessIssueKind::duplicateHeader), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ImportReadinessIssueKind::emptyHeader), 1);
}

}  // namespace
}  // namespace zentra
