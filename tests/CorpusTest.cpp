// Real songs from public collections: each plain one loads and converts,
// or is refused with the right message.
#include "convert/ConversionSettings.h"
#include "engine/ConvertCommand.h"
#include "lha/LhaArchive.h"
#include "midi/MemorySink.h"
#include "midi/MidiWriter.h"
#include "song/PackedSongLoader.h"
#include "song/SongRegisters.h"
#include "support/MidiEvents.h"
#include "support/RecordingDisplay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Damaged archives fail with the archive component's own messages.
const std::map<std::string, std::string> ArchiveFailures = {
    {"bad_lha_hdr_wb4.ym", "Bad checksum in LHARC archive header: 56"},
    {"trunc_lha_frenetic.ym", "Unexpected end of packed data during expansion -- archive may be truncated"},
};

struct Row {
    std::map<std::string, std::string> fields;
    const std::string& operator[](const std::string& key) const { return fields.at(key); }
};

std::vector<Row> Manifest(const fs::path& dir) {
    std::ifstream in(dir / "MANIFEST.tsv");
    std::string line;
    std::vector<std::string> header;
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
        if (header.empty()) {
            header = cells;
            continue;
        }
        Row row;
        for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row.fields[header[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

TEST(Corpus, RealSongsLoadAndConvert) {
    const fs::path dir = VELMORA_CORPUS_DIR;
    if (!fs::exists(dir / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << dir;
    const auto store = std::make_unique<SongRegisters>();
    TLhaArchive archive;
    MidiWriter writer;
    int converted = 0;
    for (const Row& row : Manifest(dir)) {
        SCOPED_TRACE(row["file"]);
        const std::string& kind = row["inner_format"];
        const bool readable = kind == "YM2!" || kind == "YM3!" || kind == "YM3b" || kind == "YM5!" || kind == "YM6!";
        test::RecordingDisplay display;
        try {
            LoadChosenSongFile(dir / row["file"], archive, *store, display);
        } catch (const std::exception& e) {
            if (const auto it = ArchiveFailures.find(row["file"]); it != ArchiveFailures.end()) {
                EXPECT_EQ(e.what(), it->second);
                continue;
            }
            EXPECT_NE(row["notes"].find(e.what()), std::string::npos) << "unexpected error " << e.what();
            continue;
        }
        if (!readable) {
            EXPECT_EQ(display.calls, std::vector<std::string>{"refuse"});
            continue;
        }
        ASSERT_TRUE(display.enabled) << display.refusal;
        // A song stored frame by frame that is cut short keeps its whole frames.
        const bool shortByAFrame = row["notes"].find("16 bytes short") != std::string::npos;
        EXPECT_EQ(store->FrameCount + (shortByAFrame ? 1 : 0), std::stoi(row["frames"]));
        EXPECT_EQ(store->FrameRate, std::stoi(row["frame_rate"]));
        EXPECT_EQ(display.Text(SongInfoField::Format), kind);
        if (kind == "YM5!" || kind == "YM6!") {
            EXPECT_EQ(row["title"].rfind(store->Title, 0), 0u) << "title starts as listed";
        }

        MemorySink sink;
        ConvertSong(*store, ConversionSettings{}, writer, sink);
        const auto tracks = test::Tracks(sink.Bytes());
        ASSERT_EQ(tracks.size(), 6u);
        std::size_t notes = 0;
        for (std::size_t t = 1; t < tracks.size(); ++t) notes += test::NoteEvents(tracks[t]).size();
        EXPECT_GT(notes, 0u) << "a real song plays something";
        ++converted;
    }
    EXPECT_GT(converted, 0);
}

}  // namespace
}  // namespace velmora
