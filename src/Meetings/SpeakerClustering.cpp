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
    // The distances between clusters are kept, and each cluster's nearest among those after
    // it: a merge computes one cluster's distances again and looks anew only for the clusters
    // whose nearest it was, where comparing every pair at every merge grew with the cube of
    // the count (an hour's meeting holds a thousand tracks). The pair merged is the one a full
    // scan in order would take: the smallest distance, the first such pair on ties.
    const size_t n = clusters.size();
    std::vector<float> distance(n * n, 0.0f);
    const auto at = [&](size_t i, size_t j) -> float& { return distance[std::min(i, j) * n + std::max(i, j)]; };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            at(i, j) = 1 - cosineSimilarity(clusters[i].sum, clusters[j].sum);
    const float none = std::numeric_limits<float>::max();
    std::vector<float> nearest(n, none);
    std::vector<size_t> nearestOf(n, 0);
    const auto findNearest = [&](size_t i) {
        nearest[i] = none;
        for (size_t j = i + 1; j < n; ++j)
            if (clusters[j].alive && at(i, j) < nearest[i]) {
                nearest[i] = at(i, j);
                nearestOf[i] = j;
            }
    };
    for (size_t i = 0; i < n; ++i)
        findNearest(i);
    while (alive > 1) {
        float best = none;
        size_t bi = 0;
        for (size_t i = 0; i < n; ++i)
            if (clusters[i].alive && nearest[i] < best) {
                best = nearest[i];
                bi = i;
            }
        const size_t bj = nearestOf[bi];
        if (!mustMerge(best))
            break;
        auto& a = clusters[bi];
        auto& b = clusters[bj];
        for (size_t k = 0; k < a.sum.size() && k < b.sum.size(); ++k)
            a.sum[k] += b.sum[k];
        a.members.insert(a.members.end(), b.members.begin(), b.members.end());
        b.alive = false;
        --alive;
        for (size_t i = 0; i < n; ++i)
            if (i != bi && clusters[i].alive)
                at(i, bi) = 1 - cosineSimilarity(clusters[i].sum, a.sum);
        findNearest(bi);
        for (size_t i = 0; i < bi; ++i) {
            if (!clusters[i].alive)
                continue;
            if (nearestOf[i] == bi || nearestOf[i] == bj)
                findNearest(i);
            else if (at(i, bi) < nearest[i] || (at(i, bi) == nearest[i] && bi < nearestOf[i])) {
                nearest[i] = at(i, bi);
                nearestOf[i] = bi;
            }
        }
        for (size_t i = bi + 1; i < bj; ++i)
            if (clusters[i].alive && nearestOf[i] == bj)
                findNearest(i);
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
