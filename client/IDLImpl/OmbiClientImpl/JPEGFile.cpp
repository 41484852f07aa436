/*
 * Checks that the file starts with the JPEG start-of-image marker FF D8 and ends with the
 * end-of-image marker FF D9. It reads only the first two bytes and the last two.
 */
#include "JPEGFile.h"

#include <stdio.h>

HRESULT CJPEGFile::Check(const char* path)
{
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) {
        fprintf(stderr, "can't open %s\n", path ? path : "(null)");
        return E_FAIL;
    }
    unsigned char head[2] = {};
    unsigned char tail[2] = {};
    // A file shorter than two bytes fails the first read or the seek, so it fails the check.
    bool intact = fread(head, 1, 2, file) == 2 && _fseeki64(file, -2, SEEK_END) == 0 && fread(tail, 1, 2, file) == 2;
    fclose(file);
    intact = intact && head[0] == 0xFF && head[1] == 0xD8 && tail[0] == 0xFF && tail[1] == 0xD9;
    return intact ? S_OK : E_FAIL;
}
