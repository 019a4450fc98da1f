#include "vyx/Key.h"

#include <gtest/gtest.h>

TEST(KeyTest, textsInEveryNotation)
{
    const struct
    {
        int index;
        Key::Format format;
        Key::Table table;
        const char* text;
    } cases[] = {
        { 12, Key::Flats, Key::CircleOfFifths, "Gb" },
        { 12, Key::Default, Key::CircleOfFifths, "F#" },
        { 12, Key::Sharps, Key::CircleOfFifths, "F#" },
        { 12, Key::OpenKey, Key::CircleOfFifths, "7d" },
        { 12, Key::Camelot, Key::CircleOfFifths, "2B" },
        { 14, Key::Default, Key::CircleOfFifths, "Db" },
        { 14, Key::Sharps, Key::CircleOfFifths, "C#" },
        { 15, Key::Sharps, Key::CircleOfFifths, "A#m" },
        { 23, Key::Camelot, Key::CircleOfFifths, "7A" },
        { 19, Key::OpenKey, Key::Alphabetical, "10m" },
        // Normalized 9 is A major, 21 is A minor, 13 C sharp minor.
        { 9, Key::Default, Key::Normalized, "A" },
        { 21, Key::Default, Key::Normalized, "Am" },
        { 13, Key::Flats, Key::Normalized, "Dbm" },
        { 12, Key::NoText, Key::CircleOfFifths, "" },
        { 24, Key::Default, Key::CircleOfFifths, "" },
        { -1, Key::Default, Key::CircleOfFifths, "" },
        { -1, Key::Default, Key::Normalized, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " format " << c.format << " table " << c.table);
        EXPECT_EQ(Key::getTextualRepresentation(c.index, c.format, c.table), QString(c.text));
    }
}

TEST(KeyTest, translationsBetweenNumberings)
{
    const struct
    {
        int index;
        Key::Table from;
        Key::Table to;
        int expected;
    } cases[] = {
        { 1, Key::CircleOfFifths, Key::Normalized, 9 },
        { 9, Key::Normalized, Key::CircleOfFifths, 6 },
        { 19, Key::Normalized, Key::CircleOfFifths, 21 },
        { 21, Key::Normalized, Key::CircleOfFifths, 1 },
        { 0, Key::Normalized, Key::CircleOfFifths, 0 },
        { 12, Key::Normalized, Key::CircleOfFifths, 19 },
        { 11, Key::Normalized, Key::CircleOfFifths, 10 },
        { 23, Key::Normalized, Key::CircleOfFifths, 5 },
        { 9, Key::Normalized, Key::Alphabetical, 6 },
        { 17, Key::CircleOfFifths, Key::Alphabetical, 17 },
        { 17, Key::Alphabetical, Key::CircleOfFifths, 17 },
        { 19, Key::Alphabetical, Key::Normalized, 0 },
        { 30, Key::Alphabetical, Key::CircleOfFifths, 24 },
        { -1, Key::CircleOfFifths, Key::Normalized, -1 },
        { -1, Key::Normalized, Key::CircleOfFifths, -1 },
        { -1, Key::Alphabetical, Key::Normalized, -1 },
        { 7, Key::Normalized, Key::Normalized, 7 },
        { 7, Key::Normalized, Key::Table(9), 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " from " << c.from << " to " << c.to);
        EXPECT_EQ(Key::translateIndex(c.index, c.from, c.to), c.expected);
    }

    // Every key survives the round trip through the normalized numbering with its mode.
    for (int circle = 0; circle < 24; ++circle) {
        const int pitchClass = Key::translateIndex(circle, Key::CircleOfFifths, Key::Normalized);
        const int normalized = pitchClass + (circle % 2 == 1 ? 12 : 0);
        EXPECT_EQ(Key::translateIndex(normalized, Key::Normalized, Key::CircleOfFifths), circle);
    }
}

TEST(KeyTest, majorOrMinor)
{
    const struct
    {
        int index;
        Key::Table table;
        bool major;
    } cases[] = {
        { 12, Key::Normalized, false },
        { 11, Key::Normalized, true },
        { -1, Key::Normalized, false },
        { 23, Key::CircleOfFifths, false },
        { -1, Key::CircleOfFifths, false },
        { 22, Key::CircleOfFifths, true },
        { 0, Key::Alphabetical, true },
        { 1, Key::Alphabetical, false },
        { -1, Key::Alphabetical, false },
        { 40, Key::Alphabetical, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Key::isMajor(c.index, c.table), c.major) << c.index << " table " << c.table;
}

TEST(KeyTest, parsesKeysFromText)
{
    const struct
    {
        const char* text;
        int circle;
    } cases[] = {
        { "C major", 0 },
        { "c", 0 },
        { "A minor", 1 },
        { "Am", 1 },
        { "a min", 1 },
        { "Abm", 11 },
        { "8B", 0 },
        { "1d", 0 },
        { "1m", 1 },
        { "H", -1 },
        { "Amaj", 6 },
        { "G#m", 11 },
        { "A#", 20 },
        { "Gb", 12 },
        { "", -1 },
        { "8A", 1 },
        { "EM", 8 },
        { "Eb minor", 13 },
        { "F# Major", 12 },
        { "10m", 19 },
        { "12A", 9 },
        { "xyz", -1 },
        { "m", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Key::getCircleOfFifthsKeyIndex(c.text), c.circle) << c.text;

    EXPECT_EQ(Key::getIndex("Gm", Key::Normalized), 7);
    EXPECT_EQ(Key::getIndex("Gm", Key::CircleOfFifths), 21);
    EXPECT_EQ(Key::getIndex("Gm", Key::Alphabetical), 21);
    EXPECT_EQ(Key::getIndex("Gm"), 21);
    EXPECT_EQ(Key::getIndex("Gm", Key::Table(7)), -1);
    EXPECT_EQ(Key::getIndex("H", Key::Normalized), -1);
}

TEST(KeyTest, searchListsMatchingKeysInCircleOrder)
{
    const QVector<QString> flats = Key::getPossibleIndicesAsStrings("b", Key::Flats, Key::CircleOfFifths);
    EXPECT_EQ(flats, (QVector<QString> { "5", "7", "9", "10", "11", "12", "13", "14", "15", "16", "18", "20" }));

    const QVector<QString> normalized = Key::getPossibleIndicesAsStrings("10", Key::Camelot, Key::Normalized);
    EXPECT_EQ(normalized, (QVector<QString> { "2", "11" }));

    EXPECT_EQ(
        Key::getPossibleIndicesAsStrings(std::string("F#"), Key::Sharps), (std::vector<std::string> { "7", "12" }));
    EXPECT_TRUE(Key::getPossibleIndicesAsStrings(std::string("q"), Key::Default).empty());
}

TEST(KeyTest, neighboursAndRangeFixes)
{
    EXPECT_EQ(Key::getCompatibleIndices(0), (std::vector<int> { 1, 22, 2 }));
    EXPECT_EQ(Key::getCompatibleIndices(23), (std::vector<int> { 22, 21, 1 }));
    EXPECT_EQ(Key::getCompatibleIndices(7), (std::vector<int> { 6, 5, 9 }));
    EXPECT_EQ(Key::getCompatibleIndices(30), (std::vector<int> { 30 }));
    EXPECT_EQ(Key::getCompatibleIndices(-1), (std::vector<int> { -1 }));

    EXPECT_EQ(Key::fixKeyIndexOnOutOfRange(-2), 22);
    EXPECT_EQ(Key::fixKeyIndexOnOutOfRange(25), 1);
    EXPECT_EQ(Key::fixKeyIndexOnOutOfRange(23), 23);
    EXPECT_EQ(Key::fixKeyIndexOnOutOfRange(0), 0);
}
