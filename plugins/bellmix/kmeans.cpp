// K-means clustering of listed rows with seeds drawn by the plug-in's
// generator.
#include "plugins/bellmix/training.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "console/messages.h"
#include "support/random.h"
#include "support/stopping_rule.h"

namespace {

// The count of passes of the shared rule that ends a clustering with no
// limit. Its value is the number of rows that changed cluster in a pass: a
// pass that changes none ends the loop, and rounding that makes rows
// change back and forth could otherwise postpone that for ever.
const int kUnlimitedPassCount = 10000;

bool plainRoute = false;  // test hook: every distance on every pass

// Seed i is the listed row at trunc(r (n - 2) / 32767): positions 0 .. n-2.
// The product is formed in double: r (n - 2) leaves the int range once a
// class lists more than 65538 rows.
void seed_centres(const DataMatrix* features, const int* rows, DataMatrix* centres, int n, int K)
{
    int D = features->cols;
    for (int i = 0; i < K; ++i) {
        double r = random15();
        int position = static_cast<int>(r * (n - 2) * 3.051850947599719e-05);
        const double* row = features->data + static_cast<size_t>(rows[position]) * D;
        double* centre = centres->data + static_cast<size_t>(i) * D;
        for (int j = 0; j < D; ++j)
            centre[j] = row[j];
    }
}

// The squared distance as every route forms it: the features in order, so
// that a distance computed anywhere is the same number.
inline double squared_distance(const double* x, const double* centre, int D)
{
    double distance = 0.0;
    for (int j = 0; j < D; ++j)
        distance += (x[j] - centre[j]) * (x[j] - centre[j]);
    return distance;
}

const double* listed_row(const DataMatrix* features, const int* rows, int i)
{
    return features->data + static_cast<size_t>(rows[i]) * features->cols;
}

// Index of the nearest of K squared distances; ties go to the lower index.
int nearest_of(const double* distances, int K, int stride)
{
    int best = 0;
    for (int c = 1; c < K; ++c)
        if (distances[c * stride] < distances[best * stride])
            best = c;
    return best;
}

// Index of the centre nearest to x; ties go to the lower index.
int nearest_centre(const double* x, const DataMatrix* centres)
{
    int D = centres->cols, best = 0;
    double bestDistance = 0.0;
    for (int c = 0; c < centres->rows; ++c) {
        double distance = squared_distance(x, centres->data + static_cast<size_t>(c) * D, D);
        if (c == 0 || distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

// Counts the rows of each cluster.
void count_sizes(const int* assignment, int* sizes, int n, int K)
{
    for (int c = 0; c < K; ++c)
        sizes[c] = 0;
    for (int i = 0; i < n; ++i)
        ++sizes[assignment[i]];
}

// The plain route: every distance of every row. True when some assignment
// changed.
bool assign_rows(const DataMatrix* features, const int* rows, int* assignment, int* sizes,
                 const DataMatrix* centres, int n)
{
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        int c = nearest_centre(listed_row(features, rows, i), centres);
        changed = changed || c != assignment[i];
        assignment[i] = c;
    }
    count_sizes(assignment, sizes, n, centres->rows);
    return changed;
}

// sum += x, feature by feature; in groups of four so that the compiler
// forms them as vectors (each feature's sum still takes the rows in order).
void add_row(double* __restrict sum, const double* __restrict x, int D)
{
    int j = 0;
    for (; j + 4 <= D; j += 4)
        for (int t = 0; t < 4; ++t)
            sum[j + t] += x[j + t];
    for (; j < D; ++j)
        sum[j] += x[j];
}

// Each centre becomes the mean of its rows (summed in row order); one
// without rows stays. Only the clusters marked in redo are formed: a cluster
// whose rows are those of the last update would get the same sum again.
void update_centres(const DataMatrix* features, const int* rows, const int* assignment,
                    const int* sizes, DataMatrix* centres, int n, const std::vector<char>& redo)
{
    int D = features->cols;
    for (int c = 0; c < centres->rows; ++c)
        if (redo[c] && sizes[c] > 0)
            for (int j = 0; j < D; ++j)
                centres->data[static_cast<size_t>(c) * D + j] = 0.0;
    for (int i = 0; i < n; ++i)
        if (redo[assignment[i]])
            add_row(centres->data + static_cast<size_t>(assignment[i]) * D,
                    listed_row(features, rows, i), D);
    for (int c = 0; c < centres->rows; ++c)
        if (redo[c] && sizes[c] > 0)
            for (int j = 0; j < D; ++j)
                centres->data[static_cast<size_t>(c) * D + j] *= 1.0 / sizes[c];
}

// Rows whose distances are computed together, across the vector lanes.
const int kBlock = 16;

// The squared distances of kBlock rows, held feature by feature in tile
// (D x kBlock), to centre, each summed over the features in order as
// squared_distance does: the rows run across the vector lanes, so no sum is
// reordered. Kept apart and unrolled so that the compiler keeps the sums in
// vector registers.
__attribute__((noinline)) void block_distances(const double* __restrict tile,
                                               const double* __restrict centre, int D,
                                               double* __restrict out)
{
    double sums[kBlock] = {};
    for (int j = 0; j < D; ++j) {
        const double* t = tile + static_cast<size_t>(j) * kBlock;
        double cj = centre[j];
#pragma GCC unroll 16
        for (int r = 0; r < kBlock; ++r) {
            double d = t[r] - cj;
            sums[r] += d * d;
        }
    }
    for (int r = 0; r < kBlock; ++r)
        out[r] = sums[r];
}

// The bounded route. Two bounds per row, kept across passes, spare the
// distances of a row whose centre cannot have changed: upper at least the
// row's distance to its own centre, lower at most its distance to any other
// centre; after an update the first grows by how far the own centre moved,
// the second shrinks by the farthest move of any other. A row is kept only
// when they prove that the plain route's squared sums would put its own
// centre strictly first; every other row gets all
// its distances computed as the plain route computes them, so every
// assignment is the plain route's. Rounding is allowed for by a relative
// margin: a squared sum of D terms (none of them negative) is off by at
// most about (D + 2) eps of itself, and every bound is widened by more than
// that whenever it is formed or moved. Sums below kTiny, where underflow
// loses relative accuracy, give an upper bound of at least sqrt(kTiny),
// which no lower bound formed from them can pass; sums above kHuge, which
// may have overflowed, give a lower bound of sqrt(kHuge).
// The listed rows are read from a packed copy, in order, so that each pass
// streams through them, and a centre is formed again only when its rows
// changed (the same rows in the same order give the same sum).
class BoundedPasses {
public:
    BoundedPasses(const DataMatrix* features, const int* rows, int n, int K)
        : n(n), K(K), D(features->cols), margin((D + 8) * kEps),
          packedRows(static_cast<size_t>(n) * D), order(n), upper(n),
          lower(n), shift(K, 0.0), redo(K, 1),
          previous(static_cast<size_t>(K) * D), tile(static_cast<size_t>(D) * kBlock),
          distances(static_cast<size_t>(K) * kBlock)
    {
        for (int i = 0; i < n; ++i) {
            const double* x = listed_row(features, rows, i);
            std::copy(x, x + D, &packedRows[static_cast<size_t>(i) * D]);
            order[i] = i;
        }
        packed = DataMatrix{n, D, packedRows.data()};
        pending.reserve(n);
    }

    // One pass; true when some assignment changed. The first computes every
    // row.
    bool assign(int* assignment, int* sizes, const DataMatrix* centres, bool first)
    {
        pending.clear();
        for (int i = 0; i < n; ++i)
            if (first || !kept(i, assignment[i]))
                pending.push_back(i);
        std::fill(redo.begin(), redo.end(), first);
        bool changed = false;
        for (size_t b = 0; b < pending.size(); b += kBlock) {
            int count = static_cast<int>(std::min<size_t>(kBlock, pending.size() - b));
            changed = assign_block(&pending[b], count, assignment, centres) || changed;
        }
        count_sizes(assignment, sizes, n, K);
        return changed;
    }

    // The centres whose rows changed formed again; how far each moved (at
    // least) moves the bounds on the next pass: the farthest move and the
    // farthest of the others (for the rows of the centre that moved
    // farthest).
    void update(const int* assignment, const int* sizes, DataMatrix* centres)
    {
        std::copy(centres->data, centres->data + previous.size(), previous.begin());
        update_centres(&packed, order.data(), assignment, sizes, centres, n, redo);
        // A centre that stays infinite in a feature moved by infinity minus
        // infinity: a move that is not a number counts as infinite.
        for (int c = 0; c < K; ++c) {
            double squared = squared_distance(&previous[static_cast<size_t>(c) * D],
                                              centres->data + static_cast<size_t>(c) * D, D);
            shift[c] = !redo[c] ? 0.0
                       : std::isnan(squared) ? std::numeric_limits<double>::infinity()
                                             : upper_bound(squared);
        }
        farthest = 0;
        for (int c = 1; c < K; ++c)
            if (shift[c] > shift[farthest])
                farthest = c;
        farthestShift = shift[farthest];
        secondShift = 0.0;
        for (int c = 0; c < K; ++c)
            if (c != farthest)
                secondShift = shift[c] > secondShift ? shift[c] : secondShift;
    }

private:
    static constexpr double kEps = 2.220446049250313e-16;
    static constexpr double kWiden = 1.0 + 4 * kEps;   // covers one sum and one product
    static constexpr double kNarrow = 1.0 - 4 * kEps;
    static constexpr double kTiny = 1.0379901472329288e-289;  // 2^-960
    static constexpr double kHuge = 1.0715086071862673e+301;  // 2^1000

    int n, K, D;
    double margin;                  // relative rounding allowance of a distance
    std::vector<double> packedRows; // n x D: the listed rows in order
    DataMatrix packed;              // over packedRows
    std::vector<int> order;         // n: 0 .. n-1, the rows of packed
    std::vector<double> upper;      // n: bound on the distance to the own centre
    std::vector<double> lower;      // n: bound on the distance to every other centre
    std::vector<int> pending;       // positions whose distances this pass computes
    std::vector<double> shift;      // K: bound on each centre's last move
    int farthest = 0;               // the centre that moved farthest
    double farthestShift = 0.0;     // its move
    double secondShift = 0.0;       // the farthest move of any other centre
    std::vector<char> redo;         // K: the centre's rows changed in this pass
    std::vector<double> previous;   // K x D: the centres before the update
    std::vector<double> tile;       // D x kBlock: the block's rows, feature by feature
    std::vector<double> distances;  // K x kBlock: their squared distances

    // A sum that is not a number gives bounds that keep no row: an upper
    // bound that is not a number, a lower bound of minus infinity.
    double upper_bound(double squared) const
    {
        return std::sqrt(squared < kTiny ? kTiny : squared) * (1.0 + margin);
    }
    double lower_bound(double squared) const
    {
        if (std::isnan(squared))
            return -std::numeric_limits<double>::infinity();
        return std::sqrt(squared < kHuge ? squared : kHuge) * (1.0 - margin);
    }
    // Whether row i keeps its centre without its distances, by its bounds
    // moved with the centres. A bound that is not a number never keeps a
    // row.
    bool kept(int i, int own)
    {
        double u = (upper[i] + shift[own]) * kWiden;
        upper[i] = u;
        double l = (lower[i] - (own == farthest ? secondShift : farthestShift)) * kNarrow;
        lower[i] = l;
        return u * (1.0 + margin) < l * (1.0 - margin);
    }

    // The squared distances of count rows (at most kBlock) to every centre,
    // then each row's nearest centre and bounds. True when an assignment
    // changed.
    bool assign_block(const int* positions, int count, int* assignment, const DataMatrix* centres)
    {
        for (int r = 0; r < kBlock; ++r) {
            const double* x = &packedRows[static_cast<size_t>(positions[r < count ? r : 0]) * D];
            for (int j = 0; j < D; ++j)
                tile[static_cast<size_t>(j) * kBlock + r] = x[j];
        }
        for (int c = 0; c < K; ++c)
            block_distances(tile.data(), centres->data + static_cast<size_t>(c) * D, D,
                            &distances[static_cast<size_t>(c) * kBlock]);
        bool changed = false;
        for (int r = 0; r < count; ++r) {
            int i = positions[r], best = nearest_of(&distances[r], K, kBlock);
            if (best != assignment[i]) {
                changed = true;
                redo[best] = redo[assignment[i]] = 1;
                assignment[i] = best;
            }
            upper[i] = upper_bound(distances[best * kBlock + r]);
            double other = std::numeric_limits<double>::infinity();
            for (int c = 0; c < K; ++c) {
                double d = distances[c * kBlock + r];
                if (c != best && (std::isnan(d) || d < other) && !std::isnan(other))
                    other = d;
            }
            lower[i] = lower_bound(other);
        }
        return changed;
    }
};

}  // namespace

void set_kmeans_plain_route(bool plain)
{
    plainRoute = plain;
}

int kmeans_cluster(const DataMatrix* features, const int* rows, int* assignment, int* sizes,
                   DataMatrix* centres, int n, int K, int maxIt)
{
    for (int i = 0; i < n; ++i)
        assignment[i] = 0;
    seed_centres(features, rows, centres, n, K);
    print_message("Iterations: ");
    std::unique_ptr<BoundedPasses> bounded;
    if (!plainRoute)
        bounded.reset(new BoundedPasses(features, rows, n, K));
    std::vector<char> every(K, 1);
    int it = 0;
    // Without a limit: the assignment before each pass, to count the rows
    // that the pass moves, and the rule's memory (none is needed with one).
    bool unlimited = maxIt <= 0;
    std::vector<int> before(unlimited ? static_cast<size_t>(n) : 0);
    ProcessWatch watch(unlimited ? kUnlimitedPassCount : 1, n);
    ProcessEnd end = ProcessEnd::running;
    for (;;) {
        print_message("#");
        before.assign(assignment, assignment + before.size());
        bool changed = bounded ? bounded->assign(assignment, sizes, centres, it == 0)
                               : assign_rows(features, rows, assignment, sizes, centres, n);
        if (it >= 1 && (it == maxIt || !changed))
            break;
        if (unlimited && it >= 1) {
            int moved = 0;
            for (int i = 0; i < n; ++i)
                moved += before[i] != assignment[i];
            end = watch.step(moved, false);
            if (end != ProcessEnd::running)
                break;
        }
        if (bounded)
            bounded->update(assignment, sizes, centres);
        else
            update_centres(features, rows, assignment, sizes, centres, n, every);
        ++it;
    }
    print_message("\n");
    if (end != ProcessEnd::running)
        print_message("K-means: %s: the clustering stops\n",
                      process_end_text(end, "number of rows moved", kUnlimitedPassCount).c_str());
    return it == maxIt || end == ProcessEnd::step_cap ? 0 : it;
}
