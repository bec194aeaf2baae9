// Writes the bytes that zxing-cpp reads from the QR code in a picture to
// standard output, as they are, for the tests written in shell; exit status
// 1 when it finds none.
#include "support/picture_reader.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: velmora_scan_picture PICTURE\n", stderr);
        return 2;
    }
    const Scan scan = scanPicture(argv[1]);
    if (!scan.found)
        return 1;
    return std::fwrite(scan.bytes.data(), 1, scan.bytes.size(), stdout) == scan.bytes.size() && std::fflush(stdout) == 0
               ? 0
               : 1;
}
