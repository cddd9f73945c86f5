#include "platform/IoError.h"
#include "song/SongError.h"
#include "song/SongInfoDisplay.h"
#include "song/SongSource.h"
#include "song/YmReader.h"
#include "support/RecordingDisplay.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace velmora {
namespace {

using test::PatternByte;
using test::RecordingDisplay;
using F = SongInfoField;

std::vector<std::uint8_t> Ym6(std::uint32_t frames, std::string title = "T", std::string author = "A",
                              std::string comment = "C") {
    test::Ym56File f;
    f.frameCount = frames;
    f.title = std::move(title);
    f.author = std::move(author);
    f.comment = std::move(comment);
    return f.Bytes();
}

// A store that already holds a song, to see what a load changes.
std::unique_ptr<SongRegisters> PreviousSong() {
    auto store = test::EmptyStore(7);
    store->FormatKind = 4;
    store->Title = "Previous";
    store->ClockHz = 1773400;
    store->FrameRate = 200;
    store->LoopFrame = 3;
    for (auto& stream : store->Registers) stream.fill(0xAB);
    return store;
}

TEST(YmReader, FormatPlayingTime) {
    struct Case { std::int32_t frames; int rate; const char* text; };
    const Case cases[] = {{3000, 50, "1:00"}, {2999, 50, "0:59"}, {36150, 50, "12:03"},
                          {3600, 60, "1:00"}, {0, 50, "0:00"},    {90001, 50, "30:00"},
                          {90001, 1, "1500:01"}};
    for (const auto& c : cases) EXPECT_EQ(FormatPlayingTime(c.frames, c.rate), c.text) << c.frames;
}

struct Accepted {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::int32_t frames;
    std::uint8_t kind;
    const char* title;
    const char* author;
    const char* comment;
    const char* length;
    std::uint32_t clockHz = 2000000;
    std::uint16_t frameRate = 50;
    // Unset: none for YM2!/YM3!/YM3b and songs of 0 frames, else the
    // builder's default of frame 0.
    std::optional<std::int32_t> loopFrame = std::nullopt;
};

// A YM3b file whose last four bytes hold `loop`, lowest byte first.
std::vector<std::uint8_t> Ym3b(std::uint32_t frames, std::uint32_t loop) {
    auto bytes = test::Ym3File("YM3b", frames);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(loop >> shift));
    return bytes;
}

TEST(YmReader, AcceptedFiles) {
    test::Ym56File rate0;
    rate0.frameCount = 3000;
    rate0.frameRate = 0;
    test::Ym56File rate60 = rate0;
    rate60.frameCount = 3600;
    rate60.frameRate = 60;
    test::Ym56File drums;
    drums.kind = "YM5!";
    drums.frameCount = 20;
    drums.attributes = 0x7;  // other attribute bits do not matter
    drums.sampleLengths = {10, 0, 1000};
    drums.title = "Drums";
    test::Ym56File empty = drums;
    empty.sampleLengths = {};
    empty.title = "";
    empty.frameCount = 0;
    const std::string longText(70, 'x');
    test::Ym56File cpc;
    cpc.kind = "YM5!";
    cpc.frameCount = 1200;
    cpc.clockHz = 1000000;
    cpc.frameRate = 60;
    cpc.loopFrame = 1199;
    test::Ym56File loopPastEnd = cpc;
    loopPastEnd.loopFrame = 1200;
    loopPastEnd.clockHz = 0;  // 0: the Atari's 2 MHz
    test::Ym56File frameByFrame = cpc;
    frameByFrame.attributes = 0;
    frameByFrame.sampleLengths = {3};
    frameByFrame.title = "Frames";
    test::Ym56File frameByFrame6 = frameByFrame;
    frameByFrame6.kind = "YM6!";
    frameByFrame6.attributes = 0x6;
    auto cutShort = frameByFrame.Bytes();
    cutShort.resize(cutShort.size() - 16 - 5);  // the last frame and 11 bytes of the one before

    const Accepted cases[] = {
        {"YM3! of 1404 bytes", test::Ym3File("YM3!", 100), 100, 1, "No info available",
         "No info available", "No info available", "0:02"},
        {"YM3b with loop frame", test::Ym3File("YM3b", 100, 4), 100, 2, "No info available",
         "No info available", "No info available", "0:02"},
        {"YM3! with 13 extra bytes", test::Ym3File("YM3!", 100, 13), 100, 1, "No info available",
         "No info available", "No info available", "0:02"},
        {"YM6! at rate 0 counts 50", rate0.Bytes(), 3000, 4, "", "", "", "1:00"},
        {"YM6! at 60 Hz", rate60.Bytes(), 3600, 4, "", "", "", "1:00", 2000000, 60},
        {"YM5! with three drum samples", drums.Bytes(), 20, 3, "Drums", "", "", "0:00"},
        {"YM5! of 0 frames", empty.Bytes(), 0, 3, "", "", "", "0:00"},
        {"texts cut to 50", Ym6(10, longText, longText + "y", "z"), 10, 4,
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "z", "0:00"},
        {"8-bit texts byte for byte", Ym6(5, "H\xFC" "lsbeck", "\x81", ""), 5, 4, "H\xFC" "lsbeck",
         "\x81", "", "0:00"},
        {"YM2! as YM3!", test::Ym3File("YM2!", 100), 100, 5, "No info available", "No info available",
         "No info available", "0:02"},
        {"YM3b loop frame", Ym3b(100, 99), 100, 2, "No info available", "No info available",
         "No info available", "0:02", 2000000, 50, 99},
        {"YM3b loop frame past the song", Ym3b(100, 100), 100, 2, "No info available",
         "No info available", "No info available", "0:02"},
        {"YM3b loop frame in Intel order", Ym3b(1000, 0x00000102), 1000, 2, "No info available",
         "No info available", "No info available", "0:20", 2000000, 50, 258},
        {"YM6! loop frame 0", Ym6(10), 10, 4, "T", "A", "C", "0:00", 2000000, 50, 0},
        {"YM5! at 1 MHz, 60 Hz", cpc.Bytes(), 1200, 3, "", "", "", "0:20", 1000000, 60, 1199},
        {"YM5! loop frame past the song", loopPastEnd.Bytes(), 1200, 3, "", "", "", "0:20", 2000000, 60, -1},
        {"YM5! frame by frame", frameByFrame.Bytes(), 1200, 3, "Frames", "", "", "0:20", 1000000, 60, 1199},
        {"YM6! frame by frame", frameByFrame6.Bytes(), 1200, 4, "Frames", "", "", "0:20", 1000000, 60, 1199},
        {"frame by frame, cut short: the whole frames", cutShort, 1198, 3, "Frames", "", "", "0:19",
         1000000, 60, -1},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = PreviousSong();
        RecordingDisplay display;
        LoadSongFile(dir.Write("song.ym", c.bytes), *store, display);
        EXPECT_EQ(store->FrameCount, c.frames);
        EXPECT_EQ(store->FormatKind, c.kind);
        EXPECT_EQ(store->Title, c.kind <= 2 || c.kind == 5 ? "" : c.title);
        EXPECT_TRUE(display.enabled);
        EXPECT_EQ(display.refusal, "");
        EXPECT_EQ(display.Text(F::Title), c.title);
        EXPECT_EQ(display.Text(F::Author), c.author);
        EXPECT_EQ(display.Text(F::Comment), c.comment);
        const char* const formatNames[] = {"", "YM3!", "YM3b", "YM5!", "YM6!", "YM2!"};
        EXPECT_EQ(display.Text(F::Format), formatNames[c.kind]);
        EXPECT_EQ(display.Text(F::Length), c.length);
        EXPECT_EQ(store->ClockHz, c.clockHz);
        EXPECT_EQ(store->FrameRate, c.frameRate);
        EXPECT_EQ(store->LoopFrame, c.loopFrame.value_or(c.kind == 3 || c.kind == 4 ? (c.frames > 0 ? 0 : -1) : -1));
        // The register data is found where it starts, whatever came before.
        const int streams = c.kind <= 2 || c.kind == 5 ? 14 : 16;
        for (int r = 0; r < 16; ++r) {
            if (c.frames == 0) break;
            EXPECT_EQ(store->Registers[r][0], r < streams ? PatternByte(r, 0) : 0xAB) << r;
            EXPECT_EQ(store->Registers[r][c.frames - 1], r < streams ? PatternByte(r, c.frames - 1) : 0xAB) << r;
        }
        EXPECT_EQ(store->Registers[0][c.frames], 0xAB) << "entries past the song are kept";
    }
}

// The drum samples are kept byte for byte, with the format the attribute
// bits give them; a song of another kind loaded after them has none.
TEST(YmReader, KeepsTheDigitalDrums) {
    const std::vector<std::vector<std::uint8_t>> samples = {
        {0, 1, 2, 0x80, 0xFF}, {}, std::vector<std::uint8_t>(1000, 7)};
    struct Case {
        const char* name;
        std::string kind;
        std::uint32_t attributes;
        DrumSampleFormat format;
    };
    const Case cases[] = {
        {"YM5! unsigned", "YM5!", 0x1, DrumSampleFormat::Unsigned8},
        {"YM5! signed", "YM5!", 0x3, DrumSampleFormat::Signed8},
        {"YM6! 4-bit", "YM6!", 0x5, DrumSampleFormat::FourBit},
        {"4-bit wins over signed", "YM6!", 0x7, DrumSampleFormat::FourBit},
        {"frame by frame", "YM5!", 0x2, DrumSampleFormat::Signed8},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Ym56File f;
        f.kind = c.kind;
        f.frameCount = 12;
        f.attributes = c.attributes;
        f.samples = samples;
        f.title = "Drums";
        auto store = PreviousSong();
        RecordingDisplay display;
        LoadSongFile(dir.Write("song.ym", f.Bytes()), *store, display);
        EXPECT_EQ(store->DrumSamples, samples);
        EXPECT_EQ(store->DrumFormat, c.format);
        EXPECT_EQ(store->Title, "Drums");
        EXPECT_EQ(store->Registers[15][11], PatternByte(15, 11));

        LoadSongFile(dir.Write("plain.ym", test::Ym3File("YM3!", 10)), *store, display);
        EXPECT_TRUE(store->DrumSamples.empty());
    }
}

// A source that cannot tell its size, as a pipe: the drums' total is
// refused before their bytes are asked for.
TEST(YmReader, DrumsBeyondSixteenMebibytesAreRefused) {
    class SizelessSource final : public SongSource {
    public:
        explicit SizelessSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), memory_(bytes_) {}
        std::uint64_t Size() const override { return 0; }
        void Seek(std::uint64_t position) override { memory_.Seek(position); }
        void Read(std::span<std::uint8_t> buffer) override { memory_.Read(buffer); }
        std::size_t ReadSome(std::span<std::uint8_t> buffer) override { return memory_.ReadSome(buffer); }

    private:
        std::vector<std::uint8_t> bytes_;
        MemorySongSource memory_;
    };
    test::Ym56File f;
    f.frameCount = 2;
    f.sampleLengths = {1000, 0};
    auto bytes = f.Bytes();
    // The second drum claims what, with the first, passes 16 MiB by a byte.
    const std::uint32_t claim = MaxDrumBytes - 1000 + 1;
    for (int k = 0; k < 4; ++k) bytes[34 + 4 + 1000 + k] = static_cast<std::uint8_t>(claim >> (24 - 8 * k));
    SizelessSource source(bytes);
    auto store = PreviousSong();
    RecordingDisplay display;
    try {
        LoadSongFrom(source, *store, display);
        ADD_FAILURE() << "no error";
    } catch (const ESongError& e) {
        EXPECT_STREQ(e.what(), "The digital drums claim 16777217 bytes; no song needs more than 16 MiB");
    }
    EXPECT_EQ(store->Title, "Previous");
    EXPECT_TRUE(store->DrumSamples.empty());
}

TEST(YmReader, TheStoreFillsToItsLastEntry) {
    test::TempDir dir;
    auto store = test::EmptyStore();
    RecordingDisplay display;
    LoadSongFile(dir.Write("long.ym", Ym6(MaxFrames)), *store, display);
    EXPECT_EQ(store->FrameCount, MaxFrames);
    EXPECT_EQ(store->Registers[15][MaxFrames - 1], PatternByte(15, MaxFrames - 1));
    EXPECT_EQ(display.Text(F::Length), "30:00");
}

TEST(YmReader, RefusedKindsChangeNothing) {
    std::vector<std::uint8_t> lh1(40, 0);
    const std::string lh1Head = "\x20\x00-lh1-";
    std::copy(lh1Head.begin(), lh1Head.end(), lh1.begin());
    const std::string text = "This is a plain text file, long enough to have a header.\n";
    test::Ym56File ym4;
    ym4.kind = "YM4!";
    ym4.frameCount = 10;

    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"YM4!", ym4.Bytes()},
        {"MIX1", test::Ym3File("MIX1", 10)},
        {"YMT1", test::Ym3File("YMT1", 10)},
        {"YMT2", test::Ym3File("YMT2", 10)},
        {"LHA archive packed with -lh1-", lh1},
        {"text", {text.begin(), text.end()}},
    };
    test::TempDir dir;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        auto store = PreviousSong();
        RecordingDisplay display;
        LoadSongFile(dir.Write("song.ym", bytes), *store, display);
        EXPECT_EQ(display.calls, std::vector<std::string>{"refuse"});
        EXPECT_EQ(display.refusal,
                  "This file type is not supported! Use Quorvane to convert older formats.");
        EXPECT_EQ(store->FrameCount, 7);
        EXPECT_EQ(store->FormatKind, 4);
        EXPECT_EQ(store->Title, "Previous");
        EXPECT_EQ(store->Registers[0][0], 0xAB);
    }
}

// A load is all or nothing: whatever fails, and wherever, the store and
// the display keep the previous song.
struct Failure {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;  // none: the file is missing
    const char* message;
};

TEST(YmReader, FailuresChangeNothing) {
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t dropped) {
        bytes.resize(bytes.size() - dropped);
        return bytes;
    };
    auto withDrums = [] {
        test::Ym56File f;
        f.frameCount = 10;
        f.sampleLengths = {100, 100};
        return f.Bytes();
    };
    auto claimTooMany = [](std::uint32_t frames) {
        auto bytes = Ym6(2);
        bytes[12] = static_cast<std::uint8_t>(frames >> 24);
        bytes[13] = static_cast<std::uint8_t>(frames >> 16);
        bytes[14] = static_cast<std::uint8_t>(frames >> 8);
        bytes[15] = static_cast<std::uint8_t>(frames);
        return bytes;
    };
    const Failure cases[] = {
        {"missing file", nullptr, "File not found"},
        {"shorter than the header", [] { return std::vector<std::uint8_t>(33, 'Y'); },
         "Read beyond end of file"},
        {"YM3! of two frames", [] { return test::Ym3File("YM3!", 2); }, "Read beyond end of file"},
        {"YM3b of one frame", [] { return test::Ym3File("YM3b", 1, 4); }, "Read beyond end of file"},
        {"ends inside the drum samples", [&] { return cut(withDrums(), 10 * 16 + 3 + 50); },
         "Digital drum 2 of 2 is cut short: it claims 100 bytes, the file holds 50 more"},
        {"ends inside a drum's length", [&] { return cut(withDrums(), 10 * 16 + 3 + 100 + 2); },
         "Digital drum 2 of 2 is cut short: the file ends inside its length"},
        {"a drum longer than the file", [&] {
             auto bytes = withDrums();
             bytes[34] = 0x7F;  // the first drum claims 2 GiB
             return bytes;
         }, "Digital drum 1 of 2 is cut short: it claims 2130706532 bytes, the file holds 367 more"},
        {"ends inside the title", [&] { return cut(Ym6(10, "Title", "", ""), 10 * 16 + 2 + 2); },
         "Read beyond end of file"},
        {"ends inside the comment", [&] { return cut(Ym6(10, "T", "A", "Comment"), 10 * 16 + 2); },
         "Read beyond end of file"},
        {"ends inside the register data", [&] { return cut(Ym6(10), 16 * 10 - 35); },
         "Read beyond end of file"},
        {"texts that never end", [&] {
             auto bytes = Ym6(0, "T", "A", "C");
             bytes.resize(bytes.size() - 1);  // the comment's 0 byte
             bytes.insert(bytes.end(), 200000, 'x');
             return bytes;
         }, "Read beyond end of file"},
        {"more frames than the store holds",
         [&] { return claimTooMany(MaxFrames + 1); },
         "Song too long: 90002 frames, at most 90001 are supported"},
        {"a frame count beyond 31 bits", [&] { return claimTooMany(0xFFFFFFF0u); },
         "Song too long: 4294967280 frames, at most 90001 are supported"},
        {"YM3! whose size implies too many frames",
         [] { return test::Ym3File("YM3!", MaxFrames + 1); },
         "Song too long: 90002 frames, at most 90001 are supported"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = PreviousSong();
        RecordingDisplay display;
        const auto file = c.bytes ? dir.Write("song.ym", c.bytes()) : dir.Path() / "missing.ym";
        try {
            LoadSongFile(file, *store, display);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(store->FrameCount, 7);
        EXPECT_EQ(store->FormatKind, 4);
        EXPECT_EQ(store->Title, "Previous");
        EXPECT_EQ(store->ClockHz, 1773400u);
        EXPECT_EQ(store->FrameRate, 200);
        EXPECT_EQ(store->LoopFrame, 3);
        for (const auto& stream : store->Registers)
            EXPECT_EQ(std::count(stream.begin(), stream.end(), 0xAB), MaxFrames);
        EXPECT_EQ(display.calls, std::vector<std::string>{});
    }
}

// The texts are looked for in blocks of 64 KiB; texts and their ends that
// straddle a block's end are found whole.
TEST(YmReader, TextsAcrossTheReadBlocks) {
    test::TempDir dir;
    for (const std::size_t titleLength : {65533u, 65534u, 65535u, 65546u}) {
        SCOPED_TRACE(titleLength);
        test::Ym56File f;
        f.frameCount = 20;
        f.title = std::string(titleLength, 't');
        f.author = "Au";
        f.comment = std::string(60, 'c');
        auto store = test::EmptyStore();
        RecordingDisplay display;
        LoadSongFile(dir.Write("song.ym", f.Bytes()), *store, display);
        EXPECT_EQ(display.Text(F::Title), std::string(50, 't'));
        EXPECT_EQ(display.Text(F::Author), "Au");
        EXPECT_EQ(display.Text(F::Comment), std::string(50, 'c'));
        EXPECT_EQ(store->Registers[0][0], PatternByte(0, 0));
        EXPECT_EQ(store->Registers[15][19], PatternByte(15, 19));
    }
}

// Counts the reads a load makes.
class CountingSource final : public SongSource {
public:
    explicit CountingSource(std::span<const std::uint8_t> bytes) : inner_(bytes) {}
    std::uint64_t Size() const override { return inner_.Size(); }
    void Seek(std::uint64_t position) override { inner_.Seek(position); }
    void Read(std::span<std::uint8_t> buffer) override {
        ++reads;
        inner_.Read(buffer);
    }
    std::size_t ReadSome(std::span<std::uint8_t> buffer) override {
        ++reads;
        return inner_.ReadSome(buffer);
    }
    int reads = 0;

private:
    MemorySongSource inner_;
};

// A text with no 0 byte runs to the end of the file: found out in a few
// large reads, not in one read per few bytes.
TEST(YmReader, TextsWithoutEndCostFewReads) {
    auto bytes = Ym6(10, "T", "A", "C");
    bytes.resize(34 + 2);  // the header and "T\0"
    bytes.insert(bytes.end(), 10 * 1024 * 1024, 'x');
    auto store = PreviousSong();
    RecordingDisplay display;
    CountingSource source(bytes);
    EXPECT_THROW(LoadSongFrom(source, *store, display), EInOutError);
    EXPECT_LE(source.reads, 10 * 1024 * 1024 / 65536 + 4);
    EXPECT_EQ(store->Title, "Previous");
}

TEST(YmReader, Ym3AfterYm6KeepsStreams14And15AndClearsTheTitle) {
    test::TempDir dir;
    auto store = test::EmptyStore();
    RecordingDisplay display;
    LoadSongFile(dir.Write("a.ym", Ym6(200, "Six")), *store, display);
    LoadSongFile(dir.Write("b.ym", test::Ym3File("YM3!", 100)), *store, display);
    EXPECT_EQ(store->FrameCount, 100);
    EXPECT_EQ(store->Title, "");
    EXPECT_EQ(store->Registers[14][5], PatternByte(14, 5));
    EXPECT_EQ(store->Registers[0][150], PatternByte(0, 150)) << "the longer song's rest stays";
}

}  // namespace
}  // namespace velmora
