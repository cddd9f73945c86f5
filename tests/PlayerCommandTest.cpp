/*
 * Checks the text form of player commands, [verb("file")], in both directions: FormatPlayerCommand
 * must build it or refuse, and ParsePlayerCommand must read back the same verb and file name or
 * refuse.
 */
#include "forwarder/PlayerCommand.h"

#include <gtest/gtest.h>

namespace velmora::forwarder {
namespace {

using enum PlayerVerb;

TEST(PlayerCommand, FormatsVerbAndFileName) {
    struct Case { PlayerVerb verb; const char* file; const char* command; };
    // Backslashes are not escaped, brackets inside the quotes do not end the command, and an empty
    // file name is valid.
    const Case cases[] = {
        {Load, "C:\\Music\\a.mod", "[load(\"C:\\Music\\a.mod\")]"},
        {Play, "a.mod", "[play(\"a.mod\")]"},
        {Enqueue, "x (1)].mod", "[enqueue(\"x (1)].mod\")]"},
        {Play, "", "[play(\"\")]"},
    };
    for (const auto& c : cases) {
        const auto command = FormatPlayerCommand(c.verb, c.file);
        ASSERT_TRUE(command) << c.file;
        EXPECT_EQ(*command, c.command);
        EXPECT_EQ(ParsePlayerCommand(*command), (PlayerCommand{c.verb, c.file})) << c.command;
    }
}

TEST(PlayerCommand, RefusesFileNamesWithADoubleQuote) {
    // Sent as is, the second would reach the player as a command of its own.
    for (const char* file : {"\"", "a\".mod", "a\")][load(\"evil.mod"}) {
        EXPECT_FALSE(FormatPlayerCommand(Play, file)) << file;
    }
}

TEST(PlayerCommand, ThePlayerRefusesMalformedCommands) {
    // The whole text must be one command: a second command or even a newline after the closing
    // bracket is refused, and verbs match in lower case only.
    for (const char* text : {"", "[play(\"a.mod\")", "play(\"a.mod\")]", "[stop(\"a.mod\")]",
                             "[PLAY(\"a.mod\")]", "[play(a.mod)]", "[play(\"a\"b\")]",
                             "[play(\"a.mod\")][load(\"b.mod\")]", "[play(\"a.mod\")]\n"}) {
        EXPECT_FALSE(ParsePlayerCommand(text)) << text;
    }
}

}  // namespace
}  // namespace velmora::forwarder
