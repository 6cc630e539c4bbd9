/*
 * Loads the named product module and owns one analyzer made by its factory, but only when both the
 * identify and factory entry points are found; otherwise ready() stays false.
 */
#include "analyzer_module.h"

AnalyzerModule::AnalyzerModule(const std::string& name) : module_(productModulePath(name)) {
    if (!module_.loaded())
        return;
    identify_ = module_.function<PxModuleIdentifyFn>("moduleIdentify");
    const auto newAnalyzer = module_.function<PxNewFileAnalyzerFn>("newPxFileAnalyzer");
    if (identify_ && newAnalyzer)
        analyzer_.reset(newAnalyzer());
}
