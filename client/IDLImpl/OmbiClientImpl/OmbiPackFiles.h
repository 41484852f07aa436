// The packer: owns the upload folder and packs each pair of images into the next free zip file.
#pragma once

#include <string>

class COmbiPackFiles {
public:
    // path: the data path as the caller passed it; the upload folder lies below it.
    explicit COmbiPackFiles(const std::string& path);
    virtual ~COmbiPackFiles();

    COmbiPackFiles(const COmbiPackFiles&) = delete;
    COmbiPackFiles& operator=(const COmbiPackFiles&) = delete;

    const std::string& GetUploadFolder() const { return m_uploadFolder; }

private:
    std::string m_uploadFolder;
};
