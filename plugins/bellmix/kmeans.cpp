// K-means clustering of listed rows with seeds drawn by the plug-in's
// generator.
#include "plugins/bellmix/training.h"

#include <cstddef>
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

// Index of the centre nearest to x; ties go to the lower index.
int nearest_centre(const double* x, const DataMatrix* centres)
{
    int D = centres->cols, best = 0;
    double bestDistance = 0.0;
    for (int c = 0; c < centres->rows; ++c) {
        const double* centre = centres->data + static_cast<size_t>(c) * D;
        double distance = 0.0;
        for (int j = 0; j < D; ++j)
            distance += (x[j] - centre[j]) * (x[j] - centre[j]);
        if (c == 0 || distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

// Assigns every listed row; true when some assignment changed.
bool assign_rows(const DataMatrix* features, const int* rows, int* assignment, int* sizes,
                 const DataMatrix* centres, int n)
{
    bool changed = false;
    for (int c = 0; c < centres->rows; ++c)
        sizes[c] = 0;
    for (int i = 0; i < n; ++i) {
        const double* x = features->data + static_cast<size_t>(rows[i]) * features->cols;
        int c = nearest_centre(x, centres);
        changed = changed || c != assignment[i];
        assignment[i] = c;
        ++sizes[c];
    }
    return changed;
}

// Each centre becomes the mean of its rows; one without rows stays.
void update_centres(const DataMatrix* features, const int* rows, const int* assignment,
                    const int* sizes, DataMatrix* centres, int n)
{
    int D = features->cols;
    for (int c = 0; c < centres->rows; ++c)
        if (sizes[c] > 0)
            for (int j = 0; j < D; ++j)
                centres->data[static_cast<size_t>(c) * D + j] = 0.0;
    for (int i = 0; i < n; ++i) {
        const double* x = features->data + static_cast<size_t>(rows[i]) * D;
        double* centre = centres->data + static_cast<size_t>(assignment[i]) * D;
        for (int j = 0; j < D; ++j)
            centre[j] += x[j];
    }
    for (int c = 0; c < centres->rows; ++c)
        if (sizes[c] > 0)
            for (int j = 0; j < D; ++j)
                centres->data[static_cast<size_t>(c) * D + j] *= 1.0 / sizes[c];
}

}  // namespace

int kmeans_cluster(const DataMatrix* features, const int* rows, int* assignment, int* sizes,
                   DataMatrix* centres, int n, int K, int maxIt)
{
    for (int i = 0; i < n; ++i)
        assignment[i] = 0;
    seed_centres(features, rows, centres, n, K);
    print_message("Iterations: ");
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
        bool changed = assign_rows(features, rows, assignment, sizes, centres, n);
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
        update_centres(features, rows, assignment, sizes, centres, n);
        ++it;
    }
    print_message("\n");
    if (end != ProcessEnd::running)
        print_message("K-means: %s: the clustering stops\n",
                      process_end_text(end, "number of rows moved", kUnlimitedPassCount).c_str());
    return it == maxIt || end == ProcessEnd::step_cap ? 0 : it;
}
