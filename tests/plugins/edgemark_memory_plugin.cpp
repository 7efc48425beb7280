// A test copy of the exponential-loss classifier whose Learn also keeps the
// signs each trained class gives the training rows, taken right after its
// training, for comparison with what the saved model gives.
#include <vector>

#include "plugins/common/kernel_classifier/script_flow.h"
#include "plugins/edgemark/exp_loss.h"
#include "support/matrix.h"

namespace {

std::vector<std::vector<double>> trained_signs;  // per class, per training row

int load_model(XMLParser** document, KernelClassModel** classes, const DataMatrix* samples)
{
    return edgemark_load_model(document, classes, samples, 0);
}

// Trains as EDGEMARKLearn does, then keeps the class's signs while its
// kernel still lives.
int remembering_train_class(KernelClassModel* cls, const LearningSettings& s)
{
    int trained = edgemark_train_class(cls, s.gradThreshold, s.alpha, s.maxIter, s.maxArmijoIter,
                                       s.armijoMultiplier, s.armijoDelta, s.maxStepSize, s.m);
    DataMatrix* labels = matrix_alloc(cls->rows, 1);
    DataMatrix* out = matrix_alloc(cls->rows, 2);
    if (labels && out) {
        matrix_fill(labels, 0.0);
        edgemark_classify(cls, 1, labels, out);
        std::vector<double> signs;
        for (int i = 0; i < cls->rows; i++)
            signs.push_back(out->data[2 * i]);
        trained_signs.push_back(signs);
    }
    matrix_free(labels);
    matrix_free(out);
    return trained;
}

const ClassifierHooks remembering_hooks = {&edgemark_names,     true, remembering_train_class,
                                           load_model,          edgemark_save_model,
                                           edgemark_free_model};

}  // namespace

// As EDGEMARKLearn.
PLUGIN_EXPORT void* EDGEMARKLearnRemembering(void** values, int* types, int count, int*)
{
    trained_signs.clear();
    return learn_classifier(values, types, count, remembering_hooks);
}

// (): rows x (C + 1), the signs kept by the last EDGEMARKLearnRemembering
// and a label column of 0, or nothing.
PLUGIN_EXPORT void* EDGEMARKTrainedSigns(void**, int*, int, int* resultType)
{
    if (trained_signs.empty())
        return nullptr;
    int classes = static_cast<int>(trained_signs.size());
    int rows = static_cast<int>(trained_signs[0].size());
    DataMatrix* m = matrix_alloc(rows, classes + 1);
    if (!m)
        return nullptr;
    for (int i = 0; i < rows; i++) {
        for (int c = 0; c < classes; c++)
            m->data[i * (classes + 1) + c] = trained_signs[c][i];
        m->data[i * (classes + 1) + classes] = 0.0;
    }
    *resultType = VALUE_MATRIX;
    return m;
}
