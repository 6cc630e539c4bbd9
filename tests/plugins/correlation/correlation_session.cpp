#include "correlation_session.h"

#include <unistd.h>

CorrelationModule::CorrelationModule() : module_(productModulePath("qvcorrw")) {
    if (!module_.loaded())
        return;
    identify_ = module_.function<PxModuleIdentifyFn>("moduleIdentify");
    const auto newAnalyzer = module_.function<PxNewFileAnalyzerFn>("newPxFileAnalyzer");
    if (identify_ && newAnalyzer)
        analyzer_.reset(newAnalyzer());
}

CorrelationSession::CorrelationSession(PxFileAnalyzer& analyzer, const std::string& imagePath,
                                       int mode)
    : stream_(imagePath) {
    reader_.reset(mode == 1 ? analyzer.createWriter(&stream_) : analyzer.createReader(&stream_));
    opened_ = reader_ && reader_->open(mode) == 1;
}

int CorrelationSession::get(int id, const void* pointer) {
    PxAttributeValue slot = correlationSlot(pointer);
    return reader_->getAttribute(id, &slot);
}

int CorrelationSession::set(int id, const void* pointer) {
    const PxAttributeValue slot = correlationSlot(pointer);
    return reader_->setAttribute(id, &slot);
}

CorrelationNameList CorrelationSession::sources() {
    PxAttributeValue slot{};
    if (reader_->getAttribute(CorrelationSourceList, &slot) != 1 || !slot.pointer)
        return {};
    return *static_cast<const CorrelationNameList*>(slot.pointer);
}

TempFolder::TempFolder(const std::string& name)
    : folder_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

size_t TempFolder::entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
}
