#pragma once
// Groups speaker embeddings into speakers: agglomerative clustering on the cosine distance
// (1 - cosine similarity) between cluster centroids (the re-normalised mean of the members'
// unit vectors). Two clusters merge while their distance is below the threshold; beyond it they
// still merge while there are more clusters than allowed, or, with an exact count, until that
// count is reached.

#include <optional>
#include <vector>

namespace SpeakerClustering {
struct Settings {
    float threshold = 0.75f;         ///< the largest cosine distance that still merges
    int maxClusters = 20;            ///< 0: no upper limit
    std::optional<int> exactCount;   ///< merge down to exactly this many (threshold ignored)
};
/// One label per embedding, numbered 0, 1, ... in order of first appearance.
std::vector<int> cluster(const std::vector<std::vector<float>>& embeddings, const Settings& settings);

float cosineSimilarity(const std::vector<float>& a, const std::vector<float>& b);
std::vector<float> unitLength(std::vector<float> v);
}
