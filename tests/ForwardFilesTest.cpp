/*
 * Runs ForwardFiles against a fake link to the player and compares the ordered log of calls with
 * the expected one. The arguments of each case go through ReadCommandLine first, so parsing and
 * forwarding are tested together. FakeLink and the conversation it hands out append to one vector,
 * which puts commands and the disconnect in sequence with the link's own calls.
 */
#include "forwarder/ForwardFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::forwarder {
namespace {

// Records what the run asks of the system, in order.
class FakeLink final : public PlayerLink {
public:
    // The answers the run will get; the test copies them from the case before calling
    // ForwardFiles.
    bool running = false;
    std::optional<std::string> home;
    bool reachable = true;
    std::vector<std::string> calls;

    bool PlayerIsRunning() override {
        calls.push_back("mutex");
        return running;
    }
    std::optional<std::string> ReadPlayerHome() override {
        calls.push_back("registry");
        return home;
    }
    void StartPlayer(const std::string& folder) override { calls.push_back("start " + folder); }
    std::unique_ptr<PlayerConversation> ConnectToPlayer() override {
        calls.push_back("connect");
        // The attempt is logged before this check, so an unreachable player leaves "connect" in
        // the log with no "disconnect" after it.
        if (!reachable) return nullptr;
        return std::make_unique<Conversation>(calls);
    }

private:
    class Conversation final : public PlayerConversation {
    public:
        explicit Conversation(std::vector<std::string>& calls) : calls_(calls) {}
        // Logging from the destructor shows when the run lets go of the conversation; expecting it
        // last proves that no command comes later.
        ~Conversation() override { calls_.push_back("disconnect"); }
        void Execute(std::string_view command) override { calls_.push_back(std::string(command)); }

    private:
        // Refers to the link's log, so the FakeLink must outlive the conversations it creates.
        std::vector<std::string>& calls_;
    };
};

struct Case {
    const char* name;
    bool running;
    // Empty when the registry has no player folder. The first case sets it although the player
    // runs, to show that it is not read.
    std::optional<std::string> home;
    bool reachable;
    std::vector<const char*> arguments;
    std::vector<std::string> calls;
};

TEST(ForwardFiles, FollowsTheRunSteps) {
    const Case cases[] = {
        {"running: registry not read, nothing started", true, "/opt/zedra", true, {"-e", "a.mod"},
         {"mutex", "connect", "[enqueue(\"a.mod\")]", "disconnect"}},
        {"not running: started from the registry", false, "/opt/zedra", true, {"-l", "a.mod", "b.mod"},
         {"mutex", "registry", "start /opt/zedra", "connect", "[load(\"a.mod\")]", "[load(\"b.mod\")]",
          "disconnect"}},
        {"registry missing: commands still tried", false, std::nullopt, true, {"a.mod"},
         {"mutex", "registry", "connect", "[play(\"a.mod\")]", "disconnect"}},
        {"play sends only the first file", true, std::nullopt, true, {"a.mod", "b.mod"},
         {"mutex", "connect", "[play(\"a.mod\")]", "disconnect"}},
        {"the last switch wins", true, std::nullopt, true, {"-e", "a.mod", "-p", "b.mod"},
         {"mutex", "connect", "[play(\"a.mod\")]", "disconnect"}},
        {"no arguments: started, no connection", false, "/opt/zedra", true, {},
         {"mutex", "registry", "start /opt/zedra"}},
        {"no arguments, running: nothing at all", true, std::nullopt, true, {}, {"mutex"}},
        {"unreachable: nothing sent", true, std::nullopt, false, {"-l", "a.mod"}, {"mutex", "connect"}},
        {"a quoted name is skipped, the others sent", true, std::nullopt, true,
         {"-l", "a.mod", "b\"c.mod", "d.mod"},
         {"mutex", "connect", "[load(\"a.mod\")]", "[load(\"d.mod\")]", "disconnect"}},
        {"play with a quoted first name sends nothing", true, std::nullopt, true, {"x\"y.mod", "b.mod"},
         {"mutex", "connect", "disconnect"}},
    };
    for (const auto& c : cases) {
        FakeLink link;
        link.running = c.running;
        link.home = c.home;
        link.reachable = c.reachable;
        // None of the argument lists has a leading slash, so the slash mode chosen here does not
        // affect the results.
        ForwardFiles(ReadCommandLine(c.arguments, SlashArguments::AreSwitches), link);
        EXPECT_EQ(link.calls, c.calls) << c.name;
    }
}

}  // namespace
}  // namespace velmora::forwarder
