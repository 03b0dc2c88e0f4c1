#pragma once

#include "deck/hidport.h"

#include <QByteArray>

namespace kr::deck::hidraw {

// The longest input, output and feature report a HID report descriptor declares.
// Each length counts one byte for the report id, also on a device that numbers no
// reports (the report-id byte is then 0), as hidraw expects it in front of a write.
// A report type without main items has length 0.
ReportLengths reportLengths(const QByteArray &descriptor);

} // namespace kr::deck::hidraw
