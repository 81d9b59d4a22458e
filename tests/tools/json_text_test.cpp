// The layout the tools print JSON in, over nlohmann's own text: spaces go
// between items and after keys, never into a string.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <chunkreplay/tools/json_text.hpp>

namespace chunkreplay {
namespace {

TEST(JsonText, OneLineSpacesItemsAndLeavesStringsAlone) {
    struct Case {
        const char* json;
        const char* line;
    };
    // Strings hold what the layout puts spaces after, an escaped quote that
    // does not end them, and a final backslash that does not escape the quote.
    const std::vector<Case> cases{
        {R"({"edit":0,"before":[3,1],"after":[]})", R"({"edit": 0, "before": [3, 1], "after": []})"},
        {R"({"k":"x,y:z","l":[","]})", R"({"k": "x,y:z", "l": [","]})"},
        {R"({"a:b,c":{"d":"\"e,\":"}})", R"({"a:b,c": {"d": "\"e,\":"}})"},
        {R"(["a\\",1,"\\",{}])", R"(["a\\", 1, "\\", {}])"},
    };
    for (const Case& test : cases) {
        const auto value = nlohmann::ordered_json::parse(test.json);
        EXPECT_EQ(jsonLine(value), test.line) << test.json;
        EXPECT_EQ(nlohmann::ordered_json::parse(jsonLine(value)), value) << test.json;
    }
}

// A key to a line; a fraction as a key's value keeps four decimals where the
// library would print the shortest digits.
TEST(JsonText, LinesKeepFourDecimals) {
    const nlohmann::ordered_json object{{"share", 0.5}, {"none", 0.0}, {"lengths", {1, 2}}, {"end", "a, b"}};
    EXPECT_EQ(jsonLines(object),
              "{\n"
              "  \"share\": 0.5000,\n"
              "  \"none\": 0.0000,\n"
              "  \"lengths\": [1, 2],\n"
              "  \"end\": \"a, b\"\n"
              "}\n");
}

}  // namespace
}  // namespace chunkreplay
