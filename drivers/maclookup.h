#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace kr {

// The six bytes of the MAC address of an IPv4 neighbour (address in host byte order), empty when
// the system does not know it and cannot find it out. Blocks for up to about 1.5 s, so it runs on
// a worker thread. Each platform has its own implementation file (maclookuplinux.cpp on Linux);
// a port replaces that file only.
QByteArray neighbourMac(quint32 ipv4);

} // namespace kr
