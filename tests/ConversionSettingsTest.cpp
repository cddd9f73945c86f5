#include "convert/ConversionOptions.h"
#include "convert/ConversionSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

TEST(ConversionSettings, StartValues) {
    const ConversionSettings settings;
    EXPECT_EQ(settings.CenterFrequency, 493.0);
    EXPECT_EQ(settings.TicksPerFrame, 6);
    EXPECT_EQ(settings.Sensitivity, 2);
    EXPECT_EQ(settings.NoteOffset, 12);
}

TEST(ConversionSettings, Presets) {
    struct Case { std::size_t entry; const char* text; double frequency; };
    const Case cases[] = {{0, "Most common settings", 493.0}, {1, "Brannock", 460.0},
                          {2, "Tovellin", 491.5},             {3, "Marsk", 496.0},
                          {4, "Ulvedon", 496.0},              {5, "Corriban", 460.0},
                          {6, "Pelgrave", 440.0},             {7, "Istrand", 460.0},
                          {8, "Orwyn", 440.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Presets[c.entry].Text, c.text);
        EXPECT_EQ(Presets[c.entry].CenterFrequency, c.frequency) << c.text;
        ConversionSettings settings;
        FindConversionOption("--preset")->Write(settings, ChoiceIndex{c.entry});
        EXPECT_EQ(settings.CenterFrequency, c.frequency) << c.text;
    }
}

// Each row reads the type its kind names, and writing what it read gives
// the same settings back: a row whose reader and writer disagree on the
// type, or on the field, fails here rather than in the window.
TEST(ConversionOptions, EveryRowReadsAndWritesItsKindsType) {
    ConversionSettings changed = FaithfulSettings();
    changed.CenterFrequency = 451.5;
    changed.TicksPerFrame = 9;
    changed.Sensitivity = 4;
    changed.A4 = 432.5;
    changed.ClockHz = 1000000;
    changed.BendRange = 12;
    changed.Chords = true;
    changed.Drums = DrumsMode::Gm;
    changed.Programs = {1, 2, 3, 4, 5};
    changed.Voices = 0b10101;
    for (const ConversionSettings& from : {ConversionSettings{}, changed}) {
        ConversionSettings to;
        to.CenterFrequency = 340.0;
        to.Programs = {0, 0, 0, 0, 0};
        for (const ConversionOption& option : ConversionOptions()) {
            SCOPED_TRACE(option.Name);
            if (option.Kind == OptionKind::VoiceValue) {
                for (std::size_t voice = 0; voice < option.Choices.size(); ++voice) {
                    const VoiceNumber value = option.ReadVoice(from, voice);
                    EXPECT_EQ(value.Voice, voice);
                    option.Write(to, value);
                }
                continue;
            }
            const OptionValue value = option.Read(from);
            EXPECT_TRUE(HoldsKind(option, value));
            if (!option.Shortcut) option.Write(to, value);
        }
        EXPECT_EQ(ValueText(*FindConversionOption("--program"), to), ValueText(*FindConversionOption("--program"), from));
        for (const ConversionOption& option : ConversionOptions()) {
            if (option.Kind != OptionKind::VoiceValue) {
                EXPECT_EQ(option.Read(to), option.Read(from)) << option.Name;
            }
        }
    }
}

TEST(ConversionOptions, ValuesAreWrittenAsTheyAreGiven) {
    struct Case {
        const char* option;
        OptionValue value;
        const char* text;
    };
    const Case cases[] = {
        {"--faithful", true, "on"},
        {"--bends", false, "off"},
        {"--timing", ChoiceIndex{1}, "song"},
        {"--preset", ChoiceIndex{9}, ""},  // no preset stands on the frequency
        {"--preset", ChoiceIndex{2}, "Tovellin"},
        {"--center", 493.5, "493.5"},
        {"--a4", 440.0, "440.0"},
        {"--tempo", std::int64_t{20}, "20"},
        {"--clock", std::int64_t{0}, "the song's"},
        {"--clock", std::int64_t{1000000}, "1000000"},
        {"--program", VoiceNumber{4, 5}, "noise=5"},
        {"--program", VoiceNumber{5, 5}, ""},  // no such voice
        {"--voices", VoiceSet{0b01101}, "A,C,bass"},
        {"--tempo", 6.0, ""},  // not the type of its kind
    };
    for (const Case& c : cases)
        EXPECT_EQ(GivenValueText(*FindConversionOption(c.option), c.value), c.text) << c.option << " " << c.text;
    EXPECT_EQ(ValueText(*FindConversionOption("--program"), ConversionSettings{}), "A=80,B=80,C=80,bass=87,noise=120");
    EXPECT_EQ(ValueText(*FindConversionOption("--preset"), ConversionSettings{}), "Most common settings");
    EXPECT_EQ(RangeText(*FindConversionOption("--center")), "340.0 to 540.0 in steps of 0.5");
}

TEST(ConversionOptions, TheEngineNamesTheValueItRefuses) {
    struct Case {
        void (*set)(ConversionSettings&);
        const char* message;
    };
    const Case cases[] = {
        {[](ConversionSettings& s) { s.CenterFrequency = 540.5; },
         "center 540.5 is out of range: 340.0 to 540.0 in steps of 0.5"},
        {[](ConversionSettings& s) { s.CenterFrequency = 493.2; },
         "center 493.2 is out of range: 340.0 to 540.0 in steps of 0.5"},
        {[](ConversionSettings& s) { s.TicksPerFrame = 21; }, "tempo 21 is out of range: 2 to 20"},
        {[](ConversionSettings& s) { s.Sensitivity = 1; }, "sensitivity 1 is out of range: 2 to 6"},
        {[](ConversionSettings& s) { s.A4 = std::nan(""); }, "a4 not a number is out of range: 400.0 to 480.0 in steps of 0.1"},
        {[](ConversionSettings& s) { s.Tuning = static_cast<TuningMode>(2); }, "tuning 2 is none of center or clock"},
        {[](ConversionSettings& s) { s.Programs[3] = 200; },
         "program bass=200 is out of range: VOICE A, B, C, bass or noise, N 0 to 127"},
        {[](ConversionSettings& s) { s.Voices = 0x21; }, "voices: no voice, or none known"},
    };
    for (const Case& c : cases) {
        ConversionSettings settings;
        c.set(settings);
        try {
            CheckSettings(settings);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const SettingsError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace velmora
