/*
 * Tests the catalogue path in two layers. The table reader and the catalogue writer are first
 * called directly, with small inputs whose results and error messages are pinned exactly; the
 * built program is then run on files in a temporary folder, and its exit codes, messages and
 * output are checked. JsonCpp parses the written text again, so the writer is also held to what a
 * separate JSON reader accepts.
 */
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "Catalogue.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using iapdata::CatalogueProduct;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a parse failure
// the test therefore goes on with whatever value the reader left.
Json::Value ParseCatalogue(const std::string& text)
{
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

TEST(IapDataTableTest, ReadsCellsIntoMembers)
{
    std::vector<CatalogueProduct> products;
    std::string error;
    // The columns are deliberately not in the writer's order, so cells must be matched by header
    // name. The table also mixes CRLF and LF ends, has a blank line to skip, and quotes a cell
    // holding a comma and doubled quotes: "Big, ""shiny"" pack" reads as Big, "shiny" pack.
    const std::string table =
        "price,content_id,title,locale\r\n"
        "1.5,a,\"Big, \"\"shiny\"\" pack\",en_US@currency=USD\r\n"
        "\n"
        ",b,\"\",\n";
    ASSERT_TRUE(iapdata::ReadProductTable(table, products, error)) << error;
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[0].price, 1.5);
    EXPECT_EQ(products[0].contentId, "a");
    EXPECT_EQ(products[0].title, "Big, \"shiny\" pack");
    EXPECT_EQ(products[0].locale, "en_US@currency=USD");
    EXPECT_FALSE(products[0].description.has_value());
    // An empty cell leaves the member out; a quoted empty one is a text.
    EXPECT_FALSE(products[1].price.has_value());
    // title is an optional, so this comparison also fails when the member is absent, not just when
    // the text differs.
    EXPECT_EQ(products[1].title, "");
    EXPECT_FALSE(products[1].locale.has_value());
}

TEST(IapDataTableTest, RefusesBadTablesNamingTheLine)
{
    struct Case {
        const char* table;
        const char* message;
    };
    const Case cases[] = {
        {"", "no header line"},
        {"content_id,colour\n", "line 1: unknown column \"colour\""},
        {"content_id,content_id\n", "line 1: column \"content_id\" given twice"},
        {"content_id,price\na\n", "line 2: 1 cells for 2 columns"},
        {"content_id,price\na,cheap\n", "line 2: price \"cheap\" is not a number"},
        {"content_id,price\na,1e999\n", "line 2: price \"1e999\" is not a number"},
        {"content_id,price\n\n\"a,1\n", "line 3: unterminated quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<CatalogueProduct> products;
        std::string error;
        EXPECT_FALSE(iapdata::ReadProductTable(c.table, products, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(IapDataWriterTest, WritesOnlyTheGivenMembersInColumnOrder)
{
    CatalogueProduct full;
    full.contentId = "pack";
    full.title = "Tab\tand \"quote\" \\ \x01 \xe2\x82\xac";
    full.locale = "fr_FR@currency=EUR";
    full.currencyCode = "EUR";
    full.price = 0.1;
    CatalogueProduct bare;
    const std::string text = iapdata::WriteCatalogue({full, bare});
    // Members without a value leave no key behind: description is missing from the first product,
    // and the second, with nothing set, is written as {}. 0.1 must appear in its short form, not
    // with the digits of its nearest double.
    EXPECT_EQ(text,
              "{\n  \"products\": [\n    {\n      \"content_id\": \"pack\",\n"
              "      \"title\": \"Tab\\tand \\\"quote\\\" \\\\ \\u0001 \xe2\x82\xac\",\n"
              "      \"locale\": \"fr_FR@currency=EUR\",\n      \"currency_code\": \"EUR\",\n"
              "      \"price\": 0.1\n    },\n    {}\n  ]\n}\n");
    const Json::Value value = ParseCatalogue(text);
    EXPECT_EQ(value["products"][0]["title"].asString(), *full.title);
    EXPECT_EQ(value["products"][0]["price"].asDouble(), 0.1);
    EXPECT_EQ(iapdata::WriteCatalogue({}), "{\n  \"products\": []\n}\n");
}

TEST(IapDataProgramTest, WritesTheSameCatalogueOnEveryRun)
{
    zktest::TempFolder folder("iapdata");
    folder.Write("table.csv", "content_id,locale,price\nx,en_US@currency=USD,2\n");
    const std::string run = std::string(IAPDATA_PROGRAM) + " catalogue " + (folder / "table.csv") + " ";
    ASSERT_EQ(zktest::RunCommand(run + (folder / "one.json")).exitCode, 0);
    ASSERT_EQ(zktest::RunCommand(run + (folder / "two.json")).exitCode, 0);
    EXPECT_EQ(folder.Read("one.json"), folder.Read("two.json"));
    EXPECT_EQ(ParseCatalogue(folder.Read("one.json"))["products"][0]["price"].asInt(), 2);
    EXPECT_FALSE(folder.Has("one.json.tmp"));
}

TEST(IapDataProgramTest, MinimalWritesTheSampleCatalogue)
{
    zktest::TempFolder folder("iapdata");
    const zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string(IAPDATA_PROGRAM) + " minimal " + (folder / "data"));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    // The name is spelled out rather than taken from kCatalogueFileName, so changing that constant
    // makes this test fail.
    const std::string written = folder.Read("data/FakeIOSBillingData_V2.json");
    ASSERT_EQ(zktest::RunCommand(std::string(IAPDATA_PROGRAM) + " catalogue " + IAPDATA_INPUTS + "/products.csv " +
                                 (folder / "table.json"))
                  .exitCode,
              0);
    EXPECT_EQ(written, folder.Read("table.json"));
    const Json::Value value = ParseCatalogue(written);
    ASSERT_TRUE(value["products"].isArray());
    EXPECT_GE(value["products"].size(), 2u);
    for (const Json::Value& product : value["products"]) {
        EXPECT_TRUE(product["content_id"].isString());
        EXPECT_TRUE(product["locale"].isString());
        EXPECT_TRUE(product["price"].isNumeric());
    }
}

TEST(IapDataProgramTest, RefusesBadArgumentsAndTables)
{
    zktest::TempFolder folder("iapdata");
    folder.Write("bad.csv", "content_id,price\na,cheap\n");
    struct Case {
        std::string arguments;
        int exitCode;
        const char* message;
    };
    // Exit code 2 stands for arguments that main matches to no command, 1 for a command that was
    // recognised but failed on its files.
    const Case cases[] = {
        {"", 2, "usage: iapdata"},
        {"catalogue only-one", 2, "usage: iapdata"},
        {"catalogue " + (folder / "absent.csv") + " " + (folder / "out.json"), 1, "cannot read"},
        {"catalogue " + (folder / "bad.csv") + " " + (folder / "out.json"), 1,
         "line 2: price \"cheap\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const zktest::CommandOutcome outcome = zktest::RunCommand(std::string(IAPDATA_PROGRAM) + " " + c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        // A substring search, because the program puts its own name and the table's path before
        // the reader's message.
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
    // Both catalogue cases fail while reading or parsing the table, before WriteWhole is reached,
    // so no output file may exist.
    EXPECT_FALSE(folder.Has("out.json"));
}

}  // namespace
