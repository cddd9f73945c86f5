/*
 * Checks how ReadCommandLine sorts arguments into one verb and a list of files, under both
 * readings of a leading slash. Tables of cases go through ExpectClassified: the common table runs
 * in both modes, the other two in one mode each.
 */
#include "forwarder/ForwarderCommandLineInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::forwarder {
namespace {

struct Case {
    const char* name;
    std::vector<const char*> arguments;
    PlayerVerb verb;
    std::vector<std::string> files;
};

// Uses EXPECT for both results, so a wrong verb does not hide a wrong file list.
void ExpectClassified(const Case& c, SlashArguments slashArguments) {
    const auto info = ReadCommandLine(c.arguments, slashArguments);
    EXPECT_EQ(info.Verb(), c.verb) << c.name;
    EXPECT_EQ(info.FileList(), c.files) << c.name;
}

using enum PlayerVerb;

// Read alike whatever marks a switch on the system.
const std::vector<Case> CommonCases = {
    {"no arguments", {}, Play, {}},
    {"files only", {"a.mod", "b.mod"}, Play, {"a.mod", "b.mod"}},
    {"-l", {"-l", "a.mod", "b.mod"}, Load, {"a.mod", "b.mod"}},
    {"/L", {"/L", "a.mod"}, Load, {"a.mod"}},
    {"-LOAD", {"-LOAD", "a.mod"}, Load, {"a.mod"}},
    {"-e", {"-e", "a.mod"}, Enqueue, {"a.mod"}},
    {"/Enqueue", {"/Enqueue", "a.mod"}, Enqueue, {"a.mod"}},
    {"-p after -l", {"-l", "-p", "a.mod"}, Play, {"a.mod"}},
    {"/PLAY after -e", {"-e", "/PLAY", "a.mod"}, Play, {"a.mod"}},
    {"-c", {"-l", "-c", "a.mod"}, Play, {"a.mod"}},
    {"-continue", {"-e", "-continue", "a.mod"}, Play, {"a.mod"}},
    {"the last switch wins", {"-e", "a.mod", "-p", "b.mod"}, Play, {"a.mod", "b.mod"}},
    {"a switch at the end", {"a.mod", "-e"}, Enqueue, {"a.mod"}},
    {"unknown switches are ignored", {"-l", "-x", "--load", "-", "-help", "a.mod"}, Load, {"a.mod"}},
    {"a switch word needs its mark", {"load", "e"}, Play, {"load", "e"}},
    {"files exactly as typed",
     {"../x/a.mod", "C:\\Music\\b c.mod", "", "n\xe4me.ym", "missing.mod"},
     Play,
     {"../x/a.mod", "C:\\Music\\b c.mod", "", "n\xe4me.ym", "missing.mod"}},
};

// In the common table a leading slash appears only before known switch words such as /L, which is
// why both modes must agree.
TEST(ForwarderCommandLineInfo, ClassifiesArgumentsOnEverySystem) {
    for (const auto& c : CommonCases) {
        ExpectClassified(c, SlashArguments::AreSwitches);
        ExpectClassified(c, SlashArguments::SwitchWordsOnly);
    }
}

// Here /music/a.mod counts as an unknown switch and drops out of the files, while -l still sets
// the verb.
TEST(ForwarderCommandLineInfo, SlashMarksEverySwitchOnWindows) {
    const Case cases[] = {
        {"unknown slash switch", {"/x", "a.mod"}, Play, {"a.mod"}},
        {"a rooted name is a switch", {"-l", "/music/a.mod", "b.mod"}, Load, {"b.mod"}},
    };
    for (const auto& c : cases) ExpectClassified(c, SlashArguments::AreSwitches);
}

// A slash counts only before a known word: /e and then /LOAD set the verb, leaving Load, while /x
// and /music/a.mod stay in the list as files.
TEST(ForwarderCommandLineInfo, SlashMarksOnlySwitchWordsOnPosix) {
    const Case cases[] = {
        {"absolute names are files", {"-l", "/music/a.mod", "/x"}, Load, {"/music/a.mod", "/x"}},
        {"slash switch words still switch", {"/e", "/music/a.mod", "/LOAD"}, Load, {"/music/a.mod"}},
    };
    for (const auto& c : cases) ExpectClassified(c, SlashArguments::SwitchWordsOnly);
}

}  // namespace
}  // namespace velmora::forwarder
