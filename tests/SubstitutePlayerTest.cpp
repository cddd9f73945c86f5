/*
 * Checks option reading and command logging for the substitute player. The option tests pass
 * argument lists and an environment value straight in, so they depend on no real process state.
 * The logging test builds up one file in the temp directory through successive calls, so the order
 * of those calls is part of what it checks.
 */
#include "forwarder/SubstitutePlayer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace velmora::forwarder {
namespace {

using std::chrono::milliseconds;

TEST(SubstitutePlayer, ReadsItsOptions) {
    struct Case {
        std::vector<const char*> arguments;
        const char* environment;
        const char* logFile;
        milliseconds readyAfter;
    };
    // Null and empty environment values both give 300 ms. An argument beats the environment: "0"
    // against "1500" gives 0 ms, so zero counts as a set value.
    const Case cases[] = {
        {{}, nullptr, "zedraui.log", milliseconds(300)},
        {{}, "", "zedraui.log", milliseconds(300)},
        {{}, "1500", "zedraui.log", milliseconds(1500)},
        {{"--ready-after", "0"}, "1500", "zedraui.log", milliseconds(0)},
        {{"--log", "/tmp/x.log", "--ready-after", "20"}, nullptr, "/tmp/x.log", milliseconds(20)},
    };
    for (const auto& c : cases) {
        const auto options = ReadSubstitutePlayerOptions(c.arguments, c.environment);
        EXPECT_EQ(options.logFile, c.logFile);
        EXPECT_EQ(options.readyAfter, c.readyAfter);
    }
}

TEST(SubstitutePlayer, RefusesBadOptions) {
    const std::vector<std::vector<const char*>> cases = {
        {"--log"}, {"--ready-after"}, {"--ready-after", "-5"}, {"--ready-after", "3s"}, {"--verbose"},
    };
    for (const auto& arguments : cases) {
        // Streaming arguments[0] needs every list above to be non-empty.
        EXPECT_THROW(ReadSubstitutePlayerOptions(arguments, nullptr), std::invalid_argument) << arguments[0];
    }
    EXPECT_THROW(ReadSubstitutePlayerOptions({}, "soon"), std::invalid_argument);
}

TEST(SubstitutePlayer, LogsEveryCommandAsReceivedAndAcceptsOnlyGoodOnes) {
    const auto log = std::filesystem::path(testing::TempDir()) / "zedraui-log-test.log";
    // A log left by an earlier run would break the exact text comparison below.
    std::filesystem::remove(log);
    EXPECT_TRUE(LogPlayerCommand(log, "[load(\"a b.mod\")]"));
    // The refused command returns false yet must still appear in the file, between its accepted
    // neighbours.
    EXPECT_FALSE(LogPlayerCommand(log, "[stop()]"));
    EXPECT_TRUE(LogPlayerCommand(log, "[play(\"c.mod\")]"));
    std::ostringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_EQ(text.str(), "[load(\"a b.mod\")]\n[stop()]\n[play(\"c.mod\")]\n");
    // The same command was accepted above, so false here comes from the path: log is a regular
    // file by now, and nothing can be opened or created beneath it.
    EXPECT_FALSE(LogPlayerCommand(log / "no such folder" / "x.log", "[play(\"c.mod\")]"));
    std::filesystem::remove(log);
}

}  // namespace
}  // namespace velmora::forwarder
