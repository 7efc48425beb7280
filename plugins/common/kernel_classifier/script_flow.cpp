// Learn: open the init file, apply the options, load, train class by
// class, save under the output name. Evaluate: open the model, load it
// against the database's rows, classify.
#include "plugins/common/kernel_classifier/script_flow.h"

#include <cmath>
#include <string>
#include <vector>

#include "filesave/filesave.h"
#include "plugins/common/kernel_classifier/database_checks.h"
#include "plugins/common/kernel_classifier/kernel_options.h"
#include "plugins/common/kernel_classifier/model_io.h"
#include "plugins/common/kernel_classifier/training_kernel.h"
#include "console/messages.h"
#include "support/kernel_matrix.h"
#include "support/matrix.h"
#include "support/options.h"
#include "xml/xml_functions.h"

namespace {

// The non-null result that learn_classifier returns on success; it points at no object, so it must
// never be read through or freed.
void* const success = reinterpret_cast<void*>(1);

// +1.0 for a decision value of 0 or more, -1.0 below; a value that is not
// finite stays as it is, for the caller to refuse.
double sign_of(double value)
{
    // A decision of 0.0 (or -0.0, which compares equal to it) gives +1.0 and -2.5 gives -1.0,
    // while NaN or an infinity is passed through so that check_kernel_values can refuse the
    // output.
    return !std::isfinite(value) ? value : value >= 0.0 ? 1.0 : -1.0;
}

bool check_learn_arguments(const int* types, int count, const ClassifierNames& names)
{
    const char* problem = nullptr;
    // The count is checked first, so types[0] and types[1] are read only when they exist, and the
    // options slot is checked only when it is given.
    if (count < 2)
        problem = "there must be at least 2 parameters\n";
    else if (types[0] != VALUE_STRING)
        problem = "1st parameter must be a String (initfile name)\n";
    else if (types[1] != VALUE_STRING)
        problem = "2nd parameter must be a String (output file name)\n";
    else if (count >= 3 && types[2] != VALUE_STRING)
        problem = "3nd parameter must be a String (parameter name = value)";
    if (problem)
        print_message("%s: %s", names.learn, problem);
    return problem == nullptr;
}

// Said once per call when a class's kernel matrix cannot be kept whole:
// every pass then computes its values anew, apart from those the cache of
// "cachesize" values (edgemark's) holds.
void report_recomputed_kernel(const KernelClassModel& cls, const ClassifierHooks& hooks,
                              int cacheSize)
{
    // The count is kept in a double so that rows * rows cannot overflow an int: 50000 rows give
    // 2.5e9 values, which is beyond INT_MAX.
    double values = static_cast<double>(cls.rows) * cls.rows;
    // This stays silent only when the classifier has a cache and that cache can hold every value:
    // with 100 rows, a cachesize of 10000 or more prints nothing.
    if (hooks.cachesKernel && cacheSize >= values)
        return;
    // The size in MB is values * 8 / 1e6, so 10000 rows give 1e8 values and 800 MB.
    print_message("%s: the kernel matrix of %d x %d values (%.0f MB) does not fit in %.0f MB "
                  "(1/%d of the physical memory); its values are computed anew on every pass",
                  hooks.names->learn, cls.rows, cls.rows, values * sizeof(double) / 1e6,
                  kept_kernel_bytes() / 1e6, kept_kernel_share);
    if (hooks.cachesKernel)
        print_message(", except the first cachesize=%d of them\n", cacheSize > 0 ? cacheSize : 0);
    else
        print_message(" (%sLearn has no cachesize)\n", hooks.names->functions);
}

// Trains every class in turn; false (model kept for the caller to free) when
// a class runs out of memory or cannot start from finite values.
bool train_classes(KernelClassModel* classes, int count, const ClassifierHooks& hooks,
                   const LearningSettings& settings, int cacheSize)
{
    // trained turns false at the first class that fails, and later classes are then skipped.
    // reported limits the memory message to one per call.
    bool trained = true, reported = false;
    for (int c = 0; c < count; c++) {
        KernelClassModel* cls = &classes[c];
        if (trained) {
            print_message("\n\nTEACHING CLASS %d.\n", c + 1);
            // A kept matrix makes the cache pointless: every value is then
            // computed once whatever "cachesize" says.
            bool kept = keep_training_kernel(cls->kernelMatrix);
            if (!kept && !reported)
                report_recomputed_kernel(*cls, hooks, cacheSize);
            reported = reported || !kept;
            // The cache is made only when the matrix is not kept; create_kernel_cache first frees
            // any cache the record already had.
            if (!kept && hooks.cachesKernel)
                create_kernel_cache(cls->kernelMatrix, cacheSize);
            trained = hooks.trainClass(cls, settings) != 0;
            // Detaching before the destroy below stops kernel_row from serving the kept values to
            // a freed record. The values themselves stay, so a next class with the same kernel
            // type, parameters and data reuses them.
            detach_training_kernel();
            if (!trained)
                print_message("%s: class %d is not trained: no model file is written\n",
                              hooks.names->learn, c + 1);
        }
        // Every class's kernel matrix is destroyed and nulled here, trained or not, so the later
        // freeModel only has u, labels and the rows left to free.
        destroy_kernel_matrix(cls->kernelMatrix);
        cls->kernelMatrix = nullptr;
    }
    // After the last class, this frees the kept values and the cached products.
    release_training_kernel();
    return trained;
}

}  // namespace

namespace {

// What Learn takes from its option string: the cache size and the kernel
// that replaces every class's; false after the refusal of either.
bool read_learn_options(void** values, int count, const ClassifierNames& names, int* cacheSize,
                        KernelChoice* kernel)
{
    // This null-terminated list holds the keys that Learn accepts besides the kernel's own;
    // warn_unknown_options receives the kernel code as well.
    static const char* const keys[] = {cache_size_key, nullptr};
    const char* options = count >= 3 ? static_cast<const char*>(values[2]) : nullptr;
    // The options are read as the kernel, then the cache size, then the usability of the chosen
    // kernel, stopping at the first refusal.
    if (!read_kernel_choice(options, names.learn, kernel) ||
        !read_cache_size(options, names.learn, cacheSize) ||
        !kernel_choice_usable(*kernel, names.learn))
        return false;
    std::string function = std::string(names.functions) + "Learn";
    warn_unknown_options(options, OptionKeys{names.learn, function.c_str(), keys, true},
                         kernel->code);
    return true;
}

}  // namespace

void* learn_classifier(void** values, const int* types, int count, const ClassifierHooks& hooks)
{
    const ClassifierNames& names = *hooks.names;
    int cacheSize;
    KernelChoice kernel;
    // Arguments are checked before values[1] is cast, and the output name is checked for writing
    // before the init file is opened, so a bad output name fails before any training.
    if (!check_learn_arguments(types, count, names) ||
        !output_writable(print_message, names.learn, "model file",
                         static_cast<const char*>(values[1])) ||
        !read_learn_options(values, count, names, &cacheSize, &kernel))
        return nullptr;
    XMLParser* h = nullptr;
    if (values[0] == nullptr || !XMLopen(&h, static_cast<const char*>(values[0]))) {
        print_message("%s: The init file name is not valid!\n", names.badInitFile);
        XMLclose(&h);
        return nullptr;
    }
    // This call only prints; the load below still meets the missing element and refuses it.
    name_missing_definition(&h, names, names.learn, static_cast<const char*>(values[0]));
    LearningSettings settings;
    KernelClassModel* classes = nullptr;
    // Settings are refused before the kernels are rewritten or anything is loaded, so nothing
    // needs freeing on that path.
    if (!read_learning_settings(&h, names, names.learn, &settings)) {
        XMLclose(&h);
        return nullptr;
    }
    // Rewriting comes before the load so that the loaded kernels take the chosen kernel; with none
    // chosen the document's kernels stay.
    rewrite_kernels(&h, names, kernel);
    if (!hooks.loadModel(&h, &classes, nullptr)) {
        XMLclose(&h);
        return nullptr;
    }
    // loadModel returns only 1 or 0, so the class count is read again from the document.
    int classCount = stored_class_count(&h, names);
    print_message("Grad. threshold:%f\n", settings.gradThreshold);
    bool trained = train_classes(classes, classCount, hooks, settings, cacheSize);
    // The save's outcome is not checked, so a failed save still counts as success.
    if (trained)
        hooks.saveModel(&h, static_cast<const char*>(values[1]), classes, classCount);
    hooks.freeModel(&classes, classCount);
    XMLclose(&h);
    return trained ? success : nullptr;
}

namespace {

bool check_evaluate_arguments(const int* types, int count, const ClassifierNames& names)
{
    const char* problem = nullptr;
    // Evaluate takes exactly two arguments; there is no options slot.
    if (count != 2)
        problem = "there must be exactly 2 parameters\n";
    else if (types[0] != VALUE_STRING)
        problem = "1st parameter must be a String (initfile name)\n";
    else if (types[1] != VALUE_MATRIX)
        problem = "2nd parameter must be a Matrix (a database matrix)\n";
    if (problem)
        print_message("%s: %s", names.evaluate, problem);
    return problem == nullptr;
}

// The database's features X and labels Y; false after the message. A
// database without feature columns leaves X null: the loader, given samples
// of no columns, refuses them naming both feature counts.
bool split_database(const DataMatrix* db, const ClassifierNames& names, DataMatrix** X,
                    DataMatrix** Y)
{
    if (db == nullptr || db->rows <= 0 || db->cols < 1 || db->data == nullptr) {
        print_message("%s: the database matrix is empty\n", names.evaluate);
        return false;
    }
    *X = nullptr;
    // X is allocated only when there are feature columns; a database with one column holds labels
    // only, and X stays null.
    if (db->cols > 1 && (*X = matrix_alloc(db->rows, db->cols - 1)) == nullptr) {
        print_message("not enough memory (X)!\n");
        return false;
    }
    *Y = matrix_alloc(db->rows, 1);
    if (*Y == nullptr) {
        print_message("not enough memory (y)!\n");
        matrix_free(*X);
        return false;
    }
    split_features_labels(db, *X, *Y);
    return true;
}

void destroy_kernels(KernelClassModel* classes, int count)
{
    for (int c = 0; c < count; c++)
        destroy_kernel_matrix(classes[c].kernelMatrix);
}

}  // namespace

void* evaluate_classifier(void** values, const int* types, int count, int* resultType,
                          const ClassifierHooks& hooks,
                          void (*classify)(const KernelClassModel* classes, int classCount,
                                           const DataMatrix* labels, DataMatrix* out))
{
    const ClassifierNames& names = *hooks.names;
    *resultType = VALUE_EMPTY;
    if (!check_evaluate_arguments(types, count, names))
        return nullptr;
    XMLParser* h = nullptr;
    DataMatrix *X = nullptr, *Y = nullptr, *out = nullptr;
    KernelClassModel* classes = nullptr;
    int classCount = 0;
    if (values[0] == nullptr || !XMLopen(&h, static_cast<const char*>(values[0])))
        print_message("%s: The init file name is not valid!\n", names.evaluate);
    else if (split_database(static_cast<const DataMatrix*>(values[1]), names, &X, &Y)) {
        name_missing_definition(&h, names, names.evaluate, static_cast<const char*>(values[0]));
        // This stands in for absent features: Y's row count, zero columns and no data, which the
        // loader then refuses.
        DataMatrix noFeatures{Y->rows, 0, nullptr};
        // When the load fails, classCount stays 0, so no output is made and nothing is freed,
        // since the loader holds nothing after a failure.
        if (hooks.loadModel(&h, &classes, X ? X : &noFeatures))
            classCount = stored_class_count(&h, names);
        // The output has one column per class, followed by a last column of labels.
        out = classCount > 0 ? matrix_alloc(Y->rows, classCount + 1) : nullptr;
        if (classCount > 0 && out == nullptr)
            print_message("Out of memory\n");
        if (out != nullptr)
            classify(classes, classCount, Y, out);
        if (out != nullptr && !check_kernel_values(out, classCount, names.evaluate)) {
            matrix_free(out);
            out = nullptr;
        }
        // The loader made these kernels, and freeModel does not destroy them, so they are
        // destroyed here first.
        if (classCount > 0) {
            destroy_kernels(classes, classCount);
            hooks.freeModel(&classes, classCount);
        }
    }
    matrix_free(X);
    matrix_free(Y);
    XMLclose(&h);
    // The result type leaves VALUE_EMPTY only when a matrix is returned.
    if (out != nullptr)
        *resultType = VALUE_MATRIX;
    return out;
}

void classify_by_sign(const KernelClassModel* classes, int classCount, const DataMatrix* labels,
                      DataMatrix* out,
                      double (*decision)(const KernelClassModel& cls, const double* kernelRow))
{
    // n is the training row count taken from class 0 and used for every class; i runs over the
    // database rows, which form the kernels' left side.
    int n = classes[0].rows;
    std::vector<double> row(n);
    for (int c = 0; c < classCount; c++) {
        KernelMatrix* k = classes[c].kernelMatrix;
        for (int i = 0; i < labels->rows; i++) {
            // Each value is asked of the kernel record entry by entry, without the kept matrix.
            for (int j = 0; j < n; j++)
                row[j] = kernel_matrix_entry(k, i, j);
            matrix_row(out, i)[c] = sign_of(decision(classes[c], row.data()));
        }
    }
    // Y has one column, so data[i] is row i's label.
    for (int i = 0; i < labels->rows; i++)
        matrix_row(out, i)[classCount] = labels->data[i];
}
