// What the settings do, in the window's own words: the option table's help
// speaks of command-line options, the window of its controls.
#pragma once

#include <QString>

#include <string_view>

namespace velmora {

// The help of one option (by its command-line name) as the window's tooltip
// and help say it: one or two sentences, naming controls, never options.
QString ControlHelp(std::string_view option);

// "Not used with Clock tuning." for what an option's RuledOutBy says
// ("--tuning clock"); empty for nothing.
QString RuledOutText(std::string_view ruledOutBy);

// Any text of the option table with its option names ("--tuning clock",
// "--bends") replaced by the controls that set them.
QString InWindowWords(std::string_view text);

// The help, as HTML with the parts "settings", "file" and "preview" as
// anchors.
QString HelpHtml();

}  // namespace velmora
