#include "song/YmReader.h"

#include "platform/ByteOrder.h"
#include "platform/File.h"
#include "platform/IoError.h"
#include "song/SongError.h"
#include "song/SongInfoDisplay.h"
#include "song/SongRegisters.h"
#include "song/SongSource.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {
namespace {

constexpr std::size_t YmHeaderSize = 34;
using YmHeader = std::array<std::uint8_t, YmHeaderSize>;

constexpr std::size_t MaxInfoTextLength = 50;
constexpr std::string_view NoInfoText = "No info available";
constexpr int DefaultFrameRate = 50;
constexpr std::uint32_t DefaultClockHz = 2000000;
// Texts are looked for in reads of this size, so that a file whose texts
// never end costs one pass over it, not a read call per few bytes.
constexpr std::size_t TextScanBlock = 64 * 1024;

constexpr std::array<std::string_view, 6> FormatNames = {"", "YM3!", "YM3b", "YM5!", "YM6!", "YM2!"};

constexpr std::uint32_t KindTag(std::string_view tag) {
    return std::uint32_t{static_cast<std::uint8_t>(tag[0])} << 24 |
           std::uint32_t{static_cast<std::uint8_t>(tag[1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(tag[2])} << 8 |
           std::uint32_t{static_cast<std::uint8_t>(tag[3])};
}

// Everything a load changes, held back until the whole song has been read.
struct ReadSong {
    std::uint8_t kind = 0;  // as SongRegisters::FormatKind; 0: refused
    std::unique_ptr<SongRegisters> store;
    std::array<std::string, 3> texts;  // title, author, comment as shown
};

// A loop frame the song does not have is no loop frame.
std::int32_t CheckedLoopFrame(std::uint32_t frame, std::int32_t frameCount) {
    return frame < static_cast<std::uint32_t>(frameCount) ? static_cast<std::int32_t>(frame) : -1;
}

void ReadStreams(SongSource& source, SongRegisters& store, int streamCount) {
    for (int r = 0; r < streamCount; ++r)
        source.Read(std::span(store.Registers[r].data(), static_cast<std::size_t>(store.FrameCount)));
}

// Registers stored frame by frame, 16 bytes a frame. A song cut short still
// has its first frames whole: those are the song.
void ReadFrames(SongSource& source, SongRegisters& store) {
    std::vector<std::uint8_t> frames(static_cast<std::size_t>(store.FrameCount) * RegisterCount);
    std::size_t got = 0;
    while (got < frames.size()) {
        const std::size_t n = source.ReadSome(std::span(frames).subspan(got));
        if (n == 0) break;
        got += n;
    }
    store.FrameCount = static_cast<std::int32_t>(got / RegisterCount);
    for (std::int32_t i = 0; i < store.FrameCount; ++i)
        for (int r = 0; r < RegisterCount; ++r)
            store.Registers[r][i] = frames[static_cast<std::size_t>(i) * RegisterCount + r];
}

// YM2! is laid out as YM3!; its drum triggers are not read.
void ReadYm3Body(SongSource& source, SongRegisters& store, ReadSong& song) {
    // The file holds no count: it is what the register data fills. A YM3b
    // loop frame falls into the remainder of the division.
    // A device or pipe reports no size: it holds no frames then.
    const std::uint64_t size = source.Size();
    const std::uint64_t frames = size >= 4 ? (size - 4) / 14 : 0;
    if (frames > MaxFrames) throw ESongTooLong(frames);
    store.FrameCount = static_cast<std::int32_t>(frames);
    store.ClockHz = DefaultClockHz;
    store.FrameRate = DefaultFrameRate;
    store.LoopFrame = -1;
    store.Title.clear();
    song.texts.fill(std::string(NoInfoText));
    source.Seek(4);
    ReadStreams(source, store, 14);
    if (song.kind == 2 && size >= 8) {
        // The files found store it in Intel order, unlike everything else in a YM file.
        std::array<std::uint8_t, 4> loop;
        source.Seek(size - 4);
        source.Read(loop);
        const std::uint32_t frame = std::uint32_t{loop[0]} | std::uint32_t{loop[1]} << 8 |
                                    std::uint32_t{loop[2]} << 16 | std::uint32_t{loop[3]} << 24;
        store.LoopFrame = CheckedLoopFrame(frame, store.FrameCount);
    }
}

// The three texts behind the drum samples, found in one buffered pass; each
// is kept to its first 50 bytes. `position` moves behind the third 0 byte.
std::array<std::string, 3> ReadInfoTexts(SongSource& source, std::uint64_t& position) {
    std::array<std::string, 3> texts;
    std::size_t field = 0;
    std::vector<std::uint8_t> block(TextScanBlock);
    source.Seek(position);
    for (;;) {
        const std::size_t n = source.ReadSome(block);
        if (n == 0) throw EInOutError(IoCode::ReadBeyondEnd);
        const std::uint8_t* at = block.data();
        const std::uint8_t* const end = at + n;
        while (at != end) {
            const auto* zero = static_cast<const std::uint8_t*>(std::memchr(at, 0, static_cast<std::size_t>(end - at)));
            std::string& text = texts[field];
            const std::size_t length = static_cast<std::size_t>((zero ? zero : end) - at);
            text.append(at, at + std::min(length, MaxInfoTextLength - text.size()));
            if (!zero) break;
            at = zero + 1;
            if (++field == texts.size()) {
                position += static_cast<std::uint64_t>(at - block.data());
                source.Seek(position);
                return texts;
            }
        }
        position += n;
    }
}

// The digital drums, each a length and its bytes; `position` moves behind
// them. Where the source knows its size, a sample the file does not hold
// whole is refused before anything is allocated for it.
void ReadDrumSamples(SongSource& source, int count, std::uint64_t& position, SongRegisters& store) {
    const std::uint64_t size = source.Size();
    std::uint64_t total = 0;
    store.DrumSamples.assign(static_cast<std::size_t>(count), {});
    source.Seek(position);
    for (int i = 0; i < count; ++i) {
        if (size != 0 && size - std::min(size, position) < 4) throw ESongDrumCutShort(i + 1, count);
        std::array<std::uint8_t, 4> lengthBytes;
        source.Read(lengthBytes);
        position += 4;
        const std::uint32_t length = ReadBigEndian32(lengthBytes.data());
        if (size != 0 && length > size - position) throw ESongDrumCutShort(i + 1, count, length, size - position);
        total += length;
        if (total > MaxDrumBytes) throw ESongDrumsTooLarge(total);
        auto& sample = store.DrumSamples[static_cast<std::size_t>(i)];
        sample.resize(length);
        source.Read(sample);
        position += length;
    }
}

void ReadYm56Body(SongSource& source, const YmHeader& header, SongRegisters& store, ReadSong& song) {
    const std::uint32_t frames = ReadBigEndian32(&header[12]);
    if (frames > MaxFrames) throw ESongTooLong(frames);
    store.FrameCount = static_cast<std::int32_t>(frames);

    std::uint64_t position = YmHeaderSize;
    ReadDrumSamples(source, ReadBigEndian16(&header[20]), position, store);
    const std::uint32_t attributes = ReadBigEndian32(&header[16]);
    store.DrumFormat = (attributes & 4) != 0   ? DrumSampleFormat::FourBit
                       : (attributes & 2) != 0 ? DrumSampleFormat::Signed8
                                               : DrumSampleFormat::Unsigned8;

    song.texts = ReadInfoTexts(source, position);
    store.Title = song.texts[0];
    if ((attributes & 1) != 0)
        ReadStreams(source, store, RegisterCount);
    else
        ReadFrames(source, store);

    const std::uint32_t clock = ReadBigEndian32(&header[22]);
    store.ClockHz = clock != 0 ? clock : DefaultClockHz;
    const std::uint16_t rate = ReadBigEndian16(&header[26]);
    store.FrameRate = rate != 0 ? rate : DefaultFrameRate;
    store.LoopFrame = CheckedLoopFrame(ReadBigEndian32(&header[28]), store.FrameCount);
}

// Reads the whole song into a new store; kind 0 is a kind the
// reader refuses.
ReadSong ReadWholeSong(SongSource& source, const SongRegisters& previous) {
    ReadSong song;
    YmHeader header;
    source.Read(header);
    const std::uint32_t tag = ReadBigEndian32(header.data());
    switch (tag) {
    case KindTag("YM2!"): song.kind = 5; break;
    case KindTag("YM3!"): song.kind = 1; break;
    case KindTag("YM3b"): song.kind = 2; break;
    case KindTag("YM5!"): song.kind = 3; break;
    case KindTag("YM6!"): song.kind = 4; break;
    default: return song;
    }
    // Only the registers carry over: entries past the new song's end keep
    // what the previous one left there, everything else is read afresh.
    song.store = std::make_unique<SongRegisters>();
    song.store->Registers = previous.Registers;
    if (song.kind >= 3 && song.kind <= 4)
        ReadYm56Body(source, header, *song.store, song);
    else
        ReadYm3Body(source, *song.store, song);
    song.store->FormatKind = song.kind;
    return song;
}

// The song becomes the loaded one only now that all of it was read: a
// failed load leaves the store and the display as they were.
void Commit(const ReadSong& song, SongRegisters& store, SongInfoDisplay& display) {
    if (song.kind == 0) {
        display.ShowUnsupportedType(UnsupportedTypeMessage);
        return;
    }
    store = std::move(*song.store);
    display.SetSongInfoText(SongInfoField::Title, song.texts[0]);
    display.SetSongInfoText(SongInfoField::Author, song.texts[1]);
    display.SetSongInfoText(SongInfoField::Comment, song.texts[2]);
    display.EnableSettingsControls();
    display.SetSongInfoText(SongInfoField::Format, FormatNames[song.kind]);
    display.SetSongInfoText(SongInfoField::Length, FormatPlayingTime(store.FrameCount, store.FrameRate));
}

}  // namespace

void LoadSongFile(const std::filesystem::path& fileName, SongRegisters& store,
                  SongInfoDisplay& display) {
    ReadSong song;
    {
        // Closed before the display is told: a message box may stay open long.
        File file = File::OpenRead(fileName);
        FileSongSource source(file);
        song = ReadWholeSong(source, store);
    }
    Commit(song, store, display);
}

void LoadSongBytes(std::span<const std::uint8_t> bytes, SongRegisters& store, SongInfoDisplay& display) {
    MemorySongSource source(bytes);
    LoadSongFrom(source, store, display);
}

void LoadSongFrom(SongSource& source, SongRegisters& store, SongInfoDisplay& display) {
    Commit(ReadWholeSong(source, store), store, display);
}

std::string FormatPlayingTime(std::int32_t frameCount, int frameRate) {
    if (frameRate <= 0) frameRate = DefaultFrameRate;
    const std::int32_t seconds = std::max(frameCount, 0) / frameRate;
    const std::int32_t rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

}  // namespace velmora
