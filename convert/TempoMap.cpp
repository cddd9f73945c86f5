#include "convert/TempoMap.h"

#include "convert/RowFinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

namespace velmora {
namespace {

constexpr int RowsPerBeat = 4, BeatsPerBar = 4;
constexpr std::uint32_t MaxTempo = 0xFFFFFF;
constexpr std::int32_t MaxDivision = 0x7FFC;  // a multiple of 4 rows
constexpr int MostCostRaises = 40;
constexpr double CostRaise = 1.3;
constexpr int CostHalvings = 4;
constexpr long LeadRowsTried = 4;

// The struck notes per frame, summed from the start. (Moves tell the row's
// length, but the grid is for the struck notes: a voice that echoes another
// a frame late moves off it.)
class OnsetWeights {
public:
    OnsetWeights(const RhythmOnsets& onsets, std::int32_t length) : sums_(static_cast<std::size_t>(length) + 1, 0) {
        std::vector<int> weight(static_cast<std::size_t>(length), 0);
        for (const std::int32_t f : onsets.Struck)
            if (f >= 0 && f < length) ++weight[static_cast<std::size_t>(f)];
        for (std::size_t i = 0; i < weight.size(); ++i) sums_[i + 1] = sums_[i] + weight[i];
    }
    // Frames [from, to], both within the length.
    long Within(std::int32_t from, std::int32_t to) const {
        return sums_[static_cast<std::size_t>(to) + 1] - sums_[static_cast<std::size_t>(from)];
    }

private:
    std::vector<long> sums_;
};

// A group of `beats` beats lasting `frames` frames (one beat, unless its
// rows are fractions of a frame): the frames, counted from its start, that
// lie on one of its sixteenth lines, the next group's first line included.
struct GroupShape {
    std::int32_t frames;
    std::int32_t beats;
    std::vector<std::array<std::int32_t, 2>> lines;  // first and last frame; empty when first > last
};

GroupShape ShapeOf(std::int32_t frames, std::int32_t beats) {
    GroupShape shape{frames, beats, {}};
    // Frame f is on line k of n = 4 * beats rows when |f - k*frames/n| <= frames/(12n).
    const long rows = static_cast<long>(RowsPerBeat) * beats, scale = 12L * rows;
    const auto floorDiv = [](long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    for (long k = 0; k <= rows; ++k) {
        const long centre = 12L * k * frames, reach = frames;
        const long first = -floorDiv(-(centre - reach), scale), last = floorDiv(centre + reach, scale);
        shape.lines.push_back({static_cast<std::int32_t>(std::max(first, 0L)),
                               static_cast<std::int32_t>(std::min<long>(last, frames - 1))});
    }
    return shape;
}

// The weight of the onsets a group at `start` leaves off its lines.
long OffLines(const OnsetWeights& weights, std::int32_t start, const GroupShape& shape) {
    long off = weights.Within(start, start + shape.frames - 1);
    for (const auto& line : shape.lines)
        if (line[0] <= line[1]) off -= weights.Within(start + line[0], start + line[1]);
    return off;
}

struct Group {
    std::int32_t frame;
    std::size_t shape;
};

// The groups from `start` to past `end` that leave the least onset weight off
// their lines, each change of shape costing `changeCost`. Positions and
// lengths are whole multiples of `unit` frames.
std::vector<Group> ChooseGroups(const OnsetWeights& weights, std::int32_t start, std::int32_t end,
                                const std::vector<GroupShape>& shapes, std::int32_t unit, long changeCost) {
    constexpr long Unreached = std::numeric_limits<long>::max() / 4;
    const std::size_t kinds = shapes.size();
    std::int32_t longest = 0;
    for (const GroupShape& shape : shapes) longest = std::max(longest, shape.frames);
    const std::int32_t positions = (end - start + unit - 1) / unit;  // groups start before `end`
    const std::int32_t ahead = longest / unit + 1;                   // ring of pending positions
    std::vector<long> ring(static_cast<std::size_t>(ahead) * kinds, Unreached);
    // Per position and shape: whether the group ending there followed a
    // group of another shape (the best one at its start).
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(positions + ahead) * kinds, 0);
    std::vector<std::uint16_t> bestKind(static_cast<std::size_t>(positions), 0);
    long finalCost = Unreached;
    std::int32_t finalAt = -1;
    std::size_t finalKind = 0;
    for (std::int32_t j = 0; j < positions + ahead; ++j) {
        long* here = &ring[static_cast<std::size_t>(j % ahead) * kinds];
        if (j == 0) std::fill_n(here, kinds, 0L);
        const long* best = std::min_element(here, here + kinds);
        if (j >= positions) {
            if (*best < finalCost) {
                finalCost = *best;
                finalAt = j;
                finalKind = static_cast<std::size_t>(best - here);
            }
        } else if (*best < Unreached) {
            bestKind[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(best - here);
            const std::int32_t x = start + j * unit;
            for (std::size_t k = 0; k < kinds; ++k) {
                const long cost = OffLines(weights, x, shapes[k]);
                const long same = here[k] < Unreached ? here[k] + cost : Unreached;
                const long change = j == 0 ? Unreached : *best + changeCost + cost;
                const long value = std::min(same, change);
                const std::int32_t to = j + shapes[k].frames / unit;
                long& target = ring[static_cast<std::size_t>(to % ahead) * kinds + k];
                if (value < target) {
                    target = value;
                    changed[static_cast<std::size_t>(to) * kinds + k] = change < same;
                }
            }
        }
        std::fill_n(here, kinds, Unreached);
    }
    std::vector<Group> groups;
    for (std::int32_t j = finalAt; j > 0;) {
        const std::int32_t from = j - shapes[finalKind].frames / unit;
        groups.push_back({start + from * unit, finalKind});
        if (changed[static_cast<std::size_t>(j) * kinds + finalKind])
            finalKind = bestKind[static_cast<std::size_t>(from)];
        j = from;
    }
    std::reverse(groups.begin(), groups.end());
    return groups;
}

// A stretch of the map before its tempo is set: it may only be split into
// whole groups of groupFrames frames and groupTicks ticks.
struct Stretch {
    TempoSegment segment;
    std::int32_t groupFrames;
    std::uint32_t groupTicks;
};

// The microseconds a quarter lasts where `ticks` ticks take `frames` frames.
double ExactTempo(std::int64_t frames, std::int64_t ticks, std::uint16_t division, double frameRate) {
    return static_cast<double>(frames) * 1e6 * division / (frameRate * static_cast<double>(ticks));
}

// Gives every stretch a whole tempo, splitting it into whole groups where the
// rounding would take real time more than MaxDriftMicroseconds away.
std::vector<TempoSegment> WithTempos(std::vector<Stretch> stretches, std::uint16_t division, double frameRate) {
    std::vector<TempoSegment> out;
    double drift = 0;  // microseconds the file is ahead of the song at the stretch's start
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        Stretch here = stretches[i];
        TempoSegment& s = here.segment;
        const double exact = ExactTempo(s.Frames, s.Ticks, division, frameRate);
        const double down = std::floor(exact), up = std::ceil(exact);
        const double quarters = static_cast<double>(s.Ticks) / division;
        // The rounding that ends the stretch nearer the song's time.
        const double tempo =
            std::abs(drift + quarters * (down - exact)) <= std::abs(drift + quarters * (up - exact)) ? down : up;
        const double perQuarter = tempo - exact;
        const auto groups = static_cast<std::int64_t>(s.Ticks / here.groupTicks);
        if (groups > 1 && std::abs(drift + quarters * perQuarter) > MaxDriftMicroseconds) {
            // As many groups as keep the drift within bounds; the rest is
            // rounded the other way.
            const double room = perQuarter > 0 ? MaxDriftMicroseconds - drift : MaxDriftMicroseconds + drift;
            const double groupQuarters = static_cast<double>(here.groupTicks) / division;
            const auto kept = static_cast<std::int32_t>(std::clamp<double>(
                std::floor(std::max(room, 0.0) / (groupQuarters * std::abs(perQuarter))), 1.0,
                static_cast<double>(groups - 1)));
            Stretch rest = here;
            s.Frames = kept * here.groupFrames;
            s.Ticks = static_cast<std::uint32_t>(kept) * here.groupTicks;
            rest.segment.Frame = s.Frame + s.Frames;
            rest.segment.Tick = s.Tick + s.Ticks;
            rest.segment.Frames -= s.Frames;
            rest.segment.Ticks -= s.Ticks;
            stretches.insert(stretches.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
        }
        s.MicrosecondsPerQuarter = static_cast<std::uint32_t>(std::clamp(tempo, 1.0, double(MaxTempo)));
        drift += static_cast<double>(s.Ticks) / division * (s.MicrosecondsPerQuarter - exact);
        out.push_back(s);
    }
    return out;
}

// Consecutive groups of one shape as one stretch each.
std::vector<Stretch> StretchesOf(const std::vector<Group>& groups, const std::vector<GroupShape>& shapes,
                                 std::uint32_t firstTick, std::uint16_t division) {
    std::vector<Stretch> stretches;
    std::uint32_t tick = firstTick;
    std::size_t last = shapes.size();
    for (const Group& group : groups) {
        const GroupShape& shape = shapes[group.shape];
        const std::uint32_t ticks = static_cast<std::uint32_t>(shape.beats) * division;
        if (group.shape == last) {
            stretches.back().segment.Frames += shape.frames;
            stretches.back().segment.Ticks += ticks;
        } else {
            stretches.push_back({{group.frame, tick, shape.frames, ticks, 0}, shape.frames, ticks});
        }
        last = group.shape;
        tick += ticks;
    }
    return stretches;
}

struct Plan {
    std::vector<TempoSegment> map;
    double share = 0;
    std::size_t events = 0;
};

// The smallest group of whole beats of the row that lasts whole frames.
std::pair<std::int32_t, std::int32_t> WholeGroup(const Row& row) {
    const std::int32_t beatUnits = RowsPerBeat * row.Frames;  // in 1/divisor frames
    const std::int32_t beats = row.Divisor / std::gcd(beatUnits, row.Divisor);
    return {beatUnits * beats / row.Divisor, beats};
}

}  // namespace

double ShareOnSixteenths(const std::vector<std::int32_t>& frames, const Timing& timing) {
    if (frames.empty()) return 0.0;
    const std::int64_t sixteenth = timing.TicksPerQuarter / 4;
    if (sixteenth == 0) return 0.0;
    // Where the frame lies exactly, as ticks * Frames / Frames: the rounding
    // to a whole tick must not carry a note over the tolerance's edge.
    const auto on = std::count_if(frames.begin(), frames.end(), [&](std::int32_t f) {
        std::int64_t ticks = timing.TickOf(f), per = 1;
        if (!timing.TempoMap.empty()) {
            const auto segment = std::upper_bound(timing.TempoMap.begin(), timing.TempoMap.end(), f,
                                                  [](std::int32_t frame, const TempoSegment& s) { return frame < s.Frame; });
            const TempoSegment& s = *std::prev(segment == timing.TempoMap.begin() ? std::next(segment) : segment);
            per = s.Frames;
            ticks = static_cast<std::int64_t>(s.Tick) * per + static_cast<std::int64_t>(f - s.Frame) * s.Ticks;
        }
        const std::int64_t rest = ticks % (sixteenth * per);
        return 12 * std::min(rest, sixteenth * per - rest) <= sixteenth * per;
    });
    return static_cast<double>(on) / static_cast<double>(frames.size());
}

std::size_t TempoEventCount(const std::vector<TempoSegment>& map) {
    std::size_t events = 0;
    for (std::size_t i = 0; i < map.size(); ++i)
        if (i == 0 || map[i].MicrosecondsPerQuarter != map[i - 1].MicrosecondsPerQuarter) ++events;
    return events;
}

void MakeTempoMap(const RhythmOnsets& onsets, const Row& row, std::int32_t frameCount, double frameRate,
                  Timing& timing) {
    const std::int32_t end = std::max(frameCount, 1);
    const auto [shortest, longest] = RowRange(frameRate);
    // A frame keeps at least two ticks.
    const std::int32_t widestBeat = RowsPerBeat * std::max(longest, static_cast<std::int32_t>(std::ceil(row.Length())));
    const auto division = static_cast<std::uint16_t>(
        std::min<std::int32_t>(MaxDivision, std::max<std::int32_t>(RowsTicksPerQuarter, (2 * widestBeat + 3) / 4 * 4)));
    const std::uint32_t sixteenth = division / 4u;
    timing.TicksPerQuarter = division;

    const auto finish = [&](std::vector<Stretch> stretches) {
        Plan plan;
        plan.map = WithTempos(std::move(stretches), division, frameRate);
        Timing probe = timing;
        probe.TempoMap = plan.map;
        plan.share = ShareOnSixteenths(onsets.Struck, probe);
        plan.events = TempoEventCount(plan.map);
        return plan;
    };
    const std::int32_t first =
        onsets.Struck.empty() ? 0 : *std::min_element(onsets.Struck.begin(), onsets.Struck.end());
    // The grid starts on the last row line at or before the first struck
    // note that falls on a whole frame; where none does from frame 0 on, on
    // the first such line after it.
    const auto gridStartOf = [&](const Row& r) {
        const std::int64_t n = r.Frames, d = r.Divisor, limit = static_cast<std::int64_t>(first) * d;
        std::int64_t found = -1;
        for (std::int64_t line = r.Phase; line <= limit || found < 0; line += n) {
            if (line % d == 0 && (line <= limit || found < 0)) found = line;
            if (line > limit && found >= 0) break;
        }
        return static_cast<std::int32_t>(found / d);
    };
    // The frames before the grid as whole rows (at least one) at their own
    // tempo: as many as the row gives, or a few more where that puts the
    // struck notes there (a grid's line can fall just after them) on lines.
    const auto leadOf = [&](std::int32_t gridStart, double rowFrames) {
        std::vector<Stretch> lead;
        if (gridStart <= 0) return lead;
        const long usual = std::max<long>(1, std::lround(gridStart / rowFrames));
        const auto onLines = [&](long rows) {
            long on = 0;
            for (const std::int32_t f : onsets.Struck) {
                if (f >= gridStart) continue;
                const long units = static_cast<long>(f) * rows, rest = units % gridStart;  // in 1/gridStart rows
                on += GridTolerancePerRow * std::min(rest, gridStart - rest) <= gridStart;
            }
            return on;
        };
        long rows = usual, most = onLines(usual);
        for (long more = usual + 1; more <= std::min<long>(usual + LeadRowsTried, gridStart); ++more)
            if (const long on = onLines(more); on > most) {
                rows = more;
                most = on;
            }
        const auto ticks = static_cast<std::uint32_t>(rows) * sixteenth;
        lead.push_back({{0, 0, gridStart, ticks, 0}, gridStart, ticks});
        return lead;
    };
    const auto singleRow = [&](const Row& r) {
        const std::int32_t gridStart = std::max(gridStartOf(r), 0);
        const auto [groupFrames, groupBeats] = WholeGroup(r);
        std::vector<Stretch> stretches = leadOf(gridStart, r.Length());
        const std::uint32_t leadTicks = stretches.empty() ? 0 : stretches[0].segment.Ticks;
        const auto groups = static_cast<std::uint32_t>((end - gridStart + groupFrames - 1) / groupFrames);
        const std::uint32_t groupTicks = static_cast<std::uint32_t>(groupBeats) * division;
        stretches.push_back({{gridStart, leadTicks, static_cast<std::int32_t>(groups) * groupFrames, groups * groupTicks, 0},
                             groupFrames,
                             groupTicks});
        return finish(std::move(stretches));
    };

    Plan chosen = singleRow(row);
    if (row.Found) {
        // No worse than the one row that holds most struck notes.
        const Row most = MostStruckRow(onsets.Struck, frameRate);
        if (most.Found) {
            const Plan plan = singleRow(most);
            if (plan.share > chosen.share) chosen = plan;
        }
        // Beats of every whole length the rows may have, and the row's own
        // group where its rows are fractions, in whole units of frames.
        const std::int32_t gridStart = gridStartOf(row);
        const std::int32_t unit = std::max<std::int32_t>(1, static_cast<std::int32_t>(frameRate / 50.0));
        std::vector<GroupShape> shapes;
        for (std::int32_t frames = RowsPerBeat * shortest; frames <= RowsPerBeat * longest; ++frames)
            if (frames % unit == 0) shapes.push_back(ShapeOf(frames, 1));
        for (const Row& fractional : {row, most})
            if (const auto [groupFrames, groupBeats] = WholeGroup(fractional);
                fractional.Found && groupBeats > 1 && groupFrames % unit == 0 &&
                std::none_of(shapes.begin(), shapes.end(),
                             [&](const GroupShape& s) { return s.frames == groupFrames && s.beats == groupBeats; }))
                shapes.push_back(ShapeOf(groupFrames, groupBeats));
        std::int32_t longestShape = 0;
        for (const GroupShape& shape : shapes) longestShape = std::max(longestShape, shape.frames);
        const OnsetWeights weights(onsets, end + longestShape + 1);
        // The cost of a change is raised until the map keeps within the
        // budget, then the step below is halved a few times; of the maps
        // that keep within it, the one with most struck notes on the grid.
        const auto plan = [&](long changeCost) {
            const std::vector<Group> groups = ChooseGroups(weights, gridStart, end, shapes, unit, changeCost);
            if (groups.empty()) return std::optional<Plan>();
            const GroupShape& firstShape = shapes[groups.front().shape];
            std::vector<Stretch> stretches =
                leadOf(gridStart, firstShape.frames / (RowsPerBeat * static_cast<double>(firstShape.beats)));
            const std::uint32_t firstTick = stretches.empty() ? 0 : stretches[0].segment.Ticks;
            for (const Stretch& s : StretchesOf(groups, shapes, firstTick, division)) stretches.push_back(s);
            return std::optional<Plan>(finish(std::move(stretches)));
        };
        const auto withinBudget = [&](const Plan& p) {
            const std::uint32_t endTick = p.map.back().Tick + p.map.back().Ticks;
            return static_cast<double>(p.events) <= std::max(1.0, static_cast<double>(endTick) / (BeatsPerBar * division));
        };
        std::optional<Plan> kept;
        const auto consider = [&](std::optional<Plan> tried) {
            const bool fits = tried && withinBudget(*tried);
            if (fits && (!kept || tried->share > kept->share)) kept = std::move(tried);
            return fits;
        };
        long over = 0, within = TempoChangeCost;
        for (int attempt = 0; !shapes.empty() && attempt < MostCostRaises; ++attempt) {
            if (consider(plan(within))) break;
            over = within;
            within = std::max(within + 1, static_cast<long>(within * CostRaise));
        }
        for (int halving = 0; kept && over > 0 && within - over > 1 && halving < CostHalvings; ++halving) {
            const long middle = (over + within) / 2;
            (consider(plan(middle)) ? within : over) = middle;
        }
        if (kept && kept->share >= chosen.share) chosen = std::move(*kept);
    }
    timing.TempoMap = std::move(chosen.map);
    timing.MicrosecondsPerQuarter = timing.TempoMap.front().MicrosecondsPerQuarter;
}

}  // namespace velmora
