/*
 * Checks that an imported dataset survives conversion to JSON and back, and pins what the reader
 * tolerates and what it rejects. The tests start from one small classified dataset, then edit
 * either the dataset or its JSON before reading it again. Successful reads are compared with the
 * source or inspected field by field, while rejected input must raise the JSON library's own
 * exception type.
 */
#include "core/model/dataset_json.h"

#include "core/model/import_readiness_builder.h"
#include "core/model/variable_classifier.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zentra;
using nlohmann::json;

namespace {

ImportedDataset classifiedDataset() {
    ImportedDataset dataset;
    dataset.name = "d.csv";
    dataset.headers = {"q1", "group"};
    dataset.setRows({{"1", "A"}, {"5", "B"}, {"NA", "A"}});
    // Rows are stored line by line but the classifier takes a whole column, so each column is
    // gathered first. Indexing with row[c] needs every row to be as wide as the headers.
    for (std::size_t c = 0; c < dataset.headers.size(); ++c) {
        std::vector<std::string> column;
        for (const auto& row : dataset.rowLists()) column.push_back(row[c]);
        dataset.variables.push_back(VariableClassifier::classify(dataset.headers[c], column));
    }
    // Only the first variable gets labels; the round-trip test relies on the second having none.
    dataset.variables[0].label = "Item one";
    dataset.variables[0].valueLabels = std::map<std::string, std::string>{{"1", "Never"}, {"5", "Always"}};
    // Built last because it takes the finished dataset as input.
    dataset.importMetadata =
        ImportReadinessBuilder::metadata(ImportSourceKind::csv, std::nullopt, dataset, {}, {});
    return dataset;
}

}  // namespace

TEST(DatasetJson, RoundTripIsEqual) {
    const ImportedDataset dataset = classifiedDataset();
    const json written = dataset;
    EXPECT_EQ(written["variables"][0]["id"].get<std::string>().size(), 36u);
    // An unset optional is left out of the object altogether; a null value would still count as 1
    // here.
    EXPECT_EQ(written["variables"][1].count("label"), 0u);
    EXPECT_EQ(json::parse(written.dump()).get<ImportedDataset>(), dataset);
}

TEST(DatasetJson, VariableReadsWhatItFindsWithoutConstructionRules) {
    json variable = classifiedDataset().variables[1];
    for (const char* key : {"label", "valueLabels", "assignedConstruct", "scaleRange", "numericSummary"}) {
        variable.erase(key);
    }
    // A combination DataVariable::make would never build: an outcome included in reliability.
    variable["assignedType"] = "outcome";
    variable["includeInReliability"] = true;
    const DataVariable read = variable.get<DataVariable>();
    EXPECT_EQ(read.label, std::nullopt);
    EXPECT_EQ(read.scaleRange, std::nullopt);
    EXPECT_EQ(read.numericSummary, std::nullopt);
    EXPECT_TRUE(read.includeInReliability);

    for (const char* key : {"warnings", "id", "sampleValues", "uniqueCount", "inferredType"}) {
        // A fresh copy per pass leaves exactly one key missing, so each key is proved to be
        // required by itself.
        json missing = variable;
        missing.erase(key);
        EXPECT_THROW(missing.get<DataVariable>(), json::exception) << key;
    }
    json badId = variable;
    badId["id"] = "not-an-id";
    EXPECT_THROW(badId.get<DataVariable>(), json::exception);
    json fractionalCount = variable;
    // The library's plain integer conversion would quietly cut 1.5 down to 1, so the reader has to
    // refuse fractions itself.
    fractionalCount["missingCount"] = 1.5;
    EXPECT_THROW(fractionalCount.get<DataVariable>(), json::exception);
}

TEST(DatasetJson, AMissingReportIsRebuiltFromTheRows) {
    json document = classifiedDataset();
    document.erase("importMetadata");
    document["rows"][1] = json::array({"5"});  // one cell short
    const ImportedDataset read = document.get<ImportedDataset>();

    EXPECT_EQ(read.rowCells(1), (std::vector<std::string>{"5"})) << "rows stay as decoded";
    const ImportReadinessMetadata& report = read.importMetadata;
    // The source kind was held in the erased report and cannot be recovered from rows.
    EXPECT_EQ(report.sourceKind, ImportSourceKind::unknown);
    ASSERT_EQ(report.rowSummaries.size(), 3u);
    // Index 1 becomes 3: one for counting from 1 and one for the header line. The padded count is
    // 2 headers minus 1 cell.
    EXPECT_EQ(report.rowSummaries[1].sourceRowNumber, 3);
    EXPECT_EQ(report.rowSummaries[1].paddedFieldCount, 1);
    ASSERT_EQ(report.issues.size(), 1u);
    EXPECT_EQ(report.issues[0].kind, ImportReadinessIssueKind::rowColumnMismatch);
    EXPECT_EQ(report.issues[0].message,
              "Row 3 has 1 fewer field(s) than the header; missing cells were padded as blank.");

    json noName = classifiedDataset();
    noName.erase("name");
    EXPECT_THROW(noName.get<ImportedDataset>(), json::exception);
}

// Each variable's value labels are written in full; reading gives variables with equal labels
// one table again (a label set named by many variables stays one set), and others their own.
TEST(DatasetJson, EqualValueLabelsAreSharedAgainOnReading) {
    ImportedDataset dataset = classifiedDataset();
    dataset.headers = {"q1", "group", "q2", "q3"};
    // The variables are not classified again, so they still describe the earlier three-row
    // columns; the equality check below therefore also needs reading to keep stored values as they
    // are.
    dataset.setRows({{"1", "A", "1", "5"}, {"5", "B", "5", "1"}});
    dataset.variables.push_back(dataset.variables[0]);
    dataset.variables.push_back(dataset.variables[0]);
    dataset.variables[2].name = "q2";
    dataset.variables[3].name = "q3";
    // Same codes, one different text: sharing must depend on the labels as well as the keys.
    dataset.variables[3].valueLabels = std::map<std::string, std::string>{{"1", "Never"}, {"5", "Often"}};
    dataset.importMetadata = ImportReadinessBuilder::metadata(ImportSourceKind::csv, std::nullopt, dataset, {}, {});
    const json written = dataset;
    EXPECT_EQ(written["variables"][2]["valueLabels"], (json{{"1", "Never"}, {"5", "Always"}}));
    const auto read = json::parse(written.dump()).get<ImportedDataset>();
    EXPECT_EQ(read, dataset);
    ASSERT_TRUE(read.variables[0].valueLabels && read.variables[2].valueLabels && read.variables[3].valueLabels);
    // Equality alone cannot tell one shared table from two identical copies, hence the direct
    // check.
    EXPECT_TRUE(read.variables[0].valueLabels->sharesTableWith(*read.variables[2].valueLabels));
    EXPECT_FALSE(read.variables[0].valueLabels->sharesTableWith(*read.variables[3].valueLabels));
    EXPECT_EQ(read.variables[3].valueLabels->at("5"), "Often");
}
