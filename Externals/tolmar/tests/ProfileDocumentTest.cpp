#include <gtest/gtest.h>

#include <json/reader.h>

#include <sstream>
#include <string>

#include "tolmar/ClientSettings.h"
#include "tolmar/UserProfile.h"
#include "zkwebtools/Base64.h"

namespace {

using tolmar::UserProfile;

Json::Value ParseProfileText(const char* text)
{
    Json::Value value;
    std::istringstream stream(text);
    std::string errors;
    Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors);
    return value;
}

// Puts the client settings back after a case that changes the key.
class ProfileDocumentTest : public testing::Test {
protected:
    void TearDown() override { tolmar::SetClientSettings(tolmar::ClientSettings()); }
};

TEST_F(ProfileDocumentTest, StoredFormRoundTrips)
{
    const Json::Value document = ParseProfileText(R"({"level": 3, "_x": "y", "inventory": {"cash": 1}})");
    std::string text;
    ASSERT_EQ(UserProfile::EncodeDocument(document, text), 0);
    // Base64 of the whole zero-padded, enciphered text.
    EXPECT_EQ(zkwebtools::Base64DecodedLength(text, false) % 4, 0u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    Json::Value decoded;
    ASSERT_EQ(UserProfile::DecodeDocument(text, decoded), 0);
    EXPECT_EQ(decoded, document);

    // The key is a setting: another key cannot read the text back.
    tolmar::ClientSettings settings;
    settings.profileKey = {1, 2, 3, 4};
    tolmar::SetClientSettings(settings);
    std::string other;
    ASSERT_EQ(UserProfile::EncodeDocument(document, other), 0);
    EXPECT_NE(other, text);
    EXPECT_EQ(UserProfile::DecodeDocument(text, decoded), UserProfile::kResultNotJson);
    EXPECT_EQ(UserProfile::DecodeDocument(other, decoded), 0);
    EXPECT_EQ(decoded, document);
}

TEST_F(ProfileDocumentTest, BadDocumentsAndTexts)
{
    std::string text = "kept";
    // "{}" and a line end: too short to encipher.
    EXPECT_EQ(UserProfile::EncodeDocument(Json::Value(Json::objectValue), text), UserProfile::kResultTooShort);
    EXPECT_TRUE(text.empty());
    Json::Value document = 5;
    struct Case {
        const char* text;
        int32_t result;
    };
    const Case cases[] = {
        {"", UserProfile::kResultNotDeciphered},
        {"QUJD", UserProfile::kResultNotDeciphered},  // three bytes
        {"QUJDRA==", UserProfile::kResultNotJson},    // four bytes that decipher to noise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UserProfile::DecodeDocument(c.text, document), c.result);
        EXPECT_EQ(document, Json::Value(5));
    }
}

}  // namespace
