#pragma once

// Announces the live link on the local network so the tablet finds this computer without an
// address typed in. Registration may fail (no mDNS daemon, no network): the link works without
// it, the tablet then connects by address.

#include <QString>

#include <cstdint>
#include <memory>

namespace zentra {

class ServiceAdvertiser {
public:
    virtual ~ServiceAdvertiser() = default;
    // Starts announcing `name` of `type` on `port`; false when the registration was refused.
    virtual bool advertise(const QString& name, const QString& type, std::uint16_t port) = 0;
    virtual void stop() = 0;
};

// Announces nothing; every registration "fails" quietly.
class NullServiceAdvertiser final : public ServiceAdvertiser {
public:
    bool advertise(const QString&, const QString&, std::uint16_t) override { return false; }
    void stop() override {}
};

// DNS-SD through the system's mDNS service when the build has it, else the null advertiser.
std::unique_ptr<ServiceAdvertiser> makeSystemServiceAdvertiser();

}  // namespace zentra
