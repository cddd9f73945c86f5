/*
 * Loads songs through LoadChosenSongFile, packed in an LHA archive or plain, and checks the store,
 * the display and the temporary folder afterwards. The fixture points TMPDIR at an empty folder
 * before each test, and Repacked rebuilds the sample archive's entry with chosen properties
 * changed, so that a test can damage just one thing. Failures arrive in two ways: a file of an
 * unsupported kind is refused through the display, while damaged or missing files throw. In both,
 * the song already in the store has to stay as it was.
 */
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "lha/LhaArchive.h"
#include "lha/LhaErrors.h"
#include "lha/LhaHeaderReader.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "platform/IoError.h"
#include "platform/Stream.h"
#include "song/PackedSongLoader.h"
#include "song/SongError.h"
#include "song/SongRegisters.h"
#include "song/YmReader.h"
#include "support/LhaArchiveBuilder.h"
#include "support/RecordingDisplay.h"
#include "support/SongBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const fs::path PackedSong = VELMORA_TEST_DATA_DIR "/lha/song_lh5.lzh";
const fs::path PlainSong = VELMORA_TEST_DATA_DIR "/../../examples/velmora-theme.ym";

// Every load here runs with its own temporary folder, so that what a load
// leaves behind shows.
class PackedSongLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        // Copied into a string because the pointer from getenv may no longer be valid after
        // setenv. An empty optional means that TMPDIR was not set, which differs from set to an
        // empty value.
        oldTmpDir_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", tmp.Path().c_str(), 1);
    }
    // The environment belongs to the whole process, so without this later tests would inherit a
    // TMPDIR naming this test's folder.
    void TearDown() override {
        if (oldTmpDir_) ::setenv("TMPDIR", oldTmpDir_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    bool TmpIsEmpty() const { return fs::is_empty(tmp.Path()); }

    // The fixture's -lh5- entry again, under other names and values.
    Bytes Repacked(const std::function<void(test::LhaEntrySpec&)>& change) const {
        // The entry is found by listing the archive from memory; DataPosition and CompressedSize
        // then cut out its packed bytes, which are reused without unpacking. at(0) throws if the
        // listing is empty.
        const Bytes archive = test::ReadAll(PackedSong);
        MemoryStream stream(archive);
        TLhaFileList list;
        ListStream(stream, list);
        const TLhaFileInfo& info = list.at(0).Info;
        test::LhaEntrySpec e;
        e.method = "-lh5-";
        e.name = list[0].Name;
        e.data.assign(archive.begin() + info.DataPosition, archive.begin() + info.DataPosition + info.CompressedSize);
        e.originalSize = info.OriginalSize;
        e.crc = info.CRC;
        // Runs last so that it can override the values copied above; a size or CRC changed here no
        // longer matches the packed data.
        change(e);
        return test::BuildLhaEntry(e);
    }

    // tmp is the folder TMPDIR names, and loads have to leave it as it was; input archives go into
    // files, so that they do not count in TmpIsEmpty.
    test::TempDir tmp;
    test::TempDir files;
    TLhaArchive archive;
    std::unique_ptr<SongRegisters> store = test::EmptyStore();
    test::RecordingDisplay display;

private:
    std::optional<std::string> oldTmpDir_;
};

TEST_F(PackedSongLoaderTest, PackedSongLoadsLikeThePlainOne) {
    ASSERT_TRUE(IsPackedSongFile(PackedSong));
    LoadChosenSongFile(PackedSong, archive, *store, display);
    EXPECT_TRUE(TmpIsEmpty());
    const auto plainStore = test::EmptyStore();
    test::RecordingDisplay plainDisplay;
    ASSERT_FALSE(IsPackedSongFile(PlainSong));
    LoadChosenSongFile(PlainSong, archive, *plainStore, plainDisplay);
    EXPECT_TRUE(display.enabled);
    EXPECT_EQ(display.texts, plainDisplay.texts);
    EXPECT_EQ(store->FrameCount, plainStore->FrameCount);
    EXPECT_EQ(store->Title, plainStore->Title);
    EXPECT_TRUE(store->Registers == plainStore->Registers);
}

TEST_F(PackedSongLoaderTest, OnlyTheFirstEntryIsLoaded) {
    Bytes archive2 = Repacked([](test::LhaEntrySpec&) {});
    // The second entry is plain text, so a loader that picked it instead would have no song to
    // show.
    const Bytes second = test::BuildLhaArchive({test::MakeEntry("NOTES.TXT", test::ToBytes("not a song"))});
    archive2.insert(archive2.end(), second.begin(), second.end());
    LoadChosenSongFile(files.Write("two.lzh", archive2), archive, *store, display);
    EXPECT_TRUE(display.enabled);
    EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(PackedSongLoaderTest, OtherMethodsFirstAreNoPackedSongs) {
    for (const char* method : {"-lh0-", "-lh1-", "-rle-"}) {
        const auto file = files.Write("other.lzh", test::BuildLhaArchive({test::MakeEntry("THEME.YM", test::ReadAll(PlainSong), method)}));
        EXPECT_FALSE(IsPackedSongFile(file)) << method;
        test::RecordingDisplay refused;
        LoadChosenSongFile(file, archive, *store, refused);
        // A refusal is not an exception: the display gets this single call, and neither texts nor
        // enabled controls come before or after it.
        EXPECT_EQ(refused.calls, std::vector<std::string>{"refuse"}) << method;
    }
    EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(PackedSongLoaderTest, Failures) {
    struct Case { const char* name; Bytes bytes; std::string message; };
    // The addition is done in int and cast back, so a CRC of 0xFFFF would wrap to 0 and still
    // differ from the right one.
    const Bytes badCrc = Repacked([](test::LhaEntrySpec& e) { e.crc = static_cast<std::uint16_t>(*e.crc + 1); });
    const Bytes badTable = Repacked([](test::LhaEntrySpec& e) { std::fill(e.data.begin(), e.data.begin() + 8, 0xFF); });
    const Bytes encrypted = Repacked([](test::LhaEntrySpec& e) { e.levelByte = 0x80; });
    const Bytes cutShort = Repacked([](test::LhaEntrySpec& e) { e.data.resize(e.data.size() / 2); });
    const Bytes claimsMore = Repacked([](test::LhaEntrySpec& e) { *e.originalSize += 1; });
    const Bytes claimsLess = Repacked([](test::LhaEntrySpec& e) { *e.originalSize -= 1; });
    // Just above the bound; 2 GB claimed by a few bytes; and a claim past 31 bits.
    const Bytes above16MiB = Repacked([](test::LhaEntrySpec& e) { e.originalSize = 16 * 1024 * 1024 + 1; });
    // Only 40 packed bytes remain, yet the expected message is about the size, so the claim has to
    // be checked before expansion reports missing data.
    const Bytes claims2GB = Repacked([](test::LhaEntrySpec& e) {
        e.originalSize = 0x7FFFFFFF;
        e.crc = 0;
        e.data.resize(40);
    });
    // The size field is signed: 0xC0000000 is stored as -1073741824, which a signed comparison
    // with 16 MiB would let through. The expected message gives the unsigned value, 3221225472.
    const Bytes claims3GB = Repacked([](test::LhaEntrySpec& e) { e.originalSize = static_cast<std::int32_t>(0xC0000000u); });
    const Case cases[] = {
        {"five bytes", test::ToBytes("xx-lh"), "Read beyond end of file"},
        {"no entry listed", test::ToBytes("xx-lh5-\0\0\0\0\0\0\0\0"), "List index out of bounds"},
        {"bad CRC", badCrc, "Bad CRC during expansion -- data may be invalid"},
        {"bad table", badTable, "Bad decode table in archive!"},
        {"encrypted", encrypted, "File is encrypted -- password required"},
        {"packed data cut short", cutShort,
         "Unexpected end of packed data during expansion -- archive may be truncated"},
        // The decoder wants one more code than the data hold.
        {"claims a byte more", claimsMore,
         "Unexpected end of packed data during expansion -- archive may be truncated"},
        // It stops a byte early: the CRC is of other bytes.
        {"claims a byte less", claimsLess, "Bad CRC during expansion -- data may be invalid"},
        {"claims 16 MiB and a byte", above16MiB,
         "The song THEME.YM in the archive claims 16777217 bytes; no song needs more than 16 MiB"},
        {"claims 2 GB", claims2GB,
         "The song THEME.YM in the archive claims 2147483647 bytes; no song needs more than 16 MiB"},
        {"claims 3 GB", claims3GB,
         "The song THEME.YM in the archive claims 3221225472 bytes; no song needs more than 16 MiB"},
    };
    for (const auto& c : cases) {
        // A marker set anew for each case; a load that stored its frame count before failing would
        // overwrite it.
        store->FrameCount = 1234;
        try {
            // Packed songs carry the name song.ym here: the kind is decided by the bytes, not by
            // the extension.
            LoadChosenSongFile(files.Write("song.ym", c.bytes), archive, *store, display);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(store->FrameCount, 1234) << c.name;
        EXPECT_TRUE(TmpIsEmpty()) << c.name << ": the expanded file was left behind";
    }
    EXPECT_THROW(IsPackedSongFile(files.Path() / "missing.ym"), EInOutError);
}

// A load is all or nothing: after any failed load, Convert writes the
// previous song's MIDI file byte for byte.
TEST_F(PackedSongLoaderTest, FailedLoadsKeepTheSongAndItsMidiFile) {
    const auto convert = [&] {
        MemorySink sink;
        MidiWriter writer;
        ConvertSong(*store, ConversionSettings{}, writer, sink);
        return sink.Bytes();
    };
    LoadChosenSongFile(PlainSong, archive, *store, display);
    const Bytes before = convert();
    const auto texts = display.texts;

    test::Ym56File other;
    other.frameCount = 3000;
    other.title = "Another song";
    Bytes otherCut = other.Bytes();
    // YM5 and YM6 files hold 16 register bytes a frame, 48000 for 3000 frames. Cutting 24000
    // leaves the header and title whole, so a loader that stored fields as it read them would
    // already have replaced the old title.
    otherCut.resize(otherCut.size() - 3000 * 8);
    const std::pair<const char*, fs::path> failures[] = {
        {"another song, cut short", files.Write("cut.ym", otherCut)},
        {"a kind refused", files.Write("text.ym", test::ToBytes("plain text, long enough for a header......"))},
        {"a missing file", files.Path() / "missing.ym"},
        {"a packed song, cut short", files.Write("cut.lzh", Repacked([](test::LhaEntrySpec& e) { e.data.resize(100); }))},
        {"a packed song claiming 2 GB", files.Write("huge.lzh", Repacked([](test::LhaEntrySpec& e) { e.originalSize = 0x7FFFFFFF; }))},
    };
    for (const auto& [name, file] : failures) {
        const std::size_t calls = display.calls.size();
        // Damaged files throw while a refused kind returns normally, so both outcomes pass here;
        // what counts is the state afterwards.
        try {
            LoadChosenSongFile(file, archive, *store, display);
        } catch (const std::exception&) {
        }
        // At most the refusal was shown.
        EXPECT_LE(display.calls.size(), calls + 1) << name;
        EXPECT_EQ(display.texts, texts) << name;
        EXPECT_EQ(convert(), before) << name;
    }
}

// Nothing is written, so the entry's name names no file: in a folder, or
// reaching out of it, the song loads all the same.
TEST_F(PackedSongLoaderTest, EntryNamesNameNoFile) {
    for (const char* name : {"songs\\THEME.YM", "..\\..\\THEME.YM", "/etc/THEME.YM"}) {
        test::RecordingDisplay shown;
        LoadChosenSongFile(files.Write("named.lzh", Repacked([&](test::LhaEntrySpec& e) { e.name = name; })),
                           archive, *store, shown);
        EXPECT_TRUE(shown.enabled) << name;
    }
    EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(PackedSongLoaderTest, ReadOnlyEntriesLoadAgainAndAgain) {
    // 0x21 is the DOS read-only bit 0x01 with the archive bit 0x20. Loading twice shows that the
    // first load leaves nothing read-only in the way of the second.
    const auto file = files.Write("ro.lzh", Repacked([](test::LhaEntrySpec& e) { e.attributes = 0x21; }));
    for (int load = 0; load < 2; ++load) {
        test::RecordingDisplay shown;
        LoadChosenSongFile(file, archive, *store, shown);
        EXPECT_TRUE(shown.enabled) << load;
        EXPECT_TRUE(TmpIsEmpty()) << load;
    }
}

// Another user may plant a link of the entry's name in the shared
// temporary folder; the load must neither follow it nor remove it.
TEST_F(PackedSongLoaderTest, PlantedLinksAreLeftAlone) {
    const auto victim = files.Write("victim.txt", test::ToBytes("keep me"));
    // The link carries the name of the fixture's entry, so a load that wrote the song under that
    // name would overwrite victim.txt through it.
    fs::create_symlink(victim, tmp.Path() / "THEME.YM");
    LoadChosenSongFile(PackedSong, archive, *store, display);
    EXPECT_TRUE(display.enabled);
    EXPECT_EQ(test::ReadAll(victim), test::ToBytes("keep me"));
    EXPECT_TRUE(fs::is_symlink(tmp.Path() / "THEME.YM"));
}

}  // namespace
}  // namespace velmora
