// Script functions of the least-squares support vector machine:
// train_squaremark writes the model file, test_squaremark returns the
// per-class outputs of a database.
#include <string>

#include "filesave/filesave.h"
#include "plugins/common/kernel_classifier/database_checks.h"
#include "plugins/squaremark/model.h"
#include "plugins/squaremark/training.h"
#include "console/messages.h"
#include "support/kernel_matrix.h"
#include "support/matrix.h"
#include "xml/xml_functions.h"

namespace {

// (database matrix, model file name [, options]) in the documented order.
bool check_train_arguments(void** values, const int* types, int count)
{
    // Each test runs only while no earlier one has failed, so at most one message is set: the
    // first problem in argument order. The result is true exactly when none was found.
    const char* message = nullptr;
    if (count < 2)
        message = "train_squaremark: at least 2 parameters are required\n";
    else if (types[0] != VALUE_MATRIX)
        message = "train_squaremark: 1st parameter must be a database matrix\n";
    else if (types[1] != VALUE_STRING)
        message = "train_squaremark: 2nd parameter must be a string (XML file name)\n";
    else if (count == 3 && types[2] != VALUE_STRING)
        message = "train_squaremark: 3rd parameter can be a string (containing options)\n";
    else if (count > 3)
        message = "train_squaremark: too much parameter\n";
    // The matrix is inspected only after the types check out. It needs at least 2 columns because
    // split_features_labels takes the features and the label column from it.
    if (message == nullptr) {
        const DataMatrix* db = static_cast<const DataMatrix*>(values[0]);
        if (db == nullptr || db->rows <= 0 || db->cols < 2 || db->data == nullptr)
            message = "train_squaremark: empty the input matrix\n";
        else if (values[1] == nullptr)
            message = "train_squaremark: empty XML file name\n";
    }
    if (message != nullptr)
        print_message("%s", message);
    return message == nullptr;
}

bool check_test_arguments(void** values, const int* types, int count)
{
    const char* message = nullptr;
    // Only the count, the types and null values are checked here; the database's column count is
    // passed to read_squaremark_model later.
    if (count != 2)
        message = "test_squaremark: 2 parameters are required\n";
    else if (types[0] != VALUE_MATRIX)
        message = "test_squaremark: 1st parameter must be a database matrix\n";
    else if (types[1] != VALUE_STRING)
        message = "test_squaremark: 2nd parameter must be a string (XML file name)\n";
    else if (values[0] == nullptr || values[1] == nullptr)
        message = "test_squaremark: empty parameter\n";
    if (message != nullptr)
        print_message("%s", message);
    return message == nullptr;
}

// The outputs of db under an opened model; null after a message.
DataMatrix* test_database(const DataMatrix* db, const SquaremarkModel& model)
{
    // There is one column per class plus a last column that apply_squaremark_model fills with each
    // row's label. For example, 3 classes give 4 columns, with the label in column 3.
    DataMatrix* out = matrix_alloc(db->rows, model.classes + 1);
    if (!out) {
        print_message("test_squaremark: not enough memory (out)!\n");
        return nullptr;
    }
    DataMatrix* Y = matrix_alloc(db->rows, db->cols - 1);
    // y is allocated only when Y was, so the message names the first allocation that failed. Y and
    // y are freed at the end on every path.
    DataMatrix* y = Y ? matrix_alloc(db->rows, 1) : nullptr;
    KernelMatrix* kernel = nullptr;
    if (!Y)
        print_message("test_squaremark: not enough memory (Y)\n");
    else if (!y)
        print_message("test_squaremark: not enough memory (y)\n");
    else {
        split_features_labels(db, Y, y);
        // Kernel rows come from the test samples Y and columns from the model's stored X, with a
        // cache size of 0.
        kernel = init_kernel_matrix(Y, model.X, 0);
        if (!kernel)
            print_message("test_squaremark: not enough memory (kernel matrix init)\n");
    }
    if (kernel) {
        // The kernel type and its five parameters come from the model file, so they match the ones
        // used in training.
        set_kernel_type(kernel, model.kernel);
        for (int p = 0; p < 5; p++)
            set_kernel_parameter(kernel, p, model.param[p]);
        apply_squaremark_model(model, kernel, y, out);
        destroy_kernel_matrix(kernel);
        // The kernel is destroyed before this check. Outputs that fail check_kernel_values are
        // discarded and the caller gets null.
        if (!check_kernel_values(out, model.classes, "test_squaremark")) {
            matrix_free(out);
            out = nullptr;
        }
    } else {
        matrix_free(out);
        out = nullptr;
    }
    matrix_free(Y);
    matrix_free(y);
    return out;
}

}  // namespace

// The result type stays VALUE_EMPTY on every path; the written model file is the only effect.
PLUGIN_EXPORT void* train_squaremark(void** values, int* types, int count, int* resultType)
{
    *resultType = VALUE_EMPTY;
    if (!check_train_arguments(values, types, count))
        return nullptr;
    const DataMatrix* db = static_cast<const DataMatrix*>(values[0]);
    const char* file = static_cast<const char*>(values[1]);
    // The options string is optional and is null when only two parameters are given.
    const char* options = count == 3 ? static_cast<const char*>(values[2]) : nullptr;
    SquaremarkSettings settings;
    // Settings, database values and file writability are all checked before any training memory is
    // allocated.
    if (!read_squaremark_settings(options, &settings) ||
        !check_database_values(db, "train_squaremark"))
        return nullptr;
    if (!output_writable(print_message, "train_squaremark", "model file", file))
        return nullptr;
    train_squaremark_model(db, file, settings);
    return nullptr;
}

PLUGIN_EXPORT void* test_squaremark(void** values, int* types, int count, int* resultType)
{
    *resultType = VALUE_EMPTY;
    if (!check_test_arguments(values, types, count))
        return nullptr;
    const DataMatrix* db = static_cast<const DataMatrix*>(values[0]);
    const char* file = static_cast<const char*>(values[1]);
    XMLParser* h = nullptr;
    // h is closed on every path, including a failed open.
    if (!XMLopen(&h, file)) {
        print_message("test_squaremark: the XML file name is not valid!\n");
        XMLclose(&h);
        return nullptr;
    }
    SquaremarkModel model;
    DataMatrix* out = nullptr;
    if (read_squaremark_model(&h, db->cols, &model)) {
        out = test_database(db, model);
        // The model can be released here because out is a separate matrix built from it.
        free_squaremark_model(&model);
    }
    // The file is stamped and the matrix type reported only when outputs were produced; otherwise
    // the caller gets null with VALUE_EMPTY.
    if (out) {
        stamp_squaremark_test(&h, file);
        *resultType = VALUE_MATRIX;
    }
    XMLclose(&h);
    return out;
}
