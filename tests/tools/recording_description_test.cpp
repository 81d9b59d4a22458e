// What --describe reports of a recording, on small recordings whose figures
// can be counted by hand.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <chunkreplay/recording/recording.hpp>
#include <chunkreplay/tools/recording_description.hpp>

namespace chunkreplay {

// A failed comparison shows both descriptions as the tool prints them.
void PrintTo(const RecordingDescription& description, std::ostream* out) { *out << descriptionObject(description); }

namespace {

struct Case {
    const char* name;
    const char* json;
    RecordingDescription expected;
};

// Positions count code points, as the format does; the figures count bytes
// and code points apart.
const std::vector<Case> kCases{
    {"typing, one transaction per key, an empty transaction among them",
     R"({"txns": [{"patches": [[0, 0, "a"]]}, {"patches": []}, {"patches": [[1, 0, "b"]]},
                  {"patches": [[2, 0, "c"]]}]})",
     {.transactions = 4,
      .patches = 3,
      .inserts = 3,
      .insertedBytes = 3,
      .insertedCodePoints = 3,
      .finalBytes = 3,
      .finalCodePoints = 3,
      .singleCharacterInserts = 3,
      .insertsAfterPreviousInsert = 2,
      .editsAtPreviousEnd = 2,
      .longestInsertBytes = 1,
      .longestInsertCodePoints = 1}},
    // The "c" typed after the backspace lands where the "b" began, not where
    // it ended: a new run of inserts, but it starts where the backspace
    // ended, which the corpus's figure counts.
    {"typing with a backspace",
     R"({"txns": [{"patches": [[0, 0, "a"], [1, 0, "b"], [1, 1, ""], [1, 0, "c"]]}]})",
     {.transactions = 1,
      .patches = 4,
      .inserts = 3,
      .deletes = 1,
      .insertedBytes = 3,
      .insertedCodePoints = 3,
      .deletedBytes = 1,
      .deletedCodePoints = 1,
      .finalBytes = 2,
      .finalCodePoints = 2,
      .singleCharacterInserts = 3,
      .singleCharacterDeletes = 1,
      .insertsAfterPreviousInsert = 1,
      .editsAtPreviousEnd = 2,
      .longestInsertBytes = 1,
      .longestInsertCodePoints = 1,
      .longestDeleteBytes = 1,
      .longestDeleteCodePoints = 1}},
    {"forward deletes at the start",
     R"({"txns": [{"patches": [[0, 0, "abc"], [0, 1, ""], [0, 1, ""]]}]})",
     {.transactions = 1,
      .patches = 3,
      .inserts = 1,
      .deletes = 2,
      .insertedBytes = 3,
      .insertedCodePoints = 3,
      .deletedBytes = 2,
      .deletedCodePoints = 2,
      .finalBytes = 1,
      .finalCodePoints = 1,
      .singleCharacterDeletes = 2,
      .editsAtPreviousEnd = 1,
      .longestInsertBytes = 3,
      .longestInsertCodePoints = 3,
      .longestDeleteBytes = 1,
      .longestDeleteCodePoints = 1}},
    {"a paste after typing, typing after the paste, a selection replaced",
     R"({"txns": [{"patches": [[0, 0, "hello"], [5, 0, " world, pasted"], [19, 0, "!"]]},
                  {"patches": [[0, 5, "HELLO"]]}]})",
     {.transactions = 2,
      .patches = 4,
      .inserts = 4,
      .deletes = 1,
      .insertedBytes = 25,
      .insertedCodePoints = 25,
      .deletedBytes = 5,
      .deletedCodePoints = 5,
      .finalBytes = 20,
      .finalCodePoints = 20,
      .singleCharacterInserts = 1,
      .insertsAfterPreviousInsert = 2,
      .editsAtPreviousEnd = 2,
      .longestInsertBytes = 14,
      .longestInsertCodePoints = 14,
      .longestDeleteBytes = 5,
      .longestDeleteCodePoints = 5}},
    // "h€😀" is 1 + 3 + 4 bytes; the euro sign and the emoji each go in one
    // deletion of one character, and "x" follows "é" at byte 3, leaving
    // "héx". "é" goes in where the deletion before it was.
    {"non-ASCII and astral text",
     R"({"txns": [{"patches": [[0, 0, "h€😀"], [1, 1, ""], [1, 0, "\u00e9"], [2, 1, "x"]]}]})",
     {.transactions = 1,
      .patches = 4,
      .inserts = 3,
      .deletes = 2,
      .insertedBytes = 11,
      .insertedCodePoints = 5,
      .deletedBytes = 7,
      .deletedCodePoints = 2,
      .finalBytes = 4,
      .finalCodePoints = 3,
      .singleCharacterInserts = 2,
      .singleCharacterDeletes = 2,
      .insertsAfterPreviousInsert = 1,
      .editsAtPreviousEnd = 2,
      .longestInsertBytes = 8,
      .longestInsertCodePoints = 3,
      .longestDeleteBytes = 4,
      .longestDeleteCodePoints = 1,
      .nonAsciiCharacters = 3,
      .astralCharacters = 1}},
    // "ab"; "c" appended at 2, right after "ab"; "d" prepended: "dabc"; from
    // 2 on 5 asked, "bc" removed: "da"; from -1 on 2 asked, "d" removed: "a";
    // a negative count deletes nothing and "x" goes in at 0: "xa"; an empty
    // edit past the end; 3 asked wholly past the end, none removed. No edit
    // starts at the recorded end of the one before it.
    {"edits past the end and before 0",
     R"({"txns": [{"patches": [[0, 0, "ab"], [5, 0, "c"], [-3, 0, "d"], [2, 5, ""], [-1, 2, ""],
                               [0, -1, "x"], [9, 0, ""], [7, 3, ""]]}]})",
     {.transactions = 1,
      .patches = 8,
      .inserts = 4,
      .deletes = 3,
      .insertedBytes = 5,
      .insertedCodePoints = 5,
      .deletedBytes = 3,
      .deletedCodePoints = 3,
      .finalBytes = 2,
      .finalCodePoints = 2,
      .singleCharacterInserts = 3,
      .singleCharacterDeletes = 1,
      .insertsAfterPreviousInsert = 1,
      .longestInsertBytes = 2,
      .longestInsertCodePoints = 2,
      .longestDeleteBytes = 2,
      .longestDeleteCodePoints = 2,
      .outsideDocument = 7}},
    // At the very ends: an insertion at the length and a deletion up to it
    // lie inside.
    {"edits at the ends of the document",
     R"({"txns": [{"patches": [[0, 0, "ab"], [2, 0, "c"], [1, 2, ""], [0, 1, ""], [0, 0, "z"]]}]})",
     {.transactions = 1,
      .patches = 5,
      .inserts = 3,
      .deletes = 2,
      .insertedBytes = 4,
      .insertedCodePoints = 4,
      .deletedBytes = 3,
      .deletedCodePoints = 3,
      .finalBytes = 1,
      .finalCodePoints = 1,
      .singleCharacterInserts = 2,
      .singleCharacterDeletes = 1,
      .insertsAfterPreviousInsert = 1,
      .editsAtPreviousEnd = 2,
      .longestInsertBytes = 2,
      .longestInsertCodePoints = 2,
      .longestDeleteBytes = 2,
      .longestDeleteCodePoints = 2}},
};

TEST(RecordingDescription, FiguresOfSmallRecordings) {
    for (const Case& test : kCases) {
        const Recording recording = parseRecording(test.json, "r.json");
        EXPECT_EQ(describeRecording(recording), test.expected) << test.name;
    }
}

// The object's keys in order, and shares that stay numbers when there is
// nothing to share out.
TEST(RecordingDescription, ObjectOfAnEmptyRecording) {
    EXPECT_EQ(descriptionObject(describeRecording(parseRecording(R"({"txns": []})", "r.json"))),
              "{\n"
              "  \"transactions\": 0,\n"
              "  \"patches\": 0,\n"
              "  \"inserts\": 0,\n"
              "  \"deletes\": 0,\n"
              "  \"insertedBytes\": 0,\n"
              "  \"insertedCodePoints\": 0,\n"
              "  \"deletedBytes\": 0,\n"
              "  \"deletedCodePoints\": 0,\n"
              "  \"finalBytes\": 0,\n"
              "  \"finalCodePoints\": 0,\n"
              "  \"singleCharacterInserts\": 0,\n"
              "  \"singleCharacterInsertShare\": 0.0000,\n"
              "  \"singleCharacterDeletes\": 0,\n"
              "  \"singleCharacterDeleteShare\": 0.0000,\n"
              "  \"insertsAfterPreviousInsert\": 0,\n"
              "  \"editsAtPreviousEnd\": 0,\n"
              "  \"longestInsertBytes\": 0,\n"
              "  \"longestInsertCodePoints\": 0,\n"
              "  \"longestDeleteBytes\": 0,\n"
              "  \"longestDeleteCodePoints\": 0,\n"
              "  \"nonAsciiCharacters\": 0,\n"
              "  \"astralCharacters\": 0,\n"
              "  \"outsideDocument\": 0\n"
              "}\n");
}

}  // namespace
}  // namespace chunkreplay
