// The window's wording of the settings and its help.
#include "app/WindowWords.h"

#include "convert/ConversionOptions.h"

#include <QRegularExpression>

namespace velmora {

namespace {

// Option names (with a value where one matters) and the controls that set
// them, longest first so that "--tuning clock" goes before "--tuning".
const struct {
    const char* Option;
    const char* Control;
} Controls[] = {
    {"--timing song", "Song timing"},
    {"--timing rows", "Rows timing (Advanced...)"},
    {"--timing classic", "Song timing off"},
    {"--tuning clock", "Clock tuning"},
    {"--tuning center", "Clock tuning off"},
    {"--drums gm", "GM drums"},
    {"--end-at-silence", "End at silence (Advanced...)"},
    {"--envelope-voices", "Envelope voices (Advanced...)"},
    {"--loop-markers", "Loop markers (Advanced...)"},
    {"--bend-range", "Bend range (Advanced...)"},
    {"--bend-threshold", "Bend threshold (Advanced...)"},
    {"--merge-blips", "Merge blips (Advanced...)"},
    {"--quantize", "Quantize (Advanced...)"},
    {"--sensitivity", "Sensitivity"},
    {"--faithful", "the faithful settings"},
    {"--score", "the score settings"},
    {"--program", "Instrument"},
    {"--preset", "Preset"},
    {"--center", "Center frequency"},
    {"--chords", "Arps to Chords"},
    {"--voices", "Voices (Advanced...)"},
    {"--clock", "Clock (Advanced...)"},
    {"--tempo", "Tempo"},
    {"--bends", "Pitch bends"},
    {"--a4", "A4 (Advanced...)"},
};

// Where the window words a setting its own way (a check box for a choice).
const struct {
    const char* Option;
    const char* Help;
} OwnHelp[] = {
    {"--timing", "On: the song's real speed, its row a sixteenth note on a 4/4 grid (at one tempo, or "
                 "through a tempo map with Rows timing in Advanced...). Off: every frame lasts 18.75 ms at "
                 "tempo 6, whatever the song's speed."},
    {"--tuning", "On: the equal-tempered note nearest the chip's real pitch, in the right octave on every "
                 "machine. Off: semitone bins around the center frequency."},
    {"--drums", "On: noise, chip drums and digital drums become General MIDI percussion on channel 10. "
                "Off: the noise as a pitched track of its own."},
    {"--program", "The General MIDI instrument of the chosen voice's track."},
};

QString Sentence(QString text)
{
    if (text.isEmpty())
        return text;
    text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

QString Escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

}  // namespace

QString InWindowWords(std::string_view text)
{
    QString words = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (const auto& c : Controls)
        words.replace(QLatin1String(c.Option), QLatin1String(c.Control));
    // An option added to the table later still reads as words: "--foo-bar" is "Foo bar".
    static const QRegularExpression left(QStringLiteral("--([a-z0-9]+(?:-[a-z0-9]+)*)"));
    QRegularExpressionMatch match;
    while ((match = left.match(words)).hasMatch()) {
        QString caption = match.captured(1).replace(QLatin1Char('-'), QLatin1Char(' '));
        caption[0] = caption[0].toUpper();
        words.replace(match.capturedStart(), match.capturedLength(), caption);
    }
    return words;
}

QString ControlHelp(std::string_view option)
{
    for (const auto& own : OwnHelp)
        if (option == own.Option)
            return QLatin1String(own.Help);
    const ConversionOption* found = FindConversionOption(option);
    return found ? Sentence(InWindowWords(found->Help)) : QString();
}

QString RuledOutText(std::string_view ruledOutBy)
{
    if (ruledOutBy.empty())
        return {};
    return QStringLiteral("Not used with ") + InWindowWords(ruledOutBy) + QLatin1Char('.');
}

QString HelpHtml()
{
    const auto line = [](const char* setting, std::string_view option) {
        return QStringLiteral("<p><b>%1:</b> %2</p>").arg(QLatin1String(setting), Escaped(ControlHelp(option)));
    };
    QString html = QStringLiteral("<h2><a name=\"settings\"></a>Conversion settings</h2>"
                                  "<p>What each setting does to the MIDI file:</p>"
                                  "<p><b>Conversion:</b> Classic (the conversion Velmora always made), "
                                  "Faithful or Score sets the settings below; it shows \"Custom\" once one "
                                  "is changed by hand.</p>");
    html += line("Faithful", "--faithful") + line("Score", "--score") + line("Preset", "--preset") + line("Center frequency", "--center") + line("Tempo", "--tempo") +
            line("Sensitivity", "--sensitivity") + line("Song timing", "--timing") +
            line("Clock tuning", "--tuning") + line("Pitch bends", "--bends") + line("Arps to Chords", "--chords") +
            line("GM drums", "--drums") + line("Instrument", "--program");
    html += QStringLiteral(
        "<p><b>Advanced...:</b> the timing (classic, song or rows), the clock, A4, the bend range and "
        "threshold, envelope voices, note ends, loop markers, dynamics, attack blips, quantizing and the "
        "voices written, and <i>Classic defaults</i>, the way back to the classic conversion.</p>"
        "<h2><a name=\"file\"></a>MIDI file</h2>"
        "<p><b>Beside the song</b> writes it under the song's name with \".mid\"; <b>Into folder</b> writes it "
        "into a folder of your choice (<b>Browse...</b>), for songs on a CD, a write-protected card or any "
        "other place you cannot write to.</p>"
        "<h2><a name=\"preview\"></a>Preview</h2>"
        "<p><b>Preview...</b> (Ctrl+P) shows the conversion as a piano roll: a lane for each voice the MIDI "
        "file holds, each note a bar at its pitch, louder notes darker. A line marks every C (C4 is middle "
        "C); point at a note for its name. With Song or Rows timing the time axis counts bars and beats, through the file's tempo map; otherwise "
        "choose frames or seconds under <b>Time axis</b>. The roll follows every setting you change.</p>"
        "<p><b>Play</b> (Space) plays the song and <b>Pause</b> stops it; the playhead line follows what you "
        "hear. <b>Original</b> is the song as the Atari ST's sound chip plays it, <b>MIDI</b> the "
        "conversion through a General MIDI SoundFont: switching goes on from the same place in the song, "
        "so you can compare the two. A setting changed while the MIDI side plays is heard from where you "
        "are. <b>S</b> plays only the soloed voices, <b>M</b> silences a voice; voices not heard are dimmed "
        "in the roll. <b>SoundFont...</b> chooses another SoundFont (the window remembers it).</p>"
        "<p>Keys, wherever the focus is in the preview: Space plays and pauses; the arrow keys and Page "
        "Up/Down move through the song, Home and End go to its start and end, + and - zoom; F1 opens this "
        "part of the help. Closing the preview stops the sound.</p>"
        "<p>Sound needs a sound server: on Linux PulseAudio or PipeWire (Debian packages pulseaudio, or "
        "pipewire-pulse) running in your session. The MIDI side needs a General MIDI SoundFont (Debian "
        "package fluid-soundfont-gm). Where either is missing, the preview's controls say so.</p>");
    return html;
}

}  // namespace velmora
