#include "forwarder/RegistryFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace velmora::forwarder {
namespace {

constexpr const char* Key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack\\ZedraPlayer2\\Server";

std::optional<std::string> Read(const std::string& text, std::size_t maxLength = 259) {
    std::istringstream file(text);
    return ReadRegistryValue(file, Key, "DefaultHome", maxLength);
}

TEST(RegistryFile, ReadsTheValueOfTheKey) {
    struct Case { const char* name; std::string text; std::optional<std::string> value; };
    const Case cases[] = {
        {"plain",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack\\ZedraPlayer2\\Server]\nDefaultHome = /opt/zedra\n",
         "/opt/zedra"},
        {"any letter case, blanks and CR-LF",
         "\t[hkey_local_machine\\software\\holbrack\\zedraplayer2\\server] \r\n  defaulthome=/opt/my zedra \r\n",
         "/opt/my zedra"},
        {"other keys and values around it",
         "; installed by hand\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\nDefaultHome = /wrong\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack\\ZedraPlayer2\\Server]\n# comment\nVersion = 2\n"
         "DefaultHome = /opt/zedra\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Later]\nDefaultHome = /wrong too\n",
         "/opt/zedra"},
        {"the last assignment wins",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack\\ZedraPlayer2\\Server]\nDefaultHome = /a\nDefaultHome = /b\n",
         "/b"},
        {"an equals sign in the value",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack\\ZedraPlayer2\\Server]\nDefaultHome = /opt/a=b\n",
         "/opt/a=b"},
        {"empty value", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack\\ZedraPlayer2\\Server]\nDefaultHome =\n", ""},
        {"no such key", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack]\nDefaultHome = /opt/zedra\n", std::nullopt},
        {"no such value", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack\\ZedraPlayer2\\Server]\nHome = /x\n",
         std::nullopt},
        {"a value before any key", "DefaultHome = /opt/zedra\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.value) << c.name;
}

TEST(RegistryFile, AValueTooLongForTheBufferCannotBeRead) {
    const std::string head = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Holbrack\\ZedraPlayer2\\Server]\nDefaultHome = ";
    EXPECT_EQ(Read(head + std::string(259, 'x')), std::string(259, 'x'));
    EXPECT_EQ(Read(head + std::string(260, 'x')), std::nullopt);
}

}  // namespace
}  // namespace velmora::forwarder
