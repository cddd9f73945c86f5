// The preview's sound buffer: what is handed on, where it belongs in the
// song, and the cuts a switch makes, also with every side on its own thread.
#include "app/AudioRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// Mono sample frames whose values count up from `first`.
std::vector<std::int16_t> Count(int first, int frames)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames));
    std::iota(samples.begin(), samples.end(), std::int16_t(first));
    return samples;
}

TEST(AudioRing, PlacesWhatIsHeardByWhatWasHandedOn)
{
    AudioRing ring(1, 100);
    EXPECT_EQ(ring.FrameHeard(0), 0.0);
    // Ten song frames of 10 samples, then a stretch at another pace.
    ring.Push(Count(0, 40), 10.0, 0.1);
    ring.Push(Count(40, 20), 14.0, 0.05);
    EXPECT_EQ(ring.Buffered(), 60u);
    EXPECT_EQ(ring.Room(), 40u);
    std::vector<std::int16_t> out(50);
    EXPECT_EQ(ring.Pull(out), 50u);
    EXPECT_EQ(out, Count(0, 50));
    const struct {
        std::int64_t heldBack;
        double frame;
    } cases[] = {{0, 14.5}, {10, 14.0}, {11, 13.9}, {50, 10.0}, {60, 10.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ring.FrameHeard(c.heldBack), c.frame) << c.heldBack;
    EXPECT_EQ(ring.Handed(), 50);
}

TEST(AudioRing, CutKeepsTheNextFramesAndSaysWhereTheyEnd)
{
    AudioRing ring(2, 1000);
    ring.Push(std::vector<std::int16_t>(2 * 600, 7), 0.0, 0.01);
    std::vector<std::int16_t> out(2 * 100);
    ring.Pull(out);
    // 20 frames stay of the 500 buffered: the new sound belongs at frame 1.2.
    EXPECT_DOUBLE_EQ(ring.Cut(20), 1.2);
    EXPECT_EQ(ring.Buffered(), 20u);
    ring.Push(std::vector<std::int16_t>(2 * 100, 9), 1.2, 0.02);
    std::vector<std::int16_t> more(2 * 40);
    ring.Pull(more);
    EXPECT_EQ(more[2 * 19], 7);
    EXPECT_EQ(more[2 * 20], 9);
    EXPECT_DOUBLE_EQ(ring.FrameHeard(0), 1.2 + 20 * 0.02);
    // Nothing buffered: the new sound goes on from what was handed on last.
    std::vector<std::int16_t> rest(2 * 80);
    ring.Pull(rest);
    EXPECT_DOUBLE_EQ(ring.Cut(20), 1.2 + 100 * 0.02);
    // A reset places the next sound where it is told, whatever was handed.
    ring.Reset(300);
    EXPECT_EQ(ring.Buffered(), 0u);
    EXPECT_DOUBLE_EQ(ring.FrameHeard(0), 300.0);
}

TEST(AudioRing, RunningDryGivesSilenceThatStaysInPlaceAndTheEndGivesLess)
{
    AudioRing ring(1, 100);
    ring.Push(Count(1, 30), 5.0, 0.1);
    std::vector<std::int16_t> out(50, -1);
    EXPECT_EQ(ring.Pull(out), 50u);
    EXPECT_EQ(out[29], 30);
    EXPECT_EQ(out[30], 0);
    EXPECT_EQ(out[49], 0);
    EXPECT_EQ(ring.Dropouts(), 20);
    EXPECT_DOUBLE_EQ(ring.FrameHeard(0), 8.0);
    EXPECT_DOUBLE_EQ(ring.FrameHeard(25), 7.5);
    ring.Push(Count(1, 10), 8.0, 0.1);
    ring.MarkEnded();
    EXPECT_EQ(ring.Pull(out), 10u);
    EXPECT_EQ(ring.Pull(out), 0u);
    EXPECT_EQ(ring.Dropouts(), 20);
    EXPECT_TRUE(ring.Ended());
}

// The renderer (which also cuts and changes sides, as the transport's does
// at a switch), the device and the window's playhead at once
// (ThreadSanitizer watches this in the tsan preset): what is handed on never
// skips or repeats a song frame, whichever side it comes from.
TEST(AudioRing, RenderingPullingAndPlacingOnTheirOwnThreads)
{
    // A sample's value is its song frame (a frame a sample, counting from 1
    // up to 9999 and round again), plus 10000 on the other side; 0 is silence.
    const auto value = [](int frame, int side) { return std::int16_t(1 + frame % 9999 + 10000 * side); };
    AudioRing ring(1, 4096);
    std::atomic<bool> stop = false;
    std::thread renderer([&] {
        int frame = 0, side = 0;
        for (int pushes = 0; !stop; ++pushes) {
            if (pushes % 7 == 6) {
                frame = int(ring.Cut(std::size_t(pushes % 3) * 16));
                side = 1 - side;
            }
            if (ring.Room() < 64) {
                std::this_thread::yield();
                continue;
            }
            std::vector<std::int16_t> block;
            for (int i = 0; i < 64; ++i)
                block.push_back(value(frame + i, side));
            ring.Push(block, double(frame), 1.0);
            frame += 64;
        }
    });
    std::thread playhead([&] {
        while (!stop) {
            ring.FrameHeard(100);
            ring.Buffered();
        }
    });
    std::vector<std::int16_t> heard;
    std::vector<std::int16_t> block(100);
    for (int i = 0; i < 3000; ++i) {
        ring.Pull(block);
        heard.insert(heard.end(), block.begin(), block.end());
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    stop = true;
    renderer.join();
    playhead.join();
    int switches = 0;
    std::size_t last = 0;  // the last sample that was not silence
    for (std::size_t i = 1; i < heard.size(); ++i) {
        if (heard[i] == 0)
            continue;
        if (heard[last] != 0) {
            const int before = heard[last] % 10000, now = heard[i] % 10000;
            ASSERT_EQ(now, before % 9999 + 1) << "sample " << i << ": " << heard[last] << " then " << heard[i];
            switches += heard[i] / 10000 != heard[last] / 10000;
        }
        last = i;
    }
    EXPECT_GT(switches, 2);
    EXPECT_EQ(ring.Handed(), std::int64_t(heard.size()));
}

}  // namespace
}  // namespace velmora
