/*
 * Checks file name matching with tables of names, patterns and expected results. MatchPart
 * compares one part of a name, MatchesPattern a whole name with its extension, and IsInList also
 * compares the folder with that of the listed patterns. A failing row prints its name, and the
 * rest still run.
 */
#include "lha/LhaPatterns.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(LhaPatterns, MatchPart) {
    struct Case { const char* text; const char* pattern; bool match; };
    const Case cases[] = {
        {"anything", "*", true},     {"", "", true},           {"a", "", false},
        {"song", "so*", true},       {"so", "so*", true},      {"s", "so*", false},
        {"song", "s?ng", true},      {"song", "s?n", false},   {"sing", "song", false},
        {"*x", "*x", true},          {"ax", "*x", false},      // a leading "*" stands for itself
        {"song", "s?*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchPart(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(LhaPatterns, MatchesPattern) {
    struct Case { const char* name; const char* pattern; bool match; };
    // A pattern with a dot asks for a real extension: "*.*" fails on "AY_Emul", and the dot in
    // "dir.x" belongs to the folder.
    const Case cases[] = {
        {"SONG.YM", "*.ym", true},          {"song.ym", "*.YM", true},
        {"song.ymx", "*.ym", false},        {"song.ym", "so*.ym", true},
        {"song.ym", "song", true},          // no extension in the pattern: any extension
        {"AY_Emul", "*.*", false},          {"AY_Emul", "*", true},
        {"dir\\song.ym", "dir\\*.ym", true}, {"dir.x\\song", "*.x", false},
        {"\xC4RGER.YM", "\xE4rger.ym", true},  // ANSI lower case beyond A to Z
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(LhaPatterns, IsInListNeedsTheSameFolder) {
    // The second pattern has no folder, so "readme.txt" matches it and "docs\readme.txt" does not.
    const std::vector<std::string> list{"music\\*.ym", "README"};
    struct Case { const char* name; bool match; };
    const Case cases[] = {
        {"MUSIC\\a.ym", true}, {"music/a.ym", true}, {"a.ym", false},
        {"other\\a.ym", false}, {"readme.txt", true}, {"docs\\readme.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsInList(list, c.name), c.match) << c.name;
    EXPECT_FALSE(IsInList({}, "a.ym"));
}

}  // namespace
}  // namespace velmora
