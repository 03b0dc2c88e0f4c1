/*
 * Replaces the transport by a list of sent messages and a feed of replies. send numbers and
 * records each message, then signals it; reply frames a camera message and passes it to feed,
 * which cuts it and emits each piece at once. Nothing passes unless open has succeeded.
 */
#include "drivers/visca/viscamemorylink.h"

#include "drivers/visca/viscamessages.h"

#include <QPointer>

namespace kr {

ViscaMemoryLink::ViscaMemoryLink(Framing f, QObject *parent) : ViscaLink(parent), framing(f) {}

bool ViscaMemoryLink::open(const QHostAddress &, quint16, QString *error)
{
    // Clears half a reply left from the last session. Failed openings count in opens too, and sent
    // is kept.
    close();
    ++opens;
    if (!openSucceeds) {
        if (error)
            *error = openError;
        return false;
    }
    isOpen = true;
    sequence = 0;
    return true;
}

void ViscaMemoryLink::close()
{
    isOpen = false;
    streamBuffer.clear();
}

bool ViscaMemoryLink::ready() const
{
    return isOpen;
}

void ViscaMemoryLink::send(quint16 payloadType, const QByteArray &message)
{
    if (!isOpen)
        return;
    Sent s;
    s.payloadType = payloadType;
    s.message = message;
    if (framing == Datagram)
        s.sequence = qint64(sequence++);
    sent.append(s);
    // The record and the counter are already up to date when a listener runs.
    emit messageSent(s);
}

qint64 ViscaMemoryLink::nextSequence() const
{
    return framing == Datagram && isOpen ? qint64(sequence) : -1;
}

void ViscaMemoryLink::feed(const QByteArray &data)
{
    if (!isOpen)
        return;
    // A receiver may close or delete this link during the signal; the remaining replies are then
    // dropped, and the pointer is tested before any member.
    const QPointer<ViscaMemoryLink> self(this);
    if (framing == Datagram) {
        for (const visca::Reply &r : visca::splitDatagram(data)) {
            emit replyReceived(r.bytes, r.sequence);
            if (!self || !isOpen)
                return;
        }
    } else {
        for (const QByteArray &r : visca::takeStreamReplies(streamBuffer, data)) {
            emit replyReceived(r, -1);
            if (!self || !isOpen)
                return;
        }
    }
}

void ViscaMemoryLink::reply(const QByteArray &message, qint64 seq)
{
    if (framing == Stream) {
        feed(message);
        return;
    }
    // A VISCA reply in the header the camera puts around it.
    feed(visca::udpPacket(visca::PayloadReply, quint32(seq), message));
}

QList<QByteArray> ViscaMemoryLink::commands(int from) const
{
    QList<QByteArray> out;
    for (int i = from; i < sent.size(); ++i) {
        // Control messages are excluded by type, since their second byte can also be 0x01.
        if (sent[i].isCommand() && sent[i].payloadType != visca::PayloadControl)
            out.append(sent[i].payload());
    }
    return out;
}

} // namespace kr
