#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QString>

namespace kr::test {

// Tests of host-name handling talk to "localhost"; a machine without that name in its
// resolver (a bare chroot without /etc/hosts, say) cannot run them.
inline bool localhostResolvesToLoopback()
{
    static const bool resolves = [] {
        const QHostInfo info = QHostInfo::fromName(QStringLiteral("localhost"));
        for (const QHostAddress &a : info.addresses()) {
            if (a == QHostAddress(QHostAddress::LocalHost))
                return true;
        }
        return false;
    }();
    return resolves;
}

} // namespace kr::test

#define KR_REQUIRE_LOCALHOST_NAME(host)                                                            \
    do {                                                                                           \
        if ((host) == QLatin1String("localhost") && !kr::test::localhostResolvesToLoopback())      \
            QSKIP("\"localhost\" does not resolve to 127.0.0.1 on this machine");                  \
    } while (false)
