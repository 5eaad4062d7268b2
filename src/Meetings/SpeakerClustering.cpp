#include "Meetings/SpeakerClustering.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace SpeakerClustering {

float cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    if (na <= 0 || nb <= 0)
        return 0;
    return float(dot / (std::sqrt(na) * std::sqrt(nb)));
}

std::vector<float> unitLength(std::vector<float> v)
{
    double n = 0;
    for (const float x : v)
        n += double(x) * x;
    if (n > 0) {
        const auto inv = float(1.0 / std::sqrt(n));
        for (float& x : v)
            x *= inv;
    }
    return v;
}

std::vector<int> cluster(const std::vector<std::vector<float>>& embeddings, const Settings& settings)
{
    struct Cluster {
        std::vector<float> sum; // of unit vectors
        std::vector<size_t> members;
        bool alive = true;
    };
    std::vector<Cluster> clusters;
    clusters.reserve(embeddings.size());
    for (size_t i = 0; i < embeddings.size(); ++i)
        clusters.push_back({unitLength(embeddings[i]), {i}, true});
    size_t alive = clusters.size();

    const auto mustMerge = [&](float distance) {
        if (settings.exactCount)
            return alive > size_t(std::max(1, *settings.exactCount));
        if (settings.maxClusters > 0 && alive > size_t(settings.maxClusters))
            return true;
        return distance < settings.threshold;
    };
    while (alive > 1) {
        float best = std::numeric_limits<float>::max();
        size_t bi = 0, bj = 0;
        for (size_t i = 0; i < clusters.size(); ++i) {
            if (!clusters[i].alive)
                continue;
            for (size_t j = i + 1; j < clusters.size(); ++j) {
                if (!clusters[j].alive)
                    continue;
                const float d = 1 - cosineSimilarity(clusters[i].sum, clusters[j].sum);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        }
        if (!mustMerge(best))
            break;
        auto& a = clusters[bi];
        auto& b = clusters[bj];
        for (size_t k = 0; k < a.sum.size() && k < b.sum.size(); ++k)
            a.sum[k] += b.sum[k];
        a.members.insert(a.members.end(), b.members.begin(), b.members.end());
        b.alive = false;
        --alive;
    }

    std::vector<int> owner(embeddings.size(), -1);
    for (size_t c = 0; c < clusters.size(); ++c)
        if (clusters[c].alive)
            for (const size_t m : clusters[c].members)
                owner[m] = int(c);
    std::vector<int> labels(embeddings.size(), 0);
    std::vector<int> renumber(clusters.size(), -1);
    int next = 0;
    for (size_t i = 0; i < owner.size(); ++i) {
        int& r = renumber[size_t(owner[i])];
        if (r < 0)
            r = next++;
        labels[i] = r;
    }
    return labels;
}
}
