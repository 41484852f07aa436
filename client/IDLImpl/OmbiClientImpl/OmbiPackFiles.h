// The packer: owns the upload folder and packs each pair of images into the next free zip file.
#pragma once

#include <atomic>
#include <string>
#include <vector>

class COmbiPackFiles {
public:
    // path: the data path as the caller passed it; the upload folder lies below it. Empties the
    // folder (a missing folder stays missing), unless a folder below the data path is a link.
    explicit COmbiPackFiles(const std::string& path);
    virtual ~COmbiPackFiles();

    COmbiPackFiles(const COmbiPackFiles&) = delete;
    COmbiPackFiles& operator=(const COmbiPackFiles&) = delete;

    const std::string& GetUploadFolder() const { return m_uploadFolder; }

    // Packs the images into "upload_zip_<n>.zip" with the first free n from the last number it
    // took on (0 at first) and returns its path; empty when the folder cannot be made. complete
    // (optional) is false when the zip could not be written or an image could not be read whole.
    std::string Pack(const std::vector<std::string>& files, bool* complete = nullptr);

    // Writes the zip file; false only when it cannot be created. complete as for Pack.
    bool ZipFiles(const std::vector<std::string>& files, const std::string& zipPath, bool* complete = nullptr);

    // Adds one entry named name with the bytes of the image at path (a folder entry when path is
    // NULL). False when the image could not be opened or read to its end.
    bool AddFileToZip(const char* name, const char* path, void* zip);

    // Deletes everything in the folder, removes the folder when that worked, and makes it again;
    // as at construction, nothing is deleted through a link.
    void ClearFolder();

private:
    // Takes the first free number by creating its file, so that two channels packing at the same
    // moment never share one.
    std::string ReserveZipPath();

    std::string m_dataPath;
    std::string m_uploadFolder;
    std::atomic<int> m_firstCandidate{0};
};
