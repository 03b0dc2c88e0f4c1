#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace kr {

// The hardware address of the first complete entry for ipv4 in the text of the kernel's
// neighbour table (/proc/net/arp), six bytes; empty when there is none.
QByteArray arpTableMac(const QByteArray &table, quint32 ipv4);

// How neighbourMac looks the address up; tests replace the table and the datagram.
struct NeighbourSearch
{
    std::function<QByteArray()> readTable;
    // Makes the kernel resolve the neighbour; called at most once.
    std::function<void()> provoke;
    double timeout = 1.5; // seconds of polling after provoke
    unsigned long pollMs = 50;
};

// The table first; without a complete entry, provoke once and poll the table until timeout.
QByteArray searchNeighbourMac(quint32 ipv4, const NeighbourSearch &search);

} // namespace kr
