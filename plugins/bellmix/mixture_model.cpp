// The mixture record: storage, parameter setters, and the component densities
// and likelihoods, plain and in the log domain.
#include "plugins/bellmix/mixture_model.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "console/messages.h"
#include "support/matrix.h"

const double kLogTwoPi = std::log(6.283185307184);

namespace {

const double kMinusInfinity = -std::numeric_limits<double>::infinity();

}  // namespace

// Sizes the record from the three arguments through allocate; with a size of 0 or below, complete
// stays 0 and the setters and densities that test it return early.
MixtureModel::MixtureModel(int dimension, int numOfMix, int diagonal)
    : dimension(dimension), numOfMix(numOfMix), diagonal(diagonal), weights(nullptr),
      determinants(nullptr), workRow(nullptr), inputRow(nullptr), complete(0)
{
    allocate();
}

MixtureModel::MixtureModel(const char* fileName, int index)
    : dimension(0), numOfMix(0), diagonal(0), weights(nullptr), determinants(nullptr),
      workRow(nullptr), inputRow(nullptr), complete(0)
{
    // complete takes the read's result, overriding the 1 that allocate may set inside the read
    // when a later covariance check fails.
    complete = read_from_file(fileName, index) ? 1 : 0;
}

MixtureModel::MixtureModel(XMLParser** handle, int index)
    : dimension(0), numOfMix(0), diagonal(0), weights(nullptr), determinants(nullptr),
      workRow(nullptr), inputRow(nullptr), complete(0)
{
    // Reading moves the caller's cursor onto the index-th MIXTURE.
    complete = read_from_document(handle, index) ? 1 : 0;
}

MixtureModel::~MixtureModel()
{
    release();
}

// Every matrix at 0 and every covariance singular, so that a record that is
// written before it is fitted holds defined values; complete is 1 when every
// allocation succeeded.
void MixtureModel::allocate()
{
    int D = dimension, K = numOfMix;
    // A diagonal covariance is one row of D variances; a full one is D by D.
    int covRows = diagonal ? 1 : D;
    // Cleared first so that any early return leaves the record incomplete.
    complete = 0;
    if (D <= 0 || K <= 0)
        return;
    bool ok = true;
    for (int k = 0; k < K; ++k) {
        // Each allocation is pushed before it is checked, so the three vectors hold K entries
        // either way and release walks them all.
        covariances.push_back(matrix_alloc(covRows, D));
        factors.push_back(matrix_alloc(covRows, D));
        means.push_back(matrix_alloc(1, D));
        ok = ok && covariances.back() && factors.back() && means.back();
    }
    weights = matrix_alloc(1, K);
    determinants = matrix_alloc(1, K);
    workRow = matrix_alloc(1, D);
    inputRow = matrix_alloc(1, D);
    // On a failed allocation the matrices already made stay in place with complete at 0; release
    // frees them.
    if (!ok || !weights || !determinants || !workRow || !inputRow)
        return;
    for (int k = 0; k < K; ++k) {
        matrix_fill(covariances[k], 0.0);
        matrix_fill(factors[k], 0.0);
        matrix_fill(means[k], 0.0);
    }
    matrix_fill(weights, 0.0);
    matrix_fill(determinants, 0.0);
    matrix_fill(workRow, 0.0);
    matrix_fill(inputRow, 0.0);
    // Every component starts singular with a normaliser of minus infinity, so its density is 0
    // until factor_component succeeds for it.
    logNormalisers.assign(K, kMinusInfinity);
    singular.assign(K, 1);
    solveRow.assign(D, 0.0);
    complete = 1;
}

void MixtureModel::release()
{
    for (DataMatrix* m : covariances)
        matrix_free(m);
    for (DataMatrix* m : factors)
        matrix_free(m);
    for (DataMatrix* m : means)
        matrix_free(m);
    covariances.clear();
    factors.clear();
    means.clear();
    matrix_free(weights);
    matrix_free(determinants);
    matrix_free(workRow);
    matrix_free(inputRow);
    weights = determinants = workRow = inputRow = nullptr;
}

void MixtureModel::setWeights(const DataMatrix* w)
{
    if (complete)
        matrix_copy(weights, w);
}

void MixtureModel::setMean(int k, const DataMatrix* m)
{
    if (complete && k >= 0 && k < numOfMix)
        matrix_copy(means[k], m);
}

void MixtureModel::setVarianceFloors(const double* floors)
{
    // Copies exactly dimension floors, so dimension must be set first; a null pointer leaves every
    // floor at 0.
    if (floors)
        varianceFloors.assign(floors, floors + dimension);
    else
        varianceFloors.clear();
}

// Every variance of covariance k (its diagonal) is a positive number above
// its floor whose reciprocal is finite: a variance within rounding of 0 at
// its feature's own scale (a constant feature) is no variance.
bool MixtureModel::variances_regular(int k) const
{
    const double* c = covariances[k]->data;
    for (int i = 0; i < dimension; ++i) {
        // In a full matrix the i-th variance sits at i*D+i: for D = 3 that is entries 0, 4 and 8.
        double v = diagonal ? c[i] : c[static_cast<size_t>(i) * dimension + i];
        double floor = varianceFloors.empty() ? 0.0 : varianceFloors[i];
        // The negated test also refuses NaN; a tiny positive v such as 1e-310 passes the floor of
        // 0 but its reciprocal overflows, so it is refused.
        if (!(v > floor) || !std::isfinite(1.0 / v))
            return false;
    }
    return true;
}

// Factors covariance k and sets its normaliser; false, with the component
// marked singular, when the covariance is singular relative to its scale.
bool MixtureModel::factor_component(int k)
{
    double logDet = 0.0;
    bool regular = all_finite(covariances[k]) && variances_regular(k);
    if (regular && diagonal) {
        // log_density_of_work_row multiplies by these factors entries, so for a diagonal
        // covariance they hold reciprocals of the variances.
        regular = invert_diagonal(covariances[k]->data, dimension, kCovariancePivots,
                                  factors[k]->data, &logDet);
    } else if (regular) {
        // Factored on a copy so the covariance keeps the values that were set.
        matrix_copy(factors[k], covariances[k]);
        regular = cholesky_factor(factors[k], kCovariancePivots);
        if (regular)
            logDet = cholesky_log_determinant(factors[k]);
    }
    singular[k] = !regular;
    // The determinant is rebuilt from its log and can underflow: D = 100 variances of 1e-4 give
    // logDet near -921, whose exp is 0, while the normaliser below stays finite.
    determinants->data[k] = regular ? std::exp(logDet) : 0.0;
    // With D = 1 and variance 1, logDet is 0 and the normaliser is -0.5 * kLogTwoPi.
    logNormalisers[k] = regular ? -0.5 * (dimension * kLogTwoPi + logDet) : kMinusInfinity;
    return regular;
}

// A covariance that overflowed is reported as such, not as singular.
double MixtureModel::setCovariance(int k, const DataMatrix* c)
{
    // An out-of-range k returns 0, the same value as a singular covariance.
    if (!complete || k < 0 || k >= numOfMix)
        return 0.0;
    matrix_copy(covariances[k], c);
    if (factor_component(k))
        return determinants->data[k];
    if (all_finite(covariances[k]))
        print_message("ERROR: NON-INVERTIBLE COVARIANCE MATRIX!\n");
    else
        print_message("ERROR: the covariance matrix of component %d is not a finite number!\n",
                      k);
    return 0.0;
}

bool MixtureModel::parameters_finite() const
{
    if (!all_finite(weights))
        return false;
    for (int k = 0; k < numOfMix; ++k)
        if (!all_finite(means[k]) || !all_finite(covariances[k]))
            return false;
    return true;
}

bool MixtureModel::has_positive_weight() const
{
    // complete sits in the loop test so an incomplete record returns false without reading
    // weights.
    for (int k = 0; complete && k < numOfMix; ++k)
        if (weights->data[k] > 0.0)
            return true;
    return false;
}

void MixtureModel::copyParameters(const MixtureModel& other)
{
    // A record of another shape is ignored without a message.
    if (!complete || !other.complete || other.numOfMix != numOfMix ||
        other.dimension != dimension || other.diagonal != diagonal)
        return;
    for (int k = 0; k < numOfMix; ++k) {
        matrix_copy(covariances[k], other.covariances[k]);
        matrix_copy(factors[k], other.factors[k]);
        matrix_copy(means[k], other.means[k]);
    }
    matrix_copy(weights, other.weights);
    matrix_copy(determinants, other.determinants);
    // Normalisers and flags are copied too, so this record needs no refactoring.
    logNormalisers = other.logNormalisers;
    singular = other.singular;
}

// log N(x; mean k, cov k) = logNormaliser k - q / 2 with q = d' cov^-1 d:
// sum of d[i]^2 / variance i, or |L^-1 d|^2 through the Cholesky factor.
double MixtureModel::log_density_of_work_row(int k)
{
    double* d = workRow->data;
    const double* mean = means[k]->data;
    // The mean is subtracted in place before the singular test, so workRow holds x minus the mean
    // in every case.
    for (int i = 0; i < dimension; ++i)
        d[i] -= mean[i];
    if (singular[k])
        return kMinusInfinity;
    const double* f = factors[k]->data;
    double q = 0.0;
    if (diagonal) {
        for (int i = 0; i < dimension; ++i)
            q += f[i] * d[i] * d[i];
    } else {
        // The solve works on solveRow so workRow keeps the difference; the wrapper allocates
        // nothing.
        std::memcpy(solveRow.data(), d, sizeof(double) * dimension);
        DataMatrix whitened = {dimension, 1, solveRow.data()};
        // Solving L y = d makes q the squared length of y.
        cholesky_solve_lower(factors[k], &whitened);
        for (int i = 0; i < dimension; ++i)
            q += solveRow[i] * solveRow[i];
    }
    return logNormalisers[k] - 0.5 * q;
}

double MixtureModel::component_density(int k, int weighted)
{
    if (!complete || k < 0 || k >= numOfMix)
        return 0.0;
    // exp gives 0 for log densities below about -745.
    double density = std::exp(log_density_of_work_row(k));
    return weighted ? density * weights->data[k] : density;
}

double MixtureModel::component_density(int k, int weighted, const DataMatrix* x)
{
    if (!complete)
        return 0.0;
    // Copied because the density overwrites workRow with the difference.
    matrix_copy(workRow, x);
    return component_density(k, weighted);
}

double MixtureModel::likelihood(const DataMatrix* x)
{
    if (!complete)
        return 0.0;
    matrix_copy(inputRow, x);
    double sum = 0.0;
    for (int k = 0; k < numOfMix; ++k) {
        // workRow is restored for each component because the previous one subtracted its own mean
        // from it.
        std::memcpy(workRow->data, inputRow->data, sizeof(double) * dimension);
        sum += component_density(k, 1);
    }
    return sum;
}

double MixtureModel::likelihood(const double* row)
{
    DataMatrix view;
    // Wraps the caller's row without copying; it must hold dimension values.
    matrix_wrap(&view, 1, dimension, const_cast<double*>(row));
    return likelihood(&view);
}

double MixtureModel::log_component_density(int k, int weighted, const double* row)
{
    if (!complete || k < 0 || k >= numOfMix)
        return kMinusInfinity;
    std::memcpy(workRow->data, row, sizeof(double) * dimension);
    double value = log_density_of_work_row(k);
    if (!weighted)
        return value;
    double w = weights->data[k];
    // A weight of 0 or below yields minus infinity instead of the log of a non-positive number.
    return w > 0.0 ? value + std::log(w) : kMinusInfinity;
}

// log sum_k exp(t_k) kept as max + log(sum exp(t_k - max)) in one pass:
// when a larger term arrives the running sum is rescaled to it.
double MixtureModel::log_likelihood(const double* row)
{
    if (!complete)
        return kMinusInfinity;
    std::memcpy(inputRow->data, row, sizeof(double) * dimension);
    double top = kMinusInfinity, sum = 0.0;
    for (int k = 0; k < numOfMix; ++k) {
        // inputRow stays intact because log_component_density copies it into workRow first.
        double t = log_component_density(k, 1, inputRow->data);
        // A NaN term makes the whole sum NaN, so it is returned at once.
        if (std::isnan(t))
            return t;
        if (t == kMinusInfinity)
            continue;
        if (t > top) {
            // Terms -2 then -1: after the first, top = -2 and sum = 1; the second gives sum = e^-1
            // + 1 ≈ 1.368 and top = -1, so the result is -1 + log 1.368 ≈ -0.687, the log of e^-2
            // + e^-1.
            sum = sum * std::exp(top - t) + 1.0;
            top = t;
        } else {
            sum += std::exp(t - top);
        }
    }
    // When no component has a finite term the row has likelihood 0, returned as minus infinity.
    return top == kMinusInfinity ? top : top + std::log(sum);
}
