// Argument checks shared by the linear discriminant plug-ins.
#include "plugins/common/discriminant_common/arguments.h"

#include <string>

#include "console/messages.h"
#include "support/matrix.h"

// Each check reads only the type slots that the count guarantees: types[2] is looked at only when
// count is 3, so a call with 4 arguments passes that test and is then refused as too many. Nothing
// is written to out unless every check passes, and the pointers stored there are the caller's own
// values.
bool check_compute_arguments(void** values, const int* types, int count,
                             const DiscriminantTexts& texts, ComputeArguments* out)
{
    const char* tag = texts.tag;
    if (count < 2) {
        print_message("%s: at least 2 parameters are required\n", tag);
        return false;
    }
    if (types[0] != VALUE_MATRIX) {
        print_message("%s: 1st parameter must be a database matrix\n", tag);
        return false;
    }
    if (types[1] != VALUE_STRING) {
        print_message("%s: 2nd parameter must be a string (XML file name)\n", tag);
        return false;
    }
    if (count == 3 && types[2] != VALUE_STRING) {
        print_message("%s: 3rd parameter can be a string (containing options)\n", tag);
        return false;
    }
    if (count > 3) {
        print_message("%s: too much parameter\n", tag);
        return false;
    }
    // A database needs at least one feature column besides the labels.
    const DataMatrix* db = static_cast<const DataMatrix*>(values[0]);
    // The first failing test wins, so a null matrix never has its fields read.
    if (db == nullptr || db->rows <= 0 || db->cols < 2 || db->data == nullptr) {
        print_message("%s: %s\n", tag, texts.empty_matrix);
        return false;
    }
    if (values[1] == nullptr) {
        print_message("%s: empty XML file name\n", tag);
        return false;
    }
    out->db = db;
    out->file = static_cast<const char*>(values[1]);
    // With only two arguments, options is set to null rather than left unset.
    out->options = count == 3 ? static_cast<const char*>(values[2]) : nullptr;
    return true;
}

// Unlike the compute check, this one does not test the column count: execute_linear_model compares
// it with the stored model's input count plus one after it opens the file.
bool check_execute_arguments(void** values, const int* types, int count,
                             const DiscriminantTexts& texts, ExecuteArguments* out)
{
    const char* tag = texts.tag;
    if (count != 2) {
        print_message("Execute %s: 2 parameters are required\n", tag);
        return false;
    }
    if (types[0] != VALUE_MATRIX) {
        print_message("Execute %s: 1st parameter must be a database matrix\n", tag);
        return false;
    }
    if (types[1] != VALUE_STRING) {
        print_message("Execute %s: 2nd parameter must be a string (XML file name)\n", tag);
        return false;
    }
    // A matrix without rows or data has nothing to project.
    const DataMatrix* db = static_cast<const DataMatrix*>(values[0]);
    if (db == nullptr || values[1] == nullptr || db->rows <= 0 || db->data == nullptr) {
        print_message("Execute %s: empty parameter\n", tag);
        return false;
    }
    out->db = db;
    out->file = static_cast<const char*>(values[1]);
    return true;
}

bool check_training_values(const DataMatrix* db, const char* prefix)
{
    // check_labels runs first and the && stops there on failure, so a faulty database prints at
    // most one message.
    return check_labels(db, prefix) && check_finite_values(db, prefix, 0);
}

// Every status except ok prints at least one line and yields false. A value outside the listed
// cases prints nothing and also yields false, because the switch has no default.
bool report_training_status(const char* prefix, TrainStatus status)
{
    switch (status) {
    case TrainStatus::ok:
        return true;
    case TrainStatus::no_memory:
        print_message("%s: not enough memory!\n", prefix);
        break;
    case TrainStatus::no_directions:
        // No direction to write; the message that has always ended this
        // case follows the line that says why.
        print_message("%s: no eigenvalue lies above the threshold (one class, or an epsilon "
                      "that swamps W)\n", prefix);
        print_message("%s: not enough memory!\n", prefix);
        break;
    case TrainStatus::no_eigen_memory:
        print_message("%s: not enough memory\n", prefix);
        break;
    case TrainStatus::singular:
        print_message("%s: W is singular; use the epsilon option\n", prefix);
        break;
    case TrainStatus::not_finite:
        print_message("%s: the computation gave a value that is not a finite number\n", prefix);
        break;
    case TrainStatus::no_eigenvalues:
        print_message("%s: the eigenvalues could not be computed\n", prefix);
        break;
    case TrainStatus::no_eigenvectors:
        print_message("%s: the eigenvectors could not be computed\n", prefix);
        break;
    }
    return false;
}

void print_row_progress(int row)
{
    // The count is right-aligned in five columns and followed by a carriage return, so row 7
    // prints "    7" and the next call overwrites it in place; a count of more than five digits
    // widens the field.
    print_message("%5d\r", row);
}

void end_row_progress()
{
    print_message("\n");
}
