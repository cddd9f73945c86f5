#include "forwarder/ForwardFiles.h"

#include <span>

namespace velmora::forwarder {

void ForwardFiles(const ForwarderCommandLineInfo& info, PlayerLink& link) {
    if (!link.PlayerIsRunning()) {
        if (const auto home = link.ReadPlayerHome()) link.StartPlayer(*home);
    }

    const auto& files = info.FileList();
    if (files.empty()) return;

    const auto conversation = link.ConnectToPlayer();
    if (!conversation) return;

    // The player plays one file at a time: only the first is worth sending.
    const std::size_t count = info.Verb() == PlayerVerb::Play ? 1 : files.size();
    for (const auto& file : std::span(files).first(count)) {
        if (const auto command = FormatPlayerCommand(info.Verb(), file)) {
            conversation->Execute(*command);
        }
    }
}

}  // namespace velmora::forwarder
