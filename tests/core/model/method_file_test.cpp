/*
 * Checks the record of how an analysis was run: its file name, its JSON form and its equality. One
 * sample record feeds the tests, which change one part at a time, so a failure points at that
 * part. Reading is strict about the listed keys, while the result fingerprint may be absent or
 * null.
 */
#include "core/model/method_file.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zentra;
using nlohmann::json;

namespace {

MethodFile sample() {
    MethodFile method;
    method.id = *Uuid::fromText("1a2b3c4d-0000-4000-8000-00000000abcd");
    method.analysisType = "Item Analysis / Alpha";
    method.variablesUsed = {"q1", "q2"};
    method.filtersUsed = {};
    method.missingDataRule = "Listwise deletion";
    method.options = {{"ci", "0.95"}, {"model", "alpha"}};
    method.timestamp = DateTime(std::chrono::sys_days{std::chrono::year{2026} / 5 / 4} + std::chrono::hours{8});
    method.engineVersion = "Veritrace native 0.1.0";
    return method;
}

}  // namespace

TEST(MethodFile, DefaultFilename) {
    MethodFile method = sample();
    // The type is lowercased and each space or slash becomes an underscore, so " / " gives three;
    // one more joins the first eight digits of the id in upper case.
    EXPECT_EQ(method.defaultFilename(), "item_analysis___alpha_1A2B3C4D.vtmethod");
    method.analysisType = "";
    EXPECT_EQ(method.defaultFilename(), "_1A2B3C4D.vtmethod");
    method.analysisType = "\xC3\x9C" "BER Test\tA:B\\C.D";  // only space and slash are replaced
    // Lowercasing reaches beyond ASCII, Ü to ü. The literals are split because B is a hex digit
    // and would otherwise be taken into the \x escape.
    EXPECT_EQ(method.defaultFilename(), "\xC3\xBC" "ber_test\ta:b\\c.d_1A2B3C4D.vtmethod");
}

TEST(MethodFile, JsonRoundTripAndTheOptionalFingerprint) {
    MethodFile method = sample();
    json written = method;
    EXPECT_EQ(written.count("resultHash"), 0u);
    EXPECT_EQ(written["id"], "1A2B3C4D-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(written["timestamp"], "2026-05-04T08:00:00Z");
    EXPECT_EQ(written.get<MethodFile>(), method);

    written["resultHash"] = nullptr;
    EXPECT_EQ(written.get<MethodFile>().resultHash, std::nullopt);

    method.resultHash = "abc123";
    EXPECT_EQ(json(method).get<MethodFile>(), method);

    MethodFile other = sample();
    other.missingDataRule = "Pairwise";
    EXPECT_NE(other, sample()) << "same id, different content";
}

TEST(MethodFile, ReadingFailsOnMissingKeysAndBadIdentifiers) {
    const json good = sample();
    for (const char* key : {"id", "analysisType", "variablesUsed", "filtersUsed", "missingDataRule", "options",
                            "timestamp", "engineVersion"}) {
        json missing = good;
        missing.erase(key);
        EXPECT_THROW(missing.get<MethodFile>(), json::exception) << key;
    }
    json badId = good;
    badId["id"] = "1a2b3c4d";
    EXPECT_THROW(badId.get<MethodFile>(), json::exception);
    json badOption = good;
    // Option values are text, so a bare number is refused.
    badOption["options"]["ci"] = 0.95;
    EXPECT_THROW(badOption.get<MethodFile>(), json::exception);
}
