// Pair scatter from centred class sums.
#include "plugins/groupfold/pair_scatter.h"

#include <algorithm>
#include <new>
#include <vector>

#include "plugins/common/discriminant_common/arguments.h"
#include "support/matrix.h"
#include "support/options.h"

namespace {

// Rows grouped by equal label: group[r] is the group of row r.
struct LabelGroups {
    // Every entry lies in 0..count-1.
    std::vector<int> group;      // n entries, 0..count-1
    std::vector<double> size;    // rows per group
    std::vector<double> means;   // count x d, row by row
    int count = 0;               // number of distinct labels
};

// Sorts row indices by label and opens a new group at each change, so groups are numbered in
// increasing label order: labels 3, 1, 3 give groups 1, 0, 1 with sizes 1 and 2. Labels are
// compared as exact doubles. It must run on fresh groups, since size and count only grow.
void group_by_label(const DataMatrix* y, LabelGroups* groups)
{
    int n = y->rows;
    std::vector<int> order(n);
    for (int r = 0; r < n; ++r)
        order[r] = r;
    std::sort(order.begin(), order.end(),
              [y](int a, int b) { return y->data[a] < y->data[b]; });
    groups->group.assign(n, 0);
    for (int k = 0; k < n; ++k) {
        // The k == 0 test opens the first group before size.back() is touched.
        if (k == 0 || y->data[order[k]] != y->data[order[k - 1]]) {
            groups->count++;
            groups->size.push_back(0.0);
        }
        groups->group[order[k]] = groups->count - 1;
        groups->size.back() += 1.0;
    }
}

// Group means and the overall mean (returned), each d long.
std::vector<double> means_of(const DataMatrix* x, LabelGroups* groups)
{
    int n = x->rows, d = x->cols;
    std::vector<double> mean(d, 0.0);
    // Sized from count, so group_by_label must run first.
    groups->means.assign(static_cast<size_t>(groups->count) * d, 0.0);
    for (int r = 0; r < n; ++r) {
        const double* xr = x->data + static_cast<size_t>(r) * d;
        double* mg = &groups->means[static_cast<size_t>(groups->group[r]) * d];
        for (int i = 0; i < d; ++i) {
            mg[i] += xr[i];
            mean[i] += xr[i];
        }
    }
    // Every group holds at least one row, so its size is never zero here.
    for (int g = 0; g < groups->count; ++g)
        for (int i = 0; i < d; ++i)
            groups->means[static_cast<size_t>(g) * d + i] /= groups->size[g];
    for (int i = 0; i < d; ++i)
        mean[i] /= n;
    return mean;
}

// s += factor * u u' on the upper triangle of the d x d matrix s.
void add_outer_upper(double* s, const std::vector<double>& u, double factor)
{
    int d = static_cast<int>(u.size());
    for (int i = 0; i < d; ++i) {
        double ui = factor * u[i];
        double* s_row = s + static_cast<size_t>(i) * d;
        for (int j = i; j < d; ++j)
            s_row[j] += ui * u[j];
    }
}

void accumulate(const DataMatrix* x, const LabelGroups& groups, const std::vector<double>& mean,
                PairWeights weights, DataMatrix* s)
{
    int n = x->rows, d = x->cols;
    // a weighs every pair and same is the extra for pairs of equal labels, so such pairs weigh
    // spring in total.
    double a = weights.antispring, same = weights.spring - weights.antispring;
    std::vector<double> overall(d), within(d);
    // Cleared first because add_outer_upper only adds.
    matrix_fill(s, 0.0);
    for (int r = 0; r < n; ++r) {
        print_row_progress(r);
        const double* xr = x->data + static_cast<size_t>(r) * d;
        int g = groups.group[r];
        const double* mg = &groups.means[static_cast<size_t>(g) * d];
        for (int i = 0; i < d; ++i) {
            overall[i] = xr[i] - mean[i];
            within[i] = xr[i] - mg[i];
        }
        // The sum over all ordered pairs of (x_i - x_j)(x_i - x_j)' equals 2n times the sum of
        // centred outer products, so each row adds 2an of its own.
        add_outer_upper(s->data, overall, 2.0 * a * n);
        // The same identity within a group of size n_g gives 2 n_g times the within-group centred
        // products.
        add_outer_upper(s->data, within, 2.0 * same * groups.size[g]);
    }
    end_row_progress();
    // Only the upper triangle was accumulated; the lower one is mirrored from it.
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < i; ++j)
            s->data[static_cast<size_t>(i) * d + j] = s->data[static_cast<size_t>(j) * d + i];
}

}  // namespace

bool read_pair_weights(const char* options, const char* prefix, PairWeights* weights)
{
    static const char* const keys[] = {"spring", "antispring", nullptr};
    *weights = PairWeights{-1.0, 1.0};
    if (!read_real_setting(options, keys[0], &weights->spring, prefix) ||
        !read_real_setting(options, keys[1], &weights->antispring, prefix))
        return false;
    warn_unknown_options(options, OptionKeys{prefix, "compute_groupfold", keys, false}, -1);
    return true;
}

bool pair_scatter(const DataMatrix* x, const DataMatrix* y, PairWeights weights,
                  DataMatrix* s)
{
    // An allocation failure in any step returns false, possibly with s partly written.
    try {
        LabelGroups groups;
        group_by_label(y, &groups);
        std::vector<double> mean = means_of(x, &groups);
        accumulate(x, groups, mean, weights, s);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
