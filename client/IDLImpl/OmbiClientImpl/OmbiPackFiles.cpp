#include "OmbiPackFiles.h"

COmbiPackFiles::COmbiPackFiles(const std::string& path) : m_uploadFolder(path + "quarne\\OmbiMarking\\UpLoad\\") {}

COmbiPackFiles::~COmbiPackFiles() = default;
