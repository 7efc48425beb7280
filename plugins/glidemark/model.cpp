// The smooth support vector machine's names over the kernel classifiers'
// shared model code.
#include "plugins/glidemark/model.h"

#include "plugins/common/kernel_classifier/model_io.h"

// Same layout as the other kernel classifier's table, with its own texts, nine defaults and a true
// final flag.
const ClassifierNames glidemark_names = {
    "glidemark_classifier", "GLIDEMARK_definition", "GLIDEMARK", "GLIDEMARKakeInit",
    "GLIDEMARKMakeInit", "GLIDEMARKLearn", "GLIDEMARK", "GLIDEMARKEvaluate",
    {"1.00", "10.0", "500", "10", "0.4", "0.1", "1", "7", "0.01"}, true};

// Aliases the shared training_rows pointer rather than copying it, so it tracks each load and
// free.
double*& glidemark_training_rows = training_rows;

int glidemark_load_model(XMLParser** document, glidemark_class_model** classes,
                         const DataMatrix* samples)
{
    // A cache size of 0 builds every kernel without a cache; any positive shared result becomes 1,
    // anything else 0.
    return load_class_models(document, glidemark_names, classes, samples, 0) > 0;
}

void glidemark_save_model(XMLParser** document, const char* fileName,
                          const glidemark_class_model* classes, int classCount)
{
    save_class_models(document, glidemark_names, fileName, classes, classCount);
}

void glidemark_free_model(glidemark_class_model** classes, int classCount)
{
    free_class_models(classes, classCount);
}
