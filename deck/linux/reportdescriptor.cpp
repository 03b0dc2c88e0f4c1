/*
 * Works out the longest report of each type by walking the items of a HID report descriptor once.
 * Global items update a running state of field size, field count and report id; each input, output
 * or feature item adds size times count bits to the total of its type and id. The totals are
 * rounded up to bytes at the end. A truncated item ends the walk, and what was counted before it
 * still stands.
 */
#include "deck/linux/reportdescriptor.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace kr::deck::hidraw {

namespace {

enum ItemType { mainItem = 0, globalItem = 1 };

// Global item tags that bear on report lengths.
enum GlobalTag {
    reportSizeTag = 7,
    reportIdTag = 8,
    reportCountTag = 9,
    pushTag = 10,
    popTag = 11
};

// Main item tags, mapped to the report type they add bits to.
int reportTypeOf(int mainTag)
{
    switch (mainTag) {
    case 8:
        return 0; // input
    case 9:
        return 1; // output
    case 11:
        return 2; // feature
    default:
        return -1; // collections
    }
}

// The state that push saves and pop restores as a whole. reportSize is in bits per field.
struct Globals
{
    quint32 reportSize = 0;
    quint32 reportCount = 0;
    quint32 reportId = 0;
};

} // namespace

ReportLengths reportLengths(const QByteArray &descriptor)
{
    const int size = int(descriptor.size());
    const auto byte = [&](int i) { return quint8(descriptor[i]); };

    Globals globals;
    std::vector<Globals> stack;
    std::map<std::pair<int, quint32>, quint64> bits; // (type, report id) -> bits

    int i = 0;
    while (i < size) {
        const quint8 prefix = byte(i);
        if (prefix == 0xFE) { // long item: data size, tag, data
            if (i + 1 >= size)
                break;
            // Three header bytes plus the data are skipped; a length past the end simply ends the
            // loop.
            i += 3 + byte(i + 1);
            continue;
        }
        // Size code 3 stands for four bytes. Prefix 0x75, for example, splits into one data byte,
        // type 1 (global) and tag 7 (report size).
        const int dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (i + 1 + dataSize > size)
            break; // truncated item
        quint32 value = 0;
        // Item data is little-endian: bytes 0x00 0x04 give 0x0400.
        for (int k = 0; k < dataSize; ++k)
            value |= quint32(byte(i + 1 + k)) << (8 * k);
        i += 1 + dataSize;

        if (type == mainItem) {
            const int reportType = reportTypeOf(tag);
            if (reportType >= 0)
                bits[{reportType, globals.reportId}] +=
                    quint64(globals.reportSize) * globals.reportCount;
        } else if (type == globalItem) {
            switch (tag) {
            case reportSizeTag:
                globals.reportSize = value;
                break;
            case reportIdTag:
                globals.reportId = value;
                break;
            case reportCountTag:
                globals.reportCount = value;
                break;
            case pushTag:
                stack.push_back(globals);
                break;
            case popTag:
                // A pop without a matching push leaves the state as it is.
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        }
    }

    quint64 longest[3] = {0, 0, 0};
    // Bits round up to bytes, plus one for the report id: 12 bits give 2 + 1 = 3.
    for (const auto &[key, count] : bits)
        longest[key.first] = std::max(longest[key.first], (count + 7) / 8 + 1);
    const auto clamp = [](quint64 n) { return quint16(std::min<quint64>(n, 0xFFFF)); };
    return {clamp(longest[0]), clamp(longest[1]), clamp(longest[2])};
}

} // namespace kr::deck::hidraw
