// The clustering of many tracks (an hour's meeting holds about a thousand): the same speakers as
// comparing every pair of clusters at every merge gives, in time that grows with the square of
// the count, not its cube.

#include "Meetings/SpeakerClustering.h"

#include <cmath>
#include <limits>
#include <time.h>
#include <gtest/gtest.h>

namespace {
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// `count` embeddings of 256 values around `voices` voices, with noise (deterministic).
std::vector<std::vector<float>> tracks(size_t count, size_t voices, float noise)
{
    uint32_t seed = 99;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) - 0.5f;
    };
    std::vector<std::vector<float>> centres(voices, std::vector<float>(256));
    for (auto& c : centres)
        for (float& x : c)
            x = next();
    std::vector<std::vector<float>> out;
    for (size_t i = 0; i < count; ++i) {
        std::vector<float> e = centres[(i * 7 + i / 5) % voices];
        for (float& x : e)
            x += noise * next();
        out.push_back(std::move(e));
    }
    return out;
}

/// Every pair of clusters compared at every merge: what the clustering must agree with.
std::vector<int> everyPair(const std::vector<std::vector<float>>& embeddings, const SpeakerClustering::Settings& settings)
{
    std::vector<std::vector<float>> sums;
    std::vector<int> owner(embeddings.size());
    for (size_t i = 0; i < embeddings.size(); ++i) {
        sums.push_back(SpeakerClustering::unitLength(embeddings[i]));
        owner[i] = int(i);
    }
    std::vector<bool> alive(embeddings.size(), true);
    size_t left = embeddings.size();
    while (left > 1) {
        float best = std::numeric_limits<float>::max();
        size_t bi = 0, bj = 0;
        for (size_t i = 0; i < sums.size(); ++i)
            for (size_t j = i + 1; alive[i] && j < sums.size(); ++j)
                if (alive[j] && 1 - SpeakerClustering::cosineSimilarity(sums[i], sums[j]) < best) {
                    best = 1 - SpeakerClustering::cosineSimilarity(sums[i], sums[j]);
                    bi = i;
                    bj = j;
                }
        const bool merge = settings.exactCount ? left > size_t(std::max(1, *settings.exactCount))
                                               : (settings.maxClusters > 0 && left > size_t(settings.maxClusters)) || best < settings.threshold;
        if (!merge)
            break;
        for (size_t k = 0; k < sums[bi].size(); ++k)
            sums[bi][k] += sums[bj][k];
        for (int& o : owner)
            if (o == int(bj))
                o = int(bi);
        alive[bj] = false;
        --left;
    }
    std::vector<int> labels, renumber(embeddings.size(), -1);
    int next = 0;
    for (const int o : owner) {
        if (renumber[size_t(o)] < 0)
            renumber[size_t(o)] = next++;
        labels.push_back(renumber[size_t(o)]);
    }
    return labels;
}
}

TEST(SpeakerClusteringScale, ManyTracksGroupAsComparingEveryPairDoes)
{
    struct Case {
        const char* name;
        size_t count, voices;
        float noise;
        SpeakerClustering::Settings settings;
    } cases[] = {
        {"three voices, apart", 150, 3, 0.3f, {0.3f, 20, {}}},
        {"five voices, noisy", 150, 5, 1.2f, {0.75f, 20, {}}},
        {"many below the threshold, at most four", 120, 9, 0.8f, {0.9f, 4, {}}},
        {"exactly two", 100, 4, 0.6f, {0.05f, 0, 2}},
        {"nothing merges", 60, 6, 0.5f, {0.0f, 0, {}}},
    };
    for (const Case& c : cases) {
        const auto embeddings = tracks(c.count, c.voices, c.noise);
        EXPECT_EQ(SpeakerClustering::cluster(embeddings, c.settings), everyPair(embeddings, c.settings)) << c.name;
    }
}

TEST(SpeakerClusteringScale, FourTimesTheTracksTakeAtMostTwiceSixteenTimesTheTime)
{
    const SpeakerClustering::Settings settings{0.3f, 20, {}};
    auto seconds = [&](size_t count) {
        const auto embeddings = tracks(count, 4, 0.4f);
        double best = 1e9;
        for (int run = 0; run < 2; ++run) {
            const double start = threadSeconds();
            const auto labels = SpeakerClustering::cluster(embeddings, settings);
            best = std::min(best, threadSeconds() - start);
            EXPECT_EQ(labels.size(), count);
        }
        return best;
    };
    const double small = seconds(300), large = seconds(1200);
    std::printf("clustering CPU: %.3f s for 300 tracks, %.3f s for 1200\n", small, large);
    // The square: 16 times; the cube: 64.
    EXPECT_LE(large, 32 * small + 0.05) << small << " s, then " << large << " s";
}
