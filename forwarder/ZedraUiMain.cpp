// zedraui: a substitute for the music player, for trying zedra and testing it.
#include "forwarder/ForwarderError.h"
#include "forwarder/SubstitutePlayer.h"

#include <cstdlib>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string_view>

namespace {

constexpr std::string_view Usage =
    "usage: zedraui [--log FILE] [--ready-after MS]\n"
    "Stands in for the music player: holds its mutex, serves \"ZedraUI\"/\"system\" and\n"
    "appends each command it receives to FILE (zedraui.log in the working folder).\n"
    "It becomes ready for input after MS milliseconds ($ZEDRAUI_READY_MS, or 300)\n"
    "and runs until it is ended.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora::forwarder;
    const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
    if (!arguments.empty() && (std::string_view(arguments[0]) == "--help" ||
                               std::string_view(arguments[0]) == "-h")) {
        std::cout << Usage;
        return 0;
    }
    try {
        return RunSubstitutePlayer(ReadSubstitutePlayerOptions(arguments, std::getenv("ZEDRAUI_READY_MS")));
    } catch (const std::invalid_argument& e) {
        std::cerr << "zedraui: " << e.what() << '\n' << Usage;
        return 2;
    } catch (const EPlayerLinkError& e) {
        std::cerr << "zedraui: " << e.what() << '\n';
        return 1;
    }
}
